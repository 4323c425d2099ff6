#pragma once

#include <squirrel.h>

namespace Orrery {

// The script library's own file calls (file(name, mode), dofile, loadfile, writeclosuretofile,
// remove, rename) hand their names to the C library, which ends a name at its first NUL byte:
// remove("victim\0.bak") would delete victim. A guard in front of each raises the script error
// "<call>: a name with a NUL byte inside names no file" for such a name, as the library raises
// for a file it cannot open, and hands every other call to the library unchanged.
//
// Call after registering the libraries, before any script runs. Threads: the one making the
// machine.
void GuardLibraryFileNames(HSQUIRRELVM v);

}  // namespace Orrery
