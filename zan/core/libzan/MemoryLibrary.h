#pragma once

// The library's own loader: a plugin read through the document file access (so it may lie in
// the package archives) and handed to the system loader from memory. Only used while a host's
// memory-load switch is on (off unless a program turns it on). Game thread only.

#include "host/win32/Library.h"

namespace Zan {

// Null when the file cannot be read or is no loadable library.
HMODULE MemoryLoadLibrary(const char* path);
FARPROC MemoryGetProcAddress(HMODULE module, const char* name);
void MemoryFreeLibrary(HMODULE module);

}  // namespace Zan
