/*
 * Backs NewSlot: CreateSlot reports whether a slot was really stored, and ThrowSlotNotCreated
 * turns a refusal into an exception carrying the machine's error text.
 */
#include "core/script/bind/Slot.h"

#include "core/script/bind/Error.h"
#include "core/script/bind/Function.h"

#include <string>

namespace Sqrat::detail {

bool CreateSlot(HSQUIRRELVM v)
{
    const SQObjectType targetType = sq_gettype(v, -3);
    if (targetType != OT_TABLE && targetType != OT_CLASS) {
        RaiseError(v, "not a table or class");
        return false;
    }
    if (SQ_FAILED(sq_newslot(v, -3, SQFalse)))
        return false;
    // NewSlot cleared the last error first, so anything but null here was set by this sq_newslot
    // call.
    sq_getlasterror(v);
    const bool failed = sq_gettype(v, -1) != OT_NULL;
    sq_pop(v, 1);
    return !failed;
}

void ThrowSlotNotCreated(HSQUIRRELVM v, const char* name)
{
    const std::string error = LastErrorText(v);
    sq_reseterror(v);
    throw Exception(std::string("cannot bind '") + name + "': " + error);
}

}  // namespace Sqrat::detail
