#pragma once

// The X window system's own view of a window, for what SDL does not say or says before the
// window manager has acted: where the client area really is, whether a window manager runs and
// whether it has taken the window over. Window thread only.

#include <SDL.h>
#include <SDL_syswm.h>

#include <optional>

namespace Host {

struct X11Window {
    Display* display = nullptr;
    ::Window window = 0;
    ::Window root = 0;
};

struct X11ClientArea {
    int left = 0;  // the client area's corner, on the root
    int top = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;  // mapped, with every ancestor mapped
};

// The window's X window; nothing under other video drivers (the offscreen one of headless runs).
std::optional<X11Window> X11WindowOf(SDL_Window* window);

// Whether a window manager runs on the window's screen: one client has taken the redirection of
// the root's children, as every manager does and nothing else does.
bool WindowManagerRuns(const X11Window& window);

// Whether a window manager has taken the window over (it has given the window its state), or
// none runs: only then is what the window looks like the manager's answer.
bool ManagerHasActed(const X11Window& window);

// Without a window manager, writes whether the window is full screen into the window's own
// state, where a manager that takes the window over later reads it (as it reads the state of a
// window asked to be shown full screen); with one running, the state is the manager's and this
// does nothing.
void KeepFullScreenStateForLaterManager(const X11Window& window, bool fullScreen);

// Gives the window a black background: whatever of it the program has not drawn yet (all of it,
// once a window manager has resized it) shows black at once, painted by the X server, rather than
// what the screen held there (the manager's old frame, the picture at its old place) until the
// program's next frame, which a switch or a loaded machine may hold up for a second or more.
void PaintUndrawnPartsBlack(const X11Window& window);

// The client area as the X server has it now.
std::optional<X11ClientArea> ClientAreaOf(const X11Window& window);

struct X11Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The display (monitor) that shows the point, as the screen is now: a resize through RandR is
// seen at once, where the video layer keeps the size it read at start. The whole screen when the
// server has no RandR outputs; the first display when none shows the point.
std::optional<X11Rect> DisplayAt(const X11Window& window, int x, int y);

// Whether the window's state (_NET_WM_STATE) says full screen.
bool StateSaysFullScreen(const X11Window& window);

}  // namespace Host
