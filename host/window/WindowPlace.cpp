#include "host/window/WindowPlace.h"

#include "host/window/WindowThreadCall.h"
#include "host/window/X11Window.h"

#include <SDL.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace Host {
namespace {

// How long a window manager may take to carry a move out; one that acts at all does so within a
// few frames.
constexpr std::chrono::milliseconds kMoveLimit{1000};
constexpr std::chrono::milliseconds kLookInterval{10};

SDL_Window* AsSdl(HWND window) { return reinterpret_cast<SDL_Window*>(window); }

// On the window's thread: a position asked for is the client area's own corner, wherever the
// manager's frame is (static gravity); the manager reads the hint before the move that follows.
void AskForClientCorner(const X11Window& x)
{
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return;
    long supplied = 0;
    XGetWMNormalHints(x.display, x.window, hints, &supplied);
    hints->flags |= PWinGravity;
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(x.display, x.window, hints);
    XFree(hints);
}

// On the window's thread: moves the client area's corner to (x, y).
void MoveClientCorner(SDL_Window* window, int left, int top)
{
    if (const std::optional<X11Window> x = X11WindowOf(window)) {
        AskForClientCorner(*x);
        XMoveWindow(x->display, x->window, left, top);
        XFlush(x->display);
        return;
    }
    SDL_SetWindowPosition(window, left, top);
}

// On the window's thread: the place as the window system has it.
std::optional<ClientPlace> LookAt(SDL_Window* window)
{
    if (const std::optional<X11Window> x = X11WindowOf(window)) {
        const std::optional<X11ClientArea> area = ClientAreaOf(*x);
        if (!area)
            return std::nullopt;
        return ClientPlace{area->left, area->top, area->width, area->height};
    }
    ClientPlace place;
    SDL_GetWindowPosition(window, &place.x, &place.y);
    SDL_GetWindowSize(window, &place.width, &place.height);
    return place;
}

}  // namespace

std::optional<ClientPlace> GetClientPlace(HWND window)
{
    if (window == nullptr)
        return std::nullopt;
    std::optional<ClientPlace> place;
    RunOnWindowThread([&] { place = LookAt(AsSdl(window)); });
    return place;
}

void PutClientAt(HWND window, const ClientPlace& place)
{
    if (window == nullptr || place.width <= 0 || place.height <= 0)
        return;
    RunOnWindowThread([&] {
        SDL_SetWindowSize(AsSdl(window), place.width, place.height);
        MoveClientCorner(AsSdl(window), place.x, place.y);
    });
    // The manager acts in its own time; between looks the window's thread goes on pumping.
    const auto deadline = std::chrono::steady_clock::now() + kMoveLimit;
    for (;;) {
        if (GetClientPlace(window) == place || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(kLookInterval);
    }
}

void ResizeClientInPlace(HWND window, int width, int height)
{
    if (window == nullptr || width <= 0 || height <= 0)
        return;
    RunOnWindowThread([&] { SDL_SetWindowSize(AsSdl(window), width, height); });
}

void PlaceOverDisplayWithoutManager(HWND window)
{
    if (window == nullptr)
        return;
    RunOnWindowThread([&] {
        SDL_Window* sdlWindow = AsSdl(window);
        const std::optional<X11Window> x = X11WindowOf(sdlWindow);
        if (!x || WindowManagerRuns(*x))
            return;
        KeepFullScreenStateForLaterManager(*x, true);
        SDL_Rect bounds{};
        const int display = SDL_GetWindowDisplayIndex(sdlWindow);
        const std::optional<X11ClientArea> area = ClientAreaOf(*x);
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0 || !area || area->width != bounds.w ||
            area->height != bounds.h)
            return;
        XMoveWindow(x->display, x->window, bounds.x, bounds.y);
        XSync(x->display, False);
    });
}

void MarkWindowedWithoutManager(HWND window)
{
    if (window == nullptr)
        return;
    RunOnWindowThread([&] {
        if (const std::optional<X11Window> x = X11WindowOf(AsSdl(window)))
            KeepFullScreenStateForLaterManager(*x, false);
    });
}

}  // namespace Host
