/*
 * Builds and fills script tables. Each handle helper leaves its table on the stack while the
 * Object base takes the handle, and each constructor then pops it. Every store goes through
 * NewSlot, so a refused slot throws instead of being dropped.
 */
#include "core/script/bind/Table.h"

#include "core/script/bind/Slot.h"

namespace Sqrat {

namespace {

HSQOBJECT NewTable(HSQUIRRELVM v)
{
    sq_newtable(v);
    HSQOBJECT table;
    sq_getstackobj(v, -1, &table);
    return table;
}

HSQOBJECT RootOf(HSQUIRRELVM v)
{
    sq_pushroottable(v);
    HSQOBJECT root;
    sq_getstackobj(v, -1, &root);
    return root;
}

}  // namespace

Table::Table(HSQUIRRELVM v) : Object(NewTable(v), v)
{
    // Drops the copy that NewTable left on the stack once the base has the handle.
    sq_pop(v, 1);
}

RootTable::RootTable(HSQUIRRELVM v) : Table(RootOf(v), v)
{
    sq_pop(v, 1);
}

Table& Table::SquirrelFunc(const char* name, SQFUNCTION function)
{
    detail::NewSlot(vm_, obj_, name, [this, name, function] {
        sq_newclosure(vm_, function, 0);
        // Gives the native closure the slot's name as its debug name.
        sq_setnativeclosurename(vm_, -1, name);
    });
    return *this;
}

Table& Table::Bind(const char* name, const Object& object)
{
    detail::NewSlot(vm_, obj_, name, [this, &object] { sq_pushobject(vm_, object.GetObject()); });
    return *this;
}

Function Table::GetFunction(const char* name) const
{
    return Function(*this, name);
}

bool Table::HasKey(const char* name) const
{
    if (!IsMachineAlive() || IsNull())
        return false;
    const SQInteger top = sq_gettop(vm_);
    sq_pushobject(vm_, obj_);
    sq_pushstring(vm_, name, -1);
    // A raw get skips delegates and metamethods, so only keys stored in the table itself count; a
    // miss sets the last error, which is cleared before returning.
    const bool found = SQ_SUCCEEDED(sq_rawget(vm_, -2));
    if (!found)
        sq_reseterror(vm_);
    sq_settop(vm_, top);
    return found;
}

void Table::BindOverloads(const char* name, std::shared_ptr<detail::OverloadSet> set)
{
    detail::NewSlot(vm_, obj_, name, [this, &set, name] { detail::PushOverloadClosure(vm_, std::move(set), name); });
}

}  // namespace Sqrat
