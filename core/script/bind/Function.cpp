/*
 * Calls script closures with an environment as `this`. Begin checks the handle and pushes the
 * closure and the environment, the header's templates push the arguments, and Call runs sq_call,
 * turning a failure into Sqrat::Exception carrying the error text and any recorded call stack.
 * Callers restore the top Begin answered after both success and failure.
 */
#include "core/script/bind/Function.h"

#include "core/script/bind/ErrorRecord.h"
#include "host/progress/ScriptTime.h"

namespace Sqrat {

namespace {

bool IsCallable(const Object& value)
{
    const SQObjectType type = value.GetType();
    return type == OT_CLOSURE || type == OT_NATIVECLOSURE;
}

}  // namespace

Function::Function(const Object& env, const char* name) : env_(env)
{
    // A name that holds no closure leaves closure_ null, so IsNull reports the missing function.
    Object found = env.GetSlot(name);
    if (IsCallable(found))
        closure_ = std::move(found);
}

Function::Function(const Object& env, const Object& closure) : env_(env), closure_(closure) {}

Function::Function(HSQUIRRELVM v, HSQOBJECT env, HSQOBJECT closure) : env_(env, v), closure_(closure, v) {}

void Function::Release()
{
    env_.Release();
    closure_.Release();
}

SQInteger Function::Begin(std::size_t argumentCount) const
{
    if (IsNull())
        throw Exception("the function is null");
    if (!IsMachineAlive())
        throw Exception("the script machine is closed");
    HSQUIRRELVM v = GetVM();
    const SQInteger top = sq_gettop(v);
    sq_reservestack(v, static_cast<SQInteger>(argumentCount) + 4);
    sq_pushobject(v, closure_.GetObject());
    // A null environment calls with the root table as `this`.
    if (env_.IsNull())
        sq_pushroottable(v);
    else
        sq_pushobject(v, env_.GetObject());
    return top;
}

void Function::Call(SQInteger top, std::size_t argumentCount, bool wantResult) const
{
    HSQUIRRELVM v = GetVM();
    bool called = false;
    {
        Host::ScriptRuns script;
        // The count adds one for the environment pushed by Begin, which is the first parameter;
        // the final SQTrue has the error handler run, so RecordCallStack captures the frames.
        called = SQ_SUCCEEDED(sq_call(v, static_cast<SQInteger>(argumentCount) + 1, wantResult ? SQTrue : SQFalse, SQTrue));
    }
    if (!called) {
        // Reads the error text before restoring the top, then uses that text to take the call
        // stack recorded for the same error.
        std::string text = LastErrorText(v);
        sq_settop(v, top);
        std::string callStack = TakeErrorCallStack(v, text);
        throw Exception(text, std::move(callStack));
    }
}

std::string LastErrorText(HSQUIRRELVM v)
{
    const SQInteger top = sq_gettop(v);
    sq_getlasterror(v);
    std::string text = "unknown error";
    const SQChar* message = nullptr;
    // Non-string errors give "unknown error", the same message RecordCallStack stores for them, so
    // TakeErrorCallStack still finds their report.
    if (sq_gettype(v, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, -1, &message)) && message)
        text = message;
    sq_settop(v, top);
    return text;
}

namespace detail {

void PushFunction(HSQUIRRELVM v, const Function& function)
{
    // Pushes only the closure; the function's environment is not pushed with it.
    sq_pushobject(v, function.GetFunc());
}

}  // namespace detail

}  // namespace Sqrat
