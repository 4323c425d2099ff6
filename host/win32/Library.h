#pragma once

// Shared libraries the Win32 way, over the dynamic loader (ELF shared objects opened with
// RTLD_NOW | RTLD_LOCAL). Paths are script-visible (code page 932, '\' or '/') and mapped like
// every loose file. Only files inside the game folder (the current folder) load: a relative path
// is taken from it, links are followed, and a path that ends outside it is refused, so a bare
// name never reaches the system's library search. Game thread only.

#include "host/win32/Win32Types.h"

#include <cstddef>

using HMODULE = HINSTANCE;
using FARPROC = void (*)();

namespace Host {

// Null when the file is outside the game folder, missing, not a regular file, or not loadable.
HMODULE LoadLibraryA(const char* path);
// Null when the library does not export name.
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// The program itself; only a null name is understood (anything else: null).
HMODULE GetModuleHandleA(const char* name);

// A library given as its file's bytes: they go to a sealed memory file that the loader opens,
// so segment protections stay as linked. When the kernel refuses executable memory files, a
// private temporary file (0700 folder) is used and removed right after loading. Null on failure;
// free with FreeLibrary.
HMODULE LoadLibraryFromImage(const void* bytes, std::size_t size);

}  // namespace Host
