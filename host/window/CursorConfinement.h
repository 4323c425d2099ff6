#pragma once

// The window and cursor queries the engine's mouse input needs, on SDL windows. Game thread
// only (SDL's video functions are not thread-safe).

#include "host/win32/Win32Types.h"

namespace Host {

// Confines the cursor to a rectangle in desktop coordinates, or frees it with null. The
// rectangle applies to the window with the input focus, or to the main window when none has
// it (SDL confines the cursor to a window only while that window has the focus).
BOOL ClipCursor(const RECT* rect);
// The window with the input focus, or null when none of the program's windows has it.
HWND GetForegroundWindow();
// The client area: left and top 0, right and bottom the size in pixels.
BOOL GetClientRect(HWND window, RECT* rect);
// A client-area point turned into desktop coordinates.
BOOL ClientToScreen(HWND window, POINT* point);

}  // namespace Host
