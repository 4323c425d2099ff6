#pragma once

#include "host/win32/Win32Types.h"

namespace Host {

// The cursor on the desktop, and a desktop point turned into a window's client coordinates.
BOOL GetCursorPos(POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);

}  // namespace Host
