/*
 * Checks the size, adjusts vsync and passes the request to SwitchScreenMode; a side outside 1 to
 * kLargestScreenSide returns false before anything is touched. Vsync is dropped for a window the
 * app does not allow it for, and always with half rate.
 */
#include "app/game/SetWindowMode.h"

#include "app/game/AppState.h"
#include "app/game/ScreenModeSwitch.h"

bool IsScreenSize(std::int32_t width, std::int32_t height)
{
    return width >= 1 && width <= kLargestScreenSide && height >= 1 && height <= kLargestScreenSide;
}

bool SetWindowMode(std::int32_t width, std::int32_t height, bool fullScreen, bool vsync, bool halfRate)
{
    if (!IsScreenSize(width, height))
        return false;
    const AppState& app = App();
    bool useVsync = vsync;
    if (!fullScreen && !app.vsyncAllowed)
        useVsync = false;
    // Half rate paces itself.
    if (halfRate)
        useVsync = false;
    return SwitchScreenMode(ScreenModeRequest{width, height, fullScreen, useVsync, halfRate});
}
