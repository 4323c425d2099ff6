/*
 * Creates the script class for a bound C++ type together with its class data, and serves that
 * class's native `_get`, `_set` and `_cloned`. CreateClassData builds the class (inheriting from
 * the base's class when given), tags it with the data's address, roots it in the registry and
 * hands the data to the machine before binding the metamethods and the constructor set. Each
 * metamethod closure carries the data pointer as its one free variable. ClassOfInstance finds an
 * instance's data again by walking its class's base chain for a tag the machine knows.
 */
#include "core/script/bind/ClassData.h"

#include "core/script/bind/Exception.h"
#include "core/script/bind/InstanceRecord.h"
#include "core/script/bind/MachineData.h"
#include "core/script/bind/Slot.h"

namespace Sqrat {

// The standard property lookup of a bound class's `_get`, for lookups that replace it on one
// machine: with the stack as `_get` received it (instance, name).
SQInteger DefaultGet(HSQUIRRELVM v);

}  // namespace Sqrat

namespace Sqrat::detail {

namespace {

ClassData* FreeClassData(HSQUIRRELVM v)
{
    SQUserPointer data = nullptr;
    // A native closure's free variables are pushed after its arguments, so the pointer BindNative
    // attached is the top of the stack.
    sq_getuserpointer(v, sq_gettop(v), &data);
    return static_cast<ClassData*>(data);
}

// Squirrel treats a thrown null from `_get`/`_set` as "no such member" and reports the missing
// index itself.
SQInteger NotFound(HSQUIRRELVM v)
{
    sq_pushnull(v);
    return sq_throwobject(v);
}

// The member pointer lets one walk serve both getters and setters; a name bound on the class
// itself shadows the same name on any base further up the chain.
SQInteger LookupProperty(HSQUIRRELVM v, const ClassData* data, const PropertyTable ClassData::*table)
{
    const SQChar* name = nullptr;
    if (!data || SQ_FAILED(sq_getstring(v, 2, &name)))
        return NotFound(v);
    for (const ClassData* type = data; type; type = type->base) {
        const PropertyTable& properties = type->*table;
        auto it = properties.find(std::string_view(name));
        if (it != properties.end())
            return GuardedCall(v, data->machine, it->second);
    }
    return NotFound(v);
}

SQInteger MemberGet(HSQUIRRELVM v)
{
    ClassData* data = FreeClassData(v);
    // A replacing lookup gets the stack untouched, free variable included, and may end with
    // DefaultGet, which finds the class from the instance instead.
    if (data && data->memberLookup)
        return data->memberLookup(v);
    return LookupProperty(v, data, &ClassData::getters);
}

SQInteger MemberSet(HSQUIRRELVM v)
{
    return LookupProperty(v, FreeClassData(v), &ClassData::setters);
}

SQInteger MemberCloned(HSQUIRRELVM v)
{
    ClassData* data = FreeClassData(v);
    if (!data)
        return 0;
    // `_cloned` runs on the new instance at 1 with the source at 2; a source that is no bound
    // instance leaves the clone without an object.
    return GuardedCall(v, data->machine, [data](HSQUIRRELVM vm) -> SQInteger {
        const void* source = CastInstance(vm, 2, *data);
        if (!source)
            return 0;
        if (!data->fromValue)
            throw Exception("this object cannot be cloned");
        std::shared_ptr<void> copy = data->fromValue(source);
        void* object = copy.get();
        AttachInstance(vm, 1, *data, object, std::move(copy));
        return 0;
    });
}

void BindNative(HSQUIRRELVM v, ClassData& data, const char* name, SQFUNCTION function)
{
    NewSlot(v, data.classObject, name, [v, &data, name, function] {
        sq_pushuserpointer(v, &data);
        sq_newclosure(v, function, 1);
        sq_setnativeclosurename(v, -1, name);
    });
}

}  // namespace

ClassData& CreateClassData(HSQUIRRELVM v, std::type_index type, const std::string& name, ClassData* base,
                           void* (*toBase)(void*), std::shared_ptr<void> (*fromValue)(const void*))
{
    MachineData& machine = MachineData::Get(v);
    auto created = std::make_unique<ClassData>();
    created->machine = &machine;
    created->type = type;
    created->name = name;
    created->base = base;
    created->toBase = toBase;
    created->fromValue = fromValue;
    created->constructors = std::make_shared<OverloadSet>(&machine);
    created->constructors->ConstructOnce();

    const SQInteger top = sq_gettop(v);
    if (base)
        sq_pushobject(v, base->classObject);
    // The base class pushed just before is what SQTrue makes the new class inherit from.
    sq_newclass(v, base ? SQTrue : SQFalse);
    sq_settypetag(v, -1, created.get());
    sq_getstackobj(v, -1, &created->classObject);
    // The registry holds the class until the machine closes, whatever scripts do with its name.
    sq_pushregistrytable(v);
    sq_pushuserpointer(v, created.get());
    // The stack here holds class, registry table and key, so -3 copies the class as the value
    // stored under the data's address.
    sq_push(v, -3);
    sq_rawset(v, -3);
    sq_settop(v, top);

    // The data lives on the heap under the machine's ownership, so its address, used as the type
    // tag and the closures' free variable, stays valid after the move.
    ClassData& data = machine.AddClass(std::move(created));
    BindNative(v, data, "_get", &MemberGet);
    BindNative(v, data, "_set", &MemberSet);
    BindNative(v, data, "_cloned", &MemberCloned);
    BindClassMember(v, data, "constructor", data.constructors);
    return data;
}

void BindClassMember(HSQUIRRELVM v, ClassData& data, const char* name, std::shared_ptr<OverloadSet> set)
{
    // The set is taken by reference and moved only when NewSlot runs the callback to push the
    // closure.
    NewSlot(v, data.classObject, name, [v, &set, name] { PushOverloadClosure(v, std::move(set), name); });
}

ClassData* ClassOfInstance(HSQUIRRELVM v, SQInteger idx)
{
    if (sq_gettype(v, idx) != OT_INSTANCE)
        return nullptr;
    MachineData* machine = MachineData::Find(v);
    if (!machine)
        return nullptr;
    const SQInteger top = sq_gettop(v);
    ClassData* found = nullptr;
    sq_getclass(v, idx);
    while (!found && sq_gettype(v, -1) == OT_CLASS) {
        SQUserPointer tag = nullptr;
        // A tag the machine does not know, such as one on a script class, sends the walk on to
        // that class's base.
        if (SQ_SUCCEEDED(sq_gettypetag(v, -1, &tag)) && tag)
            found = machine->FindClassByTag(tag);
        if (!found && SQ_FAILED(sq_getbase(v, -1)))
            break;
    }
    sq_settop(v, top);
    return found;
}

}  // namespace Sqrat::detail

namespace Sqrat {

SQInteger DefaultGet(HSQUIRRELVM v)
{
    detail::ClassData* data = detail::ClassOfInstance(v, 1);
    return detail::LookupProperty(v, data, &detail::ClassData::getters);
}

}  // namespace Sqrat
