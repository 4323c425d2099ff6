#pragma once

#include <squirrel.h>

namespace Seeds {

// The script machine the seed writers share; it lives as long as the program.
HSQUIRRELVM SeedMachine();

// The value a script source returns, with a reference held (release it with sq_release).
HSQOBJECT EvaluateScript(const char* source);

}  // namespace Seeds
