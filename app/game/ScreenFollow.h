#pragma once

#include "app/game/ScreenModeSwitch.h"
#include "host/window/WindowOnScreen.h"

#include <chrono>
#include <optional>

// What the screen shows of the game's window, when it is not the game's mode: a full-screen game
// whose window a manager let go (it went away, or another took over and framed it) shows a
// window; a full-screen window over a display of another size (a screen resized) shows full
// screen at that size; a window a manager made full screen by itself shows full screen. Nothing
// while the manager has not taken the window over or the window is not on the screen, nor while a
// manager still says full screen of a window that does not cover the display (it is at work).
std::optional<ScreenShown> ScreenShowsOtherMode(bool fullScreen, std::int32_t backWidth, std::int32_t backHeight,
                                                std::int32_t windowWidth, std::int32_t windowHeight,
                                                const Host::WindowOnScreen& look);

// Looks at the screen a few times a second and has the game's mode follow it when the desktop
// changed under the game; a difference counts once two looks in a row see the same, so that a
// manager's passing state while it works is not followed. While the game is a window, the display
// size the next request is judged against follows a display that changed size. Game thread only.
class ScreenFollower {
public:
    // Once each iteration of the game loop; looks only when due.
    void Look();

private:
    std::chrono::steady_clock::time_point nextLook_{};
    std::optional<ScreenShown> seen_;
    std::optional<Host::ScreenRect> display_;
};
