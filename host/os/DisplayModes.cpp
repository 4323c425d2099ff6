/*
 * Reads display modes through SDL on the window thread, picking the monitor from the window's
 * display index. The desktop mode can be replaced for tests through a mutex-guarded override,
 * checked before any SDL call. Otherwise its width and height are taken from the X server's
 * display under the window's client area.
 */
#include "host/os/DisplayModes.h"

#include "host/window/WindowThreadCall.h"
#include "host/window/X11Window.h"

#include <SDL.h>

#include <mutex>

namespace Host {

namespace {

// Guards gTestDesktop, which tests may set from any thread while DesktopDisplayMode reads it.
std::mutex gTestDesktopMutex;
std::optional<DisplayMode> gTestDesktop;

// A null window or a negative index (SDL's error result) both fall back to display 0.
int DisplayOf(HWND window)
{
    const int display = window != nullptr ? SDL_GetWindowDisplayIndex(reinterpret_cast<SDL_Window*>(window)) : -1;
    return display < 0 ? 0 : display;
}

// The bit depth comes from the pixel format; refresh_rate passes through as SDL gives it, so 0
// stays 0.
DisplayMode ModeOf(const SDL_DisplayMode& mode)
{
    return {static_cast<DWORD>(mode.w), static_cast<DWORD>(mode.h), static_cast<DWORD>(SDL_BITSPERPIXEL(mode.format)),
            static_cast<DWORD>(mode.refresh_rate)};
}

}  // namespace

std::vector<DisplayMode> EnumDisplayModes(HWND window)
{
    std::vector<DisplayMode> modes;
    RunOnWindowThread([&] {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return;
        const int display = DisplayOf(window);
        const int count = SDL_GetNumDisplayModes(display);
        for (int index = 0; index < count; ++index) {
            SDL_DisplayMode mode{};
            // A mode that cannot be read ends the list there, keeping the modes read before it.
            if (SDL_GetDisplayMode(display, index, &mode) != 0)
                break;
            modes.push_back(ModeOf(mode));
        }
    });
    return modes;
}

std::optional<DisplayMode> DesktopDisplayMode(HWND window)
{
    {
        std::lock_guard lock(gTestDesktopMutex);
        // The override is returned without touching SDL, so it works even without a video system.
        if (gTestDesktop)
            return gTestDesktop;
    }
    std::optional<DisplayMode> desktop;
    RunOnWindowThread([&] {
        SDL_DisplayMode mode{};
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDesktopDisplayMode(DisplayOf(window), &mode) == 0)
            desktop = ModeOf(mode);
        // The video layer keeps the size it read at start; the X server has the screen's size now,
        // also after a resize.
        const std::optional<X11Window> x = window != nullptr ? X11WindowOf(reinterpret_cast<SDL_Window*>(window))
                                                             : std::nullopt;
        // Without a window, an X window or a client area, the mode stays as SDL reported it.
        const std::optional<X11ClientArea> area = x ? ClientAreaOf(*x) : std::nullopt;
        if (desktop && area) {
            // The display is chosen by the client area's centre: an area at left 100, width 800 is
            // looked up at x = 500. Only width and height are replaced; depth and refresh rate
            // stay SDL's.
            if (const std::optional<X11Rect> display =
                    DisplayAt(*x, area->left + area->width / 2, area->top + area->height / 2)) {
                desktop->width = static_cast<DWORD>(display->width);
                desktop->height = static_cast<DWORD>(display->height);
            }
        }
    });
    return desktop;
}

void SetDesktopDisplayModeForTesting(std::optional<DisplayMode> mode)
{
    std::lock_guard lock(gTestDesktopMutex);
    gTestDesktop = mode;
}

}  // namespace Host
