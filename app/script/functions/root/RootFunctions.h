#pragma once

#include <squirrel.h>

// Binds the root-table functions that steer the program (quit, screen mode, window title,
// frame and tick counters, sleep, display resolutions) and the variable isActiveWindow into the
// root table of vm.
void RegisterRootFunctions(HSQUIRRELVM vm);
