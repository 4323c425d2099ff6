/*
 * Detaches script instances from native objects and runs a table's clear() from native code. Both
 * functions record the VM stack height first and restore it, so callers see an unchanged stack.
 */
#include "zan/core/document/ScriptInstanceLink.h"

#include "core/script/bind/ClassData.h"
#include "core/script/bind/InstanceRecord.h"
#include "host/progress/ScriptTime.h"

namespace Zan {

void ForgetNativeObject(const Sqrat::Object& instance)
{
    if (instance.IsNull() || !instance.IsMachineAlive() || instance.GetType() != OT_INSTANCE)
        return;
    HSQUIRRELVM v = instance.GetVM();
    const SQInteger top = sq_gettop(v);
    instance.Push(v);
    // Only instances of a binding class are re-attached, with null pointers, so later method calls
    // no longer reach the object.
    if (Sqrat::detail::ClassData* data = Sqrat::detail::ClassOfInstance(v, -1))
        Sqrat::detail::AttachInstance(v, -1, *data, nullptr, nullptr);
    sq_settop(v, top);
}

void RunClear(const Sqrat::Object& table)
{
    if (table.IsNull() || !table.IsMachineAlive())
        return;
    HSQUIRRELVM v = table.GetVM();
    const SQInteger top = sq_gettop(v);
    static constexpr char kClear[] = "clear();";
    // On success the compiled closure sits on the stack; the table pushed next becomes its single
    // argument, `this`.
    if (SQ_SUCCEEDED(sq_compilebuffer(v, kClear, sizeof kClear - 1, "", SQFalse))) {
        table.Push(v);
        Host::ScriptRuns script;
        // Resetting the error keeps a failing clear() from leaving an error state behind on the
        // VM.
        if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse)))
            sq_reseterror(v);
    }
    sq_settop(v, top);
}

}  // namespace Zan
