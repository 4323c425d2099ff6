#pragma once

#include "host/win32/Win32Types.h"

// The working folder in code page 932. With a buffer of at least the answer plus one byte it is
// written there (zero-terminated) and the result is its length; otherwise the result is the size
// needed, zero included, and the buffer is untouched. 0 when the folder cannot be read or code
// page 932 cannot spell its name exactly (Host::CurrentFolderName): no made-up name stands for it.
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
