#pragma once

// The window side of the device: the back-buffer size a window gives, switching between a
// window and full screen, placing the window, and the display settings of its screen.

#include <optional>
#include <vector>

#include "host/d3d9/D3D9Types.h"

namespace Host {

struct DisplaySetting {
    UINT width = 0;
    UINT height = 0;
    UINT refreshRate = 0;
    UINT bitsPerPixel = 0;
};

// Windowed parameters with a zero back-buffer width or height take the window's client size.
void ResolveBackBufferSize(D3DPRESENT_PARAMETERS& parameters);
// Full screen covers the window's display (the back buffer is scaled to it at present).
void ApplyWindowMode(HWND window, bool fullScreen);
// Gives the window a client area of the size and centres it on its display.
void CenterWindow(HWND window, int clientWidth, int clientHeight);
// The display settings of the window's display, in the display's order.
std::vector<DisplaySetting> ListDisplaySettings(HWND window);
// Tests: the list ListDisplaySettings returns instead of the display's (nullopt: the display's).
void SetDisplaySettingsForTesting(std::optional<std::vector<DisplaySetting>> settings);

}  // namespace Host
