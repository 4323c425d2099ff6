#include "core/script/ScriptHost.h"
#include "core/script/bind/Error.h"

namespace Orrery {

namespace {
// The stack size comes from the script: keep it within what a coroutine can use and the process
// can give (a stack too small for the function would be written past its end).
constexpr SQInteger kMinThreadStack = 16;
constexpr SQInteger kMaxThreadStack = 1 << 20;
}  // namespace

// Raw: the function and the stack size are optional.
SQInteger NewThread(HSQUIRRELVM v)
{
    const SQInteger top = sq_gettop(v);
    SQInteger stackSize = 0;
    if (top >= 3)
        sq_getinteger(v, 3, &stackSize);
    if (stackSize < kMinThreadStack)
        stackSize = kMinThreadStack;
    if (stackSize > kMaxThreadStack)
        stackSize = kMaxThreadStack;
    HSQUIRRELVM thread = sq_newthread(v, stackSize);
    if (!thread)
        return Sqrat::RaiseError(v, "bad allocation");
    sq_setforeignptr(thread, sq_getforeignptr(v));
    if (top >= 2)
        sq_move(thread, v, 2);
    else
        sq_pushnull(thread);
    return 1;
}

}  // namespace Orrery
