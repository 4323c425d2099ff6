#pragma once

// Where a window's client area is on the desktop, to put a window back where the player had it
// after full screen or after a full-screen request that was not had.

#include "host/win32/Win32Types.h"

#include <optional>

namespace Host {

struct ClientPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ClientPlace&) const = default;
};

// The client area's top-left corner on the desktop and its size; nothing without a window. Any
// thread: the look runs on the window's thread.
std::optional<ClientPlace> GetClientPlace(HWND window);

// Gives the client area the size and puts it at the place. Any thread, as above.
void PutClientAt(HWND window, const ClientPlace& place);

// Gives the client area the size and leaves it where it is. Any thread, as above.
void ResizeClientInPlace(HWND window, int width, int height);

}  // namespace Host
