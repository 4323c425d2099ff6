/*
 * Reads how the window system shows the SDL window and tests that look for full screen at a size,
 * a window at a size, or full screen let go. LookAt fills a WindowOnScreen on the window's thread,
 * LookAtWindowOnScreen runs it there, and WaitUntil repeats that every 10 ms until a test holds or
 * time runs out. With placeKnown false each test judges by size alone.
 */
#include "host/window/WindowOnScreen.h"

#include "host/window/WindowThreadCall.h"
#include "host/window/X11Window.h"

#include <SDL.h>

#include <functional>
#include <thread>

namespace Host {
namespace {

// A limit of 1000 ms thus allows at most about a hundred looks.
constexpr std::chrono::milliseconds kLookInterval{10};

// On the window's thread.
WindowOnScreen LookAt(SDL_Window* window)
{
    WindowOnScreen look;
    if (const std::optional<X11Window> x = X11WindowOf(window)) {
        const std::optional<X11ClientArea> area = ClientAreaOf(*x);
        if (!area)
            return look;
        look.client = ScreenRect{area->left, area->top, area->width, area->height};
        // The display is the one under the client's centre: a 1920x1080 client at (1920, 0) is
        // looked up at (2880, 540).
        const std::optional<X11Rect> display =
            DisplayAt(*x, area->left + area->width / 2, area->top + area->height / 2);
        if (!display)
            return look;
        look.display = ScreenRect{display->left, display->top, display->width, display->height};
        look.shown = area->viewable;
        look.placeKnown = true;
        look.managerRuns = WindowManagerRuns(*x);
        // Before a manager takes a window over, a request to it goes straight through: a window
        // just shown may cover the display for a moment and then be framed at its own size.
        look.managerActed = ManagerHasActed(*x);
        look.markedFullScreen = StateSaysFullScreen(*x);
        return look;
    }
    // Other drivers: SDL's own size, counted as shown, with placeKnown left false.
    SDL_GetWindowSize(window, &look.client.width, &look.client.height);
    look.shown = true;
    return look;
}

bool WaitUntil(HWND window, std::chrono::milliseconds limit, const std::function<bool(const WindowOnScreen&)>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::optional<WindowOnScreen> look = LookAtWindowOnScreen(window);
        if (!look)
            return false;
        if (done(*look))
            return true;
        // Checked after the test, so even a zero limit takes one look, and a look that passes
        // counts however late.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kLookInterval);
    }
}

}  // namespace

std::optional<WindowOnScreen> LookAtWindowOnScreen(HWND window)
{
    if (window == nullptr)
        return std::nullopt;
    WindowOnScreen look;
    // RunOnWindowThread returns only after the lambda has run, so look is filled by then.
    RunOnWindowThread([&] { look = LookAt(reinterpret_cast<SDL_Window*>(window)); });
    return look;
}

bool CoversTheDisplay(const WindowOnScreen& look, int width, int height)
{
    if (look.client.width != width || look.client.height != height)
        return false;
    // Corner and size must both match: a framed 1920x1080 client at (0, 30) on a display at (0, 0)
    // fails.
    return !look.placeKnown || (look.managerActed && look.shown && look.client == look.display);
}

bool IsAWindow(const WindowOnScreen& look, int width, int height)
{
    return look.client.width == width && look.client.height == height && LetGoOfFullScreen(look);
}

bool LetGoOfFullScreen(const WindowOnScreen& look)
{
    return !look.placeKnown || (look.managerActed && look.shown && !look.markedFullScreen);
}

bool WaitForLetGo(HWND window, std::chrono::milliseconds limit)
{
    return WaitUntil(window, limit, [](const WindowOnScreen& look) { return LetGoOfFullScreen(look); });
}

bool WaitForFullScreen(HWND window, int width, int height, std::chrono::milliseconds limit)
{
    return WaitUntil(window, limit, [&](const WindowOnScreen& look) { return CoversTheDisplay(look, width, height); });
}

bool WaitForWindow(HWND window, int width, int height, std::chrono::milliseconds limit)
{
    return WaitUntil(window, limit, [&](const WindowOnScreen& look) { return IsAWindow(look, width, height); });
}

}  // namespace Host
