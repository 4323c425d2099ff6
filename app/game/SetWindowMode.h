#pragma once

#include <cstdint>

// Changes the screen size, full screen, vsync and half-rate mode (game thread, from a script
// inside a tick). False when the device could not switch: the letterbox offset, the screen
// size and the display size are then what they were before.
bool SetWindowMode(std::int32_t width, std::int32_t height, bool fullScreen, bool vsync, bool halfRate);
