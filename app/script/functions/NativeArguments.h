#pragma once

#include "core/system/ISystem.h"

#include <squirrel.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Orrery {

// Arguments of plain native functions, which take what they are given: each reader answers
// nothing when the argument is missing or of another type.
std::optional<std::string> StringArgument(HSQUIRRELVM v, SQInteger index);
std::optional<std::int32_t> IntegerArgument(HSQUIRRELVM v, SQInteger index);
std::optional<bool> BoolArgument(HSQUIRRELVM v, SQInteger index);

// The system registered on the calling machine's service list, or null.
ISystem* CallingSystem(HSQUIRRELVM v);

}  // namespace Orrery
