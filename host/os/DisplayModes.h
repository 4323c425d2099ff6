#pragma once

#include "host/win32/Win32Types.h"

#include <vector>

namespace Host {

struct DisplayMode {
    DWORD width = 0;
    DWORD height = 0;
    DWORD bitsPerPixel = 0;
    DWORD refreshRate = 0;
};

// The display modes of the monitor that shows window (the primary monitor when the window is on
// none, or there is no window), in the order the system lists them; empty without a video system.
std::vector<DisplayMode> EnumDisplayModes(HWND window);

}  // namespace Host
