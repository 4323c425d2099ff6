#pragma once

#include <cstdint>

namespace GX4 {
class IGraphics;
}

// The largest width or height of a window or a screen mode.
inline constexpr std::int32_t kLargestScreenSide = 16384;

// Whether a window or a screen mode can be width x height: each side 1 to kLargestScreenSide.
bool IsScreenSize(std::int32_t width, std::int32_t height);

// Changes the screen size, full screen, vsync and half-rate mode (game thread, from a script
// inside a tick). False when the device could not switch, or when no window can have the size
// (nothing changes then): the letterbox offset, the screen size and the display size are then
// what they were before.
bool SetWindowMode(std::int32_t width, std::int32_t height, bool fullScreen, bool vsync, bool halfRate);

// After a switch to full screen: when the device took a mode larger than the screen size asked
// for (the desktop's, when the display offers no mode of that size), the display size becomes
// the mode's and the letterbox offset centres the picture in it. Render mutex held.
void FollowFullScreenMode(GX4::IGraphics& graphics);
// Says on standard error that full screen at width x height could not be had.
void ReportNoFullScreen(std::int32_t width, std::int32_t height);
// After the device has switched to full screen: waits a bounded time for the window manager to
// make the window cover the mode. When it does not (none runs, or it does not do full screen),
// the device goes back to the mode it had (screen size, full screen, vsync), standard error says
// so and the answer is false. Render mutex held.
bool ConfirmFullScreen(GX4::IGraphics& graphics, std::int32_t oldScreenWidth, std::int32_t oldScreenHeight,
                       bool wasFullScreen, bool wasVsync);
