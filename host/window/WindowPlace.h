#pragma once

// Where a window's client area is on the desktop, to put a window back where the player had it
// after full screen or after a full-screen request that was not had, and to place a window no
// manager looks after over the whole display.
//
// One unit throughout: the client area's top-left corner on the desktop as the window system
// has it (not the corner of a frame a window manager draws around it, whose size and presence
// change with the mode and with the manager's timing). A window manager is asked to take a
// position in that unit too (static window gravity), so that it places its frame around the
// client area wherever the frame is at that moment.

#include "host/win32/Win32Types.h"

#include <functional>
#include <optional>

namespace Host {

struct ClientPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ClientPlace&) const = default;
};

// The client area's top-left corner on the desktop and its size, as the window system has them
// now; nothing without a window. Any thread: the look runs on the window's thread.
std::optional<ClientPlace> GetClientPlace(HWND window);

// Gives the client area the size and puts its corner at the place, then waits (a bounded time)
// until the window manager has put it there. Any thread, as above.
void PutClientAt(HWND window, const ClientPlace& place, const std::function<void()>& moved = {});

// Gives the client area the size and leaves it where it is. Any thread, as above.
void ResizeClientInPlace(HWND window, int width, int height);

// When no window manager runs, puts a window whose client area has the display's size with its
// corner on the display's corner: nobody else would carry a full-screen request out. With a
// window manager, or a client area of another size, nothing is moved. Without a manager the
// window's own state says full screen either way, so that a manager that starts later and takes
// the window over makes it full screen rather than framing it. Any thread, as above.
void PlaceOverDisplayWithoutManager(HWND window);

// SDL learns a window's size from the window system's notices of a change; a full-screen window
// over a display that was resized gets no such notice when its size is what it had before, and SDL
// keeps the display's old size for it, at which frames are then shown. When SDL's size is not the
// window's, SDL is told the window's own size. Any thread, as above.
void TellSdlTheWindowSize(HWND window);

// When a window manager runs and the window's state still says full screen though the game is in a
// window (a manager that took over a window another left full screen), the manager is asked to
// take full screen off. Any thread, as above.
void AskToLeaveFullScreen(HWND window);

// The other way: when no window manager runs, the window's own state says it is not full screen,
// so that a manager that starts later frames it. Any thread, as above.
void MarkWindowedWithoutManager(HWND window);

}  // namespace Host
