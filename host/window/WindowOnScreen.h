#pragma once

// What the screen shows of a window now, as the window system has it. SDL reports the size it
// asked for as soon as it asks (a full-screen window has the display's size at once), whether or
// not a window manager carries the request out, and keeps the display's size it read at start;
// this asks the window system itself: where the client area is, the display it is on as the
// screen is now, whether a window manager runs and has taken the window over, and whether the
// window's state says full screen. A switch is confirmed against it, both ways, and the game's
// mode follows it when the desktop changes.

#include "host/win32/Win32Types.h"

#include <chrono>
#include <optional>

namespace Host {

struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct WindowOnScreen {
    ScreenRect client;
    ScreenRect display;
    bool shown = false;
    // Whether shown, the client's corner, the display and the states are the window system's;
    // other video drivers (the offscreen one of headless runs) do what SDL asks at once, and only
    // the client's size is known.
    bool placeKnown = false;
    bool managerRuns = false;
    // Whether the manager has taken the window over (or none runs): only then is what the window
    // looks like the manager's answer.
    bool managerActed = true;
    // Whether the window's state says full screen.
    bool markedFullScreen = false;
};

// Any thread: the look runs on the window's thread. Nothing without a window.
std::optional<WindowOnScreen> LookAtWindowOnScreen(HWND window);

// Full screen as a player sees it: the client area has the size, is on the screen and is the
// whole display, not merely as large (a framed window of the display's size reaches past its
// edge).
bool CoversTheDisplay(const WindowOnScreen& look, int width, int height);

// A window as a player sees it: the client area has the size and is on the screen, and the
// window's state no longer says full screen (the manager has taken it off; without a manager the
// program writes it).
bool IsAWindow(const WindowOnScreen& look, int width, int height);

// The manager has let the window go from full screen (the window's state no longer says so and
// it is on the screen), whatever size it has left it.
bool LetGoOfFullScreen(const WindowOnScreen& look);

// Wait until the window is full screen at the size, or a window of the size, or let go of full
// screen, at most for the limit; false when it did not become one. Any thread: each look runs on the window's thread,
// which goes on pumping its events in between.
bool WaitForFullScreen(HWND window, int width, int height, std::chrono::milliseconds limit);
bool WaitForWindow(HWND window, int width, int height, std::chrono::milliseconds limit);
bool WaitForLetGo(HWND window, std::chrono::milliseconds limit);

}  // namespace Host
