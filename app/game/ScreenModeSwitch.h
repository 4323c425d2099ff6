#pragma once

#include <cstdint>

// What a change of screen mode asks for.
struct ScreenModeRequest {
    // The display size: the mode asked for in full screen; a window keeps the logical size.
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool fullScreen = false;
    // The device's vsync.
    bool vsync = false;
    // 60 ticks but 30 frames a second.
    bool halfRate = false;
};

// The one switch between window and full screen: SetWindowMode (also when the scripts start in
// full screen) and Alt+Enter both come here. It takes the shared lock and the render mutex, so
// no frame is drawn meanwhile, and runs on the game thread: it waits for the window manager.
//
// It sets the screen size and switches the device; full screen is then confirmed with the window
// manager (the window must cover the mode within a bounded wait), and so is the way back to a
// window (the manager must take full screen off and the window have its size). When the mode is
// had, the picture frame (where the logical picture sits in the back buffer), the display size,
// vsync in use and the half rate follow it, and a window goes back where the player had it. When
// it is not had, standard error says so and everything goes back as it was: the device's mode and
// screen size, the picture frame, the display size, vsync, the half rate and the window's place;
// the answer is then false. While it runs it counts as progress for the termination watchdog, so
// a request to quit during a switch ends the program normally once the switch is over.
//
// Without graphics the request is only recorded (display size, vsync in use, half rate) and the
// answer is false.
bool SwitchScreenMode(const ScreenModeRequest& request);

// What the screen shows when it no longer shows the game's mode: a full screen at the display's
// size, or a window.
struct ScreenShown {
    bool fullScreen = false;
    std::int32_t width = 0;  // the display's size, in full screen
    std::int32_t height = 0;
};

// The game's mode follows what the screen shows after the desktop changed under it (a window
// manager that went away or was replaced, a screen resized): the device takes that mode, the
// picture frame and the display size the next request is judged against follow it, and standard
// error says so. Nothing is asked of the window manager and nothing is recorded in the scripts:
// the player asked for nothing. Game thread, as SwitchScreenMode.
void FollowTheScreen(const ScreenShown& shown);

// The display size the next request is judged against follows a display that changed size while
// the game is in a window. Game thread.
void FollowTheDisplaySize(std::int32_t width, std::int32_t height);
