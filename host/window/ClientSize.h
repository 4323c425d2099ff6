#pragma once

// The size the window system really gives a window's client area. SDL reports the size it asked
// for as soon as it asks (a full-screen window has the display's size at once), whether or not a
// window manager carries the request out; this asks the window system itself.

#include "host/win32/Win32Types.h"

#include <chrono>

namespace Host {

// Waits until the window's client area has the size, at most for the limit; false when it did
// not get it. Any thread may call it: each look runs on the window's thread, which goes on
// pumping its events in between.
bool WaitForClientSize(HWND window, int width, int height, std::chrono::milliseconds limit);

}  // namespace Host
