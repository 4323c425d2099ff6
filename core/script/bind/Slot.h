#pragma once

#include "core/script/bind/Exception.h"

#include <squirrel.h>

namespace Sqrat::detail {

// Throws Exception naming the slot and the machine's last error, which it clears.
[[noreturn]] void ThrowSlotNotCreated(HSQUIRRELVM v, const char* name);
// Creates the slot from the table or class, key and value on top of the stack. The machine
// answers success for a class that refuses the member (it only sets its last error) and for a
// target that takes no slots, so both are checked here.
bool CreateSlot(HSQUIRRELVM v);

// Stores the value pushValue() pushes under name in target (a table or a class), as a new slot or
// replacing the old value, and leaves the stack as it found it. A slot that cannot be created
// means a registration bug (a new member of a class that already has instances), so it throws
// instead of being dropped.
template <class PushValue>
void NewSlot(HSQUIRRELVM v, const HSQOBJECT& target, const char* name, PushValue pushValue)
{
    const SQInteger top = sq_gettop(v);
    sq_reseterror(v);
    sq_pushobject(v, target);
    sq_pushstring(v, name, -1);
    try {
        pushValue();
    } catch (...) {
        sq_settop(v, top);
        throw;
    }
    const bool created = CreateSlot(v);
    sq_settop(v, top);
    if (!created)
        ThrowSlotNotCreated(v, name);
}

}  // namespace Sqrat::detail
