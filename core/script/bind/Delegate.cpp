/*
 * Sets a table's delegate by pushing the table and delegate and calling sq_setdelegate, restoring
 * the stack top either way.
 */
#include "core/script/bind/Delegate.h"

namespace Sqrat {

bool SetDelegate(const Object& table, const Object& delegate)
{
    if (table.GetType() != OT_TABLE || !table.IsMachineAlive())
        return false;
    HSQUIRRELVM v = table.GetVM();
    const SQInteger top = sq_gettop(v);
    table.Push(v);
    delegate.Push(v);
    const bool set = SQ_SUCCEEDED(sq_setdelegate(v, -2));
    if (!set)
        sq_reseterror(v);
    sq_settop(v, top);
    return set;
}

}  // namespace Sqrat
