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

// Asks for the pixel format of the OpenGL windows made next (SDL chooses it when a window is
// made): 8-bit red, green, blue and alpha, 24-bit depth, 8-bit stencil, double buffered. A
// device draws straight into a window of this format when it has the back buffer's size.
// Also limits the software rasteriser's threads to half the processors unless the environment
// sets their number, and has the process keep freed heap memory for the rasteriser's per-frame
// scratch memory instead of returning it to the system every frame.
void RequestDeviceWindowFormat();
// Windowed parameters with a zero back-buffer width or height take the window's client size.
void ResolveBackBufferSize(D3DPRESENT_PARAMETERS& parameters);
// Switches the window between a window and full screen. Full screen takes the display mode of
// the parameters' back-buffer size and refresh rate when the display has it, otherwise it
// covers the desktop (the back buffer is then scaled to fit at present).
void ApplyWindowMode(const D3DPRESENT_PARAMETERS& parameters);
// The display settings of the window's display, in the display's order.
std::vector<DisplaySetting> ListDisplaySettings(HWND window);
// Tests: the list ListDisplaySettings returns instead of the display's (nullopt: the display's).
void SetDisplaySettingsForTesting(std::optional<std::vector<DisplaySetting>> settings);

}  // namespace Host
