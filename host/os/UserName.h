#pragma once

#include "host/win32/Win32Types.h"

// The name of the user running the process, in code page 932, with its terminating zero. size
// holds the buffer's size and receives the bytes written (zero included); when the buffer is
// too small it receives the size needed and the result is false.
BOOL GetUserNameA(char* buffer, DWORD* size);
