#pragma once

// What the guards in front of the script library's own functions share (StandardLibraryGuards.h,
// LibraryFileNames.h). Threads: the one running the machine.

#include <squirrel.h>

namespace Orrery {

// Pushes root[name]; false (nothing pushed) when it is missing.
bool PushGlobal(HSQUIRRELVM v, const char* name);

// Calls the library's function at stack index original with the call's own arguments (the
// stack's first `arguments` slots) and leaves its answer on top; its error goes on as it is.
SQInteger CallOriginal(HSQUIRRELVM v, SQInteger original, SQInteger arguments);

}  // namespace Orrery
