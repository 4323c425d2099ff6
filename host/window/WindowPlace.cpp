#include "host/window/WindowPlace.h"

#include "host/window/WindowOnScreen.h"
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
// Between two looks that must agree before the window counts as put somewhere by the manager.
constexpr std::chrono::milliseconds kAskAgainInterval{100};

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

// On the window's thread: asks for the client size only when the window, or SDL's idea of it (the
// size the frames are shown at), has another. A request for the size the window has is not
// nothing to every manager: metacity takes a request for the display's own size as a request for
// full screen, and makes a window just out of it full screen again.
void ResizeIfOtherSize(SDL_Window* window, int width, int height)
{
    int sdlWidth = 0;
    int sdlHeight = 0;
    SDL_GetWindowSize(window, &sdlWidth, &sdlHeight);
    if (const std::optional<X11Window> x = X11WindowOf(window)) {
        const std::optional<X11ClientArea> area = ClientAreaOf(*x);
        if (area && area->width == width && area->height == height && sdlWidth == width && sdlHeight == height)
            return;
    }
    SDL_SetWindowSize(window, width, height);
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

void PutClientAt(HWND window, const ClientPlace& place, const std::function<void()>& moved)
{
    if (window == nullptr || place.width <= 0 || place.height <= 0)
        return;
    std::optional<ScreenRect> last;
    if (const std::optional<WindowOnScreen> before = LookAtWindowOnScreen(window))
        last = before->client;
    RunOnWindowThread([&] {
        ResizeIfOtherSize(AsSdl(window), place.width, place.height);
        MoveClientCorner(AsSdl(window), place.x, place.y);
    });
    // The manager acts in its own time; between looks the window's thread goes on pumping. A
    // manager that took the window over while it was full screen may have put the window where it
    // keeps it, its frame's corner at the client's old corner, and take a request for that place
    // as no move at all: once the window has the size and stays somewhere else over two looks, the
    // move is asked for again, by way of a place a pixel off. One that lets a full-screen window go
    // after the request may give it back a size of its own (fluxbox, a few rows taller): once that
    // stays over two looks, the size is asked for again.
    const auto deadline = std::chrono::steady_clock::now() + kMoveLimit;
    for (;;) {
        const std::optional<WindowOnScreen> look = LookAtWindowOnScreen(window);
        if (!look)
            return;
        const ScreenRect& now = look->client;
        if (moved && last && !(*last == now))
            moved();
        const bool settled =
            last && *last == now && !(now == look->display) && look->managerRuns && look->managerActed;
        const bool sized = now.width == place.width && now.height == place.height;
        last = now;
        if (now == ScreenRect{place.x, place.y, place.width, place.height} ||
            std::chrono::steady_clock::now() >= deadline)
            return;
        if (settled && !sized && !look->markedFullScreen) {
            RunOnWindowThread([&] {
                ResizeIfOtherSize(AsSdl(window), place.width, place.height);
                MoveClientCorner(AsSdl(window), place.x, place.y);
            });
        } else if (settled && sized) {
            RunOnWindowThread([&] {
                MoveClientCorner(AsSdl(window), place.x + 1, place.y + 1);
                MoveClientCorner(AsSdl(window), place.x, place.y);
            });
        }
        std::this_thread::sleep_for(kAskAgainInterval);
    }
}

void ResizeClientInPlace(HWND window, int width, int height)
{
    if (window == nullptr || width <= 0 || height <= 0)
        return;
    RunOnWindowThread([&] { ResizeIfOtherSize(AsSdl(window), width, height); });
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
        const std::optional<X11ClientArea> area = ClientAreaOf(*x);
        const std::optional<X11Rect> display =
            area ? DisplayAt(*x, area->left + area->width / 2, area->top + area->height / 2) : std::nullopt;
        if (!display || area->width != display->width || area->height != display->height)
            return;
        XMoveWindow(x->display, x->window, display->left, display->top);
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

namespace Host {

void TellSdlTheWindowSize(HWND window)
{
    if (window == nullptr)
        return;
    RunOnWindowThread([&] {
        SDL_Window* sdlWindow = AsSdl(window);
        const std::optional<X11Window> x = X11WindowOf(sdlWindow);
        const std::optional<X11ClientArea> area = x ? ClientAreaOf(*x) : std::nullopt;
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(sdlWindow, &width, &height);
        if (!area || (area->width == width && area->height == height))
            return;
        // SDL takes a notice only of a size other than the last it read: one a pixel off, then the
        // window's own.
        for (const int extra : {1, 0}) {
            XEvent notice{};
            notice.xconfigure.type = ConfigureNotify;
            notice.xconfigure.display = x->display;
            notice.xconfigure.event = x->window;
            notice.xconfigure.window = x->window;
            notice.xconfigure.x = area->left;
            notice.xconfigure.y = area->top;
            notice.xconfigure.width = area->width + extra;
            notice.xconfigure.height = area->height;
            XSendEvent(x->display, x->window, False, StructureNotifyMask, &notice);
        }
        XSync(x->display, False);
        SDL_PumpEvents();
    });
}

void AskToLeaveFullScreen(HWND window)
{
    if (window == nullptr)
        return;
    RunOnWindowThread([&] {
        const std::optional<X11Window> x = X11WindowOf(AsSdl(window));
        if (!x || !WindowManagerRuns(*x))
            return;
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = x->window;
        request.xclient.message_type = XInternAtom(x->display, "_NET_WM_STATE", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = 0;  // remove
        request.xclient.data.l[1] = static_cast<long>(XInternAtom(x->display, "_NET_WM_STATE_FULLSCREEN", False));
        request.xclient.data.l[3] = 1;  // from an application
        XSendEvent(x->display, x->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XFlush(x->display);
    });
}

}  // namespace Host
