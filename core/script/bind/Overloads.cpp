#include "core/script/bind/Overloads.h"

#include "core/script/bind/Exception.h"
#include "core/script/bind/MachineData.h"

#include <new>
#include <string>

namespace Sqrat::detail {

namespace {

using SetHolder = std::shared_ptr<OverloadSet>;

SQInteger ReleaseSetHolder(SQUserPointer data, SQInteger)
{
    static_cast<SetHolder*>(data)->~SetHolder();
    return 1;
}

SQInteger DispatchOverloads(HSQUIRRELVM v)
{
    // Stack: `this`, the arguments, then the closure's one free variable (the set).
    const SQInteger top = sq_gettop(v);
    SQUserPointer data = nullptr;
    if (top < 2 || SQ_FAILED(sq_getuserdata(v, top, &data, nullptr)) || !data)
        return sq_throwerror(v, "wrong number of parameters");
    const OverloadSet& set = **static_cast<SetHolder*>(data);
    const Invoker* invoker = set.Find(top - 2);
    if (!invoker)
        return sq_throwerror(v, "wrong number of parameters");
    return GuardedCall(v, set.Machine(), *invoker);
}

}  // namespace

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
    sq_newclosure(v, &DispatchOverloads, 1);
    if (name && *name)
        sq_setnativeclosurename(v, -1, name);
}

SQInteger GuardedCall(HSQUIRRELVM v, MachineData* machine, const Invoker& invoker)
{
    std::string pending;
    try {
        const SQInteger result = invoker(v);
        if (machine && machine->TakePendingError(pending))
            return sq_throwerror(v, pending.c_str());
        return result;
    } catch (const Exception& error) {
        if (machine)
            machine->ClearPendingError();
        return sq_throwerror(v, error.what());
    } catch (const std::bad_alloc&) {
        if (machine)
            machine->ClearPendingError();
        return sq_throwerror(v, "bad allocation");
    } catch (const std::exception& error) {
        if (machine)
            machine->ClearPendingError();
        return sq_throwerror(v, error.what());
    } catch (...) {
        if (machine)
            machine->ClearPendingError();
        return sq_throwerror(v, "unknown error");
    }
}

}  // namespace Sqrat::detail
