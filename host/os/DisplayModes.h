#pragma once

#include "host/win32/Win32Types.h"

#include <optional>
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

// The mode the desktop runs in on the monitor that shows window (the primary monitor without a
// window); empty without a video system. Its refresh rate is 0 when the system does not say.
std::optional<DisplayMode> DesktopDisplayMode(HWND window);
// Tests: the mode DesktopDisplayMode reports instead of the monitor's (nullopt: the monitor's).
void SetDesktopDisplayModeForTesting(std::optional<DisplayMode> mode);

}  // namespace Host
