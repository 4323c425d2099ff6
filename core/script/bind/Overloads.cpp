/*
 * Binds several native functions under one script name and chooses among them by argument count.
 * PushOverloadClosure stores a shared OverloadSet in a userdata that becomes the closure's free
 * variable. DispatchOverloads reads that set, picks an invoker by count, and runs it through
 * GuardedCall. GuardedCall converts exceptions and pending errors into script errors.
 */
#include "core/script/bind/Overloads.h"

#include "core/script/bind/Error.h"
#include "core/script/bind/Exception.h"
#include "core/script/bind/InstanceRecord.h"
#include "core/script/bind/MachineData.h"
#include "host/progress/ScriptTime.h"

#include <new>
#include <string>
#include <utility>

namespace Sqrat::detail {

namespace {

using SetHolder = std::shared_ptr<OverloadSet>;

SQInteger ReleaseSetHolder(SQUserPointer data, SQInteger)
{
    // The userdata's memory belongs to the machine, so only the destructor runs; it drops this
    // closure's share of the set.
    static_cast<SetHolder*>(data)->~SetHolder();
    return 1;
}

SQInteger DispatchOverloads(HSQUIRRELVM v)
{
    // Stack: `this`, the arguments, then the closure's one free variable (the set).
    const SQInteger top = sq_gettop(v);
    SQUserPointer data = nullptr;
    if (top < 2 || SQ_FAILED(sq_getuserdata(v, top, &data, nullptr)) || !data)
        return RaiseError(v, kWrongNumberOfParameters);
    const OverloadSet& set = **static_cast<SetHolder*>(data);
    if (set.ConstructsOnce() && HasObject(v, 1))
        return RaiseError(v, kAlreadyConstructed);
    // Example: obj.f(a, b) leaves this, a, b and the set on the stack; top is 4, so arity 2 is
    // looked for.
    const Invoker* invoker = set.Find(top - 2);
    if (!invoker)
        return RaiseError(v, set.WrongCount());
    return GuardedCall(v, set.Machine(), *invoker);
}

}  // namespace

OverloadSet::OverloadSet(MachineData* machine, std::string wrongCount) : machine_(machine)
{
    SetWrongCount(std::move(wrongCount));
}

void OverloadSet::SetWrongCount(std::string text)
{
    // An empty text falls back to the default wrong-count message.
    wrongCount_ = text.empty() ? std::string(kWrongNumberOfParameters) : std::move(text);
}

void OverloadSet::Add(SQInteger arity, Invoker invoker)
{
    for (Entry& entry : entries_) {
        if (entry.arity == arity) {
            entry.invoker = std::move(invoker);
            return;
        }
    }
    entries_.push_back(Entry{arity, std::move(invoker)});
}

const Invoker* OverloadSet::Find(SQInteger arity) const
{
    const Invoker* any = nullptr;
    for (const Entry& entry : entries_) {
        // An exact count returns at once, even when a kAnyArity entry comes before it; otherwise
        // the last kAnyArity entry is used.
        if (entry.arity == arity)
            return &entry.invoker;
        if (entry.arity == kAnyArity)
            any = &entry.invoker;
    }
    return any;
}

void PushOverloadClosure(HSQUIRRELVM v, std::shared_ptr<OverloadSet> set, const char* name)
{
    void* data = sq_newuserdata(v, sizeof(SetHolder));
    new (data) SetHolder(std::move(set));
    sq_setreleasehook(v, -1, &ReleaseSetHolder);
    // The closure takes the userdata on top of the stack as its one free variable.
    sq_newclosure(v, &DispatchOverloads, 1);
    if (name && *name)
        sq_setnativeclosurename(v, -1, name);
}

SQInteger GuardedCall(HSQUIRRELVM v, MachineData* machine, const Invoker& invoker)
{
    // A script's call into the engine is the program's own work, however long it takes.
    Host::EngineWork engineCall;
    std::string pending;
    try {
        const SQInteger result = invoker(v);
        // An error left pending replaces the result, even though the call returned normally.
        if (machine && machine->TakePendingError(pending))
            return RaiseError(v, pending);
        return result;
    } catch (const Exception& error) {
        // Pending errors are cleared so that none carries into a later call.
        if (machine)
            machine->ClearPendingError();
        return RaiseError(v, error.what());
    } catch (const std::bad_alloc&) {
        if (machine)
            machine->ClearPendingError();
        return RaiseError(v, "bad allocation");
    } catch (const std::exception& error) {
        if (machine)
            machine->ClearPendingError();
        return RaiseError(v, error.what());
    } catch (...) {
        if (machine)
            machine->ClearPendingError();
        return RaiseError(v, "unknown error");
    }
}

}  // namespace Sqrat::detail
