#pragma once

#include <cstdint>

// The largest width or height of a window or a screen mode.
inline constexpr std::int32_t kLargestScreenSide = 16384;

// Whether a window or a screen mode can be width x height: each side 1 to kLargestScreenSide.
bool IsScreenSize(std::int32_t width, std::int32_t height);

// Changes the screen size, full screen, vsync and half-rate mode (game thread, from a script
// inside a tick) through the one screen-mode switch (SwitchScreenMode). False when the mode is
// not had, or when no window can have the size (nothing changes then): the picture frame, the
// screen size, the display size, vsync and the half rate are then what they were before.
bool SetWindowMode(std::int32_t width, std::int32_t height, bool fullScreen, bool vsync, bool halfRate);
