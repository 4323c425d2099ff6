#pragma once

#include "core/script/bind/Object.h"

#include <optional>
#include <string>

namespace Orrery {

// A path parameter of a bound function takes text only: the string form of another value
// ("(null : 0x(nil))") is no file name, so such a call answers its failure result instead.
inline std::optional<std::string> PathArgument(const Sqrat::Object& value)
{
    if (value.GetType() != OT_STRING)
        return std::nullopt;
    return value.Cast<std::string>();
}

}  // namespace Orrery
