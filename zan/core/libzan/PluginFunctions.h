#pragma once

// The libzan functions that load and drop script plugins. Game thread only (script calls).

#include <squirrel.h>

namespace Zan {

SQInteger LoadPlugin(HSQUIRRELVM v);
SQInteger ClearPlugin(HSQUIRRELVM v);

}  // namespace Zan
