#pragma once

#include <squirrel.h>

#include <cstddef>
#include <string>

namespace Orrery {

// The bytes of the string at idx on v's stack (script strings may hold zero bytes); false when
// the value there is no string.
inline bool StringAt(HSQUIRRELVM v, SQInteger idx, std::string& text)
{
    const SQChar* chars = nullptr;
    if (sq_gettype(v, idx) != OT_STRING || SQ_FAILED(sq_getstring(v, idx, &chars))) return false;
    text.assign(chars, static_cast<std::size_t>(sq_getsize(v, idx)));
    return true;
}

}  // namespace Orrery
