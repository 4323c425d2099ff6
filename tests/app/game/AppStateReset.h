#pragma once

#include "app/game/AppState.h"

// Puts the process-wide application state back to a window of the logical size on a display of
// the given size, vsync allowed but not in use.
inline void ResetAppState(std::int32_t displayWidth, std::int32_t displayHeight)
{
    AppState& app = App();
    app.displayWidth = displayWidth;
    app.displayHeight = displayHeight;
    app.windowPlace.reset();
    app.vsyncAllowed = true;
    app.vsyncInUse = false;
    app.halfRate = false;
}
