/*
 * Stack helpers for the library guards: a raw lookup in the root table, and a new call of the
 * wrapped library function with the guard's own arguments.
 */
#include "core/script/LibraryCalls.h"

namespace Orrery {

bool PushGlobal(HSQUIRRELVM v, const char* name)
{
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    if (SQ_FAILED(sq_rawget(v, -2))) {
        sq_pop(v, 1);
        return false;
    }
    sq_remove(v, -2);
    return true;
}

SQInteger CallOriginal(HSQUIRRELVM v, SQInteger original, SQInteger arguments)
{
    sq_push(v, original);
    // Index 1 is `this`, and sq_call counts it among its parameters.
    for (SQInteger i = 1; i <= arguments; ++i)
        sq_push(v, i);
    if (SQ_FAILED(sq_call(v, arguments, SQTrue, SQFalse)))
        return SQ_ERROR;
    return 1;
}

}  // namespace Orrery
