/*
 * Loads a script closure from source text or from serialised bytes in memory, keeps it as this
 * Object, and runs it. Adopt is the common end of both loads: it takes the closure or records the
 * error, and always restores the stack. Run calls the closure with a chosen `this` and records the
 * error text and the recorded call stack when the call fails.
 */
#include "core/script/bind/OrLocalScript.h"

#include "core/script/bind/ErrorRecord.h"
#include "host/progress/ScriptTime.h"
#include "core/script/bind/Function.h"

#include <cstring>

namespace Sqrat {

namespace {

// Reads of the closure loader: the bytes asked for, or what is left, 0 at the end.
struct MemoryCursor {
    // The cursor advances by each read, so successive loader calls consume the buffer in order.
    const unsigned char* start;
    std::size_t size;
    std::size_t position;
};

SQInteger ReadFromMemory(SQUserPointer cursorPointer, SQUserPointer destination, SQInteger wanted)
{
    auto* cursor = static_cast<MemoryCursor*>(cursorPointer);
    if (wanted <= 0)
        return 0;
    const std::size_t left = cursor->size - cursor->position;
    // Example: size 10, position 8, wanted 4 gives count 2 and position 10; the next call returns
    // 0.
    const std::size_t count = static_cast<std::size_t>(wanted) < left ? static_cast<std::size_t>(wanted) : left;
    if (count > 0)
        std::memcpy(destination, cursor->start + cursor->position, count);
    cursor->position += count;
    return static_cast<SQInteger>(count);
}

}  // namespace

bool OrLocalScript::Adopt(bool loaded, SQInteger top)
{
    if (!loaded) {
        lastError_ = LastErrorText(machine_);
        lastErrorPlace_ = TakeCompileErrorPlace(machine_);
        sq_settop(machine_, top);
        return false;
    }
    *static_cast<Object*>(this) = Object::FromStack(machine_, -1);
    sq_settop(machine_, top);
    lastError_.clear();
    lastErrorPlace_.clear();
    return true;
}

bool OrLocalScript::CompileString(const char* source, std::size_t size, const char* sourceName)
{
    const SQInteger top = sq_gettop(machine_);
    // The stale place is cleared before compiling, so a failure reads only this compile's place.
    TakeCompileErrorPlace(machine_);  // a place left from an earlier compile is not this one's
    const bool compiled =
        SQ_SUCCEEDED(sq_compilebuffer(machine_, source, static_cast<SQInteger>(size), sourceName, SQTrue));
    return Adopt(compiled, top);
}

bool OrLocalScript::LoadBytecode(const void* data, std::size_t size)
{
    const SQInteger top = sq_gettop(machine_);
    MemoryCursor cursor{static_cast<const unsigned char*>(data), size, 0};
    return Adopt(SQ_SUCCEEDED(sq_readclosure(machine_, &ReadFromMemory, &cursor)), top);
}

bool OrLocalScript::Run(const Object& environment)
{
    if (IsNull() || !IsMachineAlive())
        return false;
    const SQInteger top = sq_gettop(machine_);
    sq_pushobject(machine_, GetObject());
    if (environment.IsNull())
        sq_pushroottable(machine_);
    else
        sq_pushobject(machine_, environment.GetObject());
    bool ran = false;
    {
        Host::ScriptRuns script;
        // The call takes one parameter, the `this` just pushed; no return value is kept, and a
        // failure reaches the machine's error handler.
        ran = SQ_SUCCEEDED(sq_call(machine_, 1, SQFalse, SQTrue));
    }
    if (!ran) {
        lastError_ = LastErrorText(machine_);
        // The recorded stack is used only when its message matches this error's text.
        lastErrorPlace_ = TakeErrorCallStack(machine_, lastError_);
    }
    sq_settop(machine_, top);
    return ran;
}

}  // namespace Sqrat
