/*
 * Reads typed arguments off a native function's stack, answering nothing when the index is past
 * the top or the type differs. It also finds the calling machine's system in that machine's
 * service list.
 */
#include "app/script/functions/NativeArguments.h"

#include "core/script/ServiceList.h"

namespace Orrery {

std::optional<std::string> StringArgument(HSQUIRRELVM v, SQInteger index)
{
    // The top is tested first, so a missing argument is never read.
    if (index > sq_gettop(v) || sq_gettype(v, index) != OT_STRING)
        return std::nullopt;
    const SQChar* text = nullptr;
    sq_getstring(v, index, &text);
    // The length comes from the machine, so strings holding zero bytes keep all their bytes.
    return std::string(text, static_cast<std::size_t>(sq_getsize(v, index)));
}

std::optional<std::int32_t> IntegerArgument(HSQUIRRELVM v, SQInteger index)
{
    if (index > sq_gettop(v) || sq_gettype(v, index) != OT_INTEGER)
        return std::nullopt;
    SQInteger value = 0;
    sq_getinteger(v, index, &value);
    return static_cast<std::int32_t>(value);
}

std::optional<bool> BoolArgument(HSQUIRRELVM v, SQInteger index)
{
    if (index > sq_gettop(v) || sq_gettype(v, index) != OT_BOOL)
        return std::nullopt;
    SQBool value = SQFalse;
    sq_getbool(v, index, &value);
    // Any value other than SQFalse counts as true.
    return value != SQFalse;
}

ISystem* CallingSystem(HSQUIRRELVM v)
{
    return FindService<ISystem>(v);
}

}  // namespace Orrery
