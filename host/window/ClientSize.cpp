#include "host/window/ClientSize.h"

#include "host/window/WindowThreadCall.h"
#include "host/window/X11Window.h"

#include <SDL.h>

#include <optional>
#include <thread>

namespace Host {
namespace {

constexpr std::chrono::milliseconds kLookInterval{10};

struct Area {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Area&) const = default;
};

struct Look {
    Area client;
    Area display;
    bool shown = false;
    bool placeKnown = false;  // whether shown, client's corner and display are the window system's
    bool managerActed = true;
};

// On the window's thread: the X server's own geometry and map state of the window, the bounds of
// its display and whether the window manager has taken the window over yet; other video drivers
// (the offscreen one of headless runs) do what SDL asks at once, so SDL's size is theirs.
Look LookAtWindow(SDL_Window* window)
{
    Look look;
    if (const std::optional<X11Window> x = X11WindowOf(window)) {
        const int displayIndex = SDL_GetWindowDisplayIndex(window);
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(displayIndex < 0 ? 0 : displayIndex, &bounds) != 0)
            return look;
        look.display = Area{bounds.x, bounds.y, bounds.w, bounds.h};
        const std::optional<X11ClientArea> area = ClientAreaOf(*x);
        if (!area)
            return look;
        look.client = Area{area->left, area->top, area->width, area->height};
        look.shown = area->viewable;
        look.placeKnown = true;
        // Before a manager takes a window over, a request to it goes straight through: a window
        // just shown may cover the display for a moment and then be framed at its own size.
        look.managerActed = ManagerHasActed(*x);
        return look;
    }
    SDL_GetWindowSize(window, &look.client.width, &look.client.height);
    return look;
}

// Full screen as a player sees it: the window manager has taken the window over, the window is
// on the screen and its client area is the whole display, not merely as large (a framed window
// of the display's size reaches past its edge).
bool CoversDisplay(const Look& look, int width, int height)
{
    if (look.client.width != width || look.client.height != height)
        return false;
    return !look.placeKnown || (look.managerActed && look.shown && look.client == look.display);
}

}  // namespace

bool WaitForClientSize(HWND window, int width, int height, std::chrono::milliseconds limit)
{
    if (window == nullptr)
        return false;
    auto* sdlWindow = reinterpret_cast<SDL_Window*>(window);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Look look;
        RunOnWindowThread([&] { look = LookAtWindow(sdlWindow); });
        if (CoversDisplay(look, width, height))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kLookInterval);
    }
}

}  // namespace Host
