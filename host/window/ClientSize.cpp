#include "host/window/ClientSize.h"

#include "host/window/WindowThreadCall.h"

#include <SDL.h>
#include <SDL_syswm.h>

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
};

// On the window's thread: the X server's own geometry and map state of the window and the bounds
// of its display; other video drivers (the offscreen one of headless runs) do what SDL asks at
// once, so SDL's size is theirs.
Look LookAtWindow(SDL_Window* window)
{
    Look look;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        const int displayIndex = SDL_GetWindowDisplayIndex(window);
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(displayIndex < 0 ? 0 : displayIndex, &bounds) != 0)
            return look;
        look.display = Area{bounds.x, bounds.y, bounds.w, bounds.h};
        Display* x = info.info.x11.display;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, info.info.x11.window, &attributes) == 0)
            return look;
        // A manager's frame makes the window a child of its own: the place on the screen is the
        // client area's corner taken to the root.
        int left = 0;
        int top = 0;
        ::Window child = 0;
        if (XTranslateCoordinates(x, info.info.x11.window, attributes.root, 0, 0, &left, &top, &child) == 0)
            return look;
        look.client = Area{left, top, attributes.width, attributes.height};
        look.shown = attributes.map_state == IsViewable;
        look.placeKnown = true;
        return look;
    }
    SDL_GetWindowSize(window, &look.client.width, &look.client.height);
    return look;
}

// Full screen as a player sees it: the window is on the screen and its client area is the whole
// display, not merely as large (a framed window of the display's size reaches past its edge).
bool CoversDisplay(const Look& look, int width, int height)
{
    if (look.client.width != width || look.client.height != height)
        return false;
    return !look.placeKnown || (look.shown && look.client == look.display);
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
