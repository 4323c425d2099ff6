#include "host/window/ClientSize.h"

#include "host/window/WindowThreadCall.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <thread>

namespace Host {
namespace {

constexpr std::chrono::milliseconds kLookInterval{10};

struct Size {
    int width = 0;
    int height = 0;
};

// On the window's thread: the X server's own geometry of the window; other video drivers (the
// offscreen one of headless runs) do what SDL asks at once, so SDL's size is theirs.
Size LookAtClientSize(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0)
            return Size{attributes.width, attributes.height};
        return Size{};
    }
    Size size;
    SDL_GetWindowSize(window, &size.width, &size.height);
    return size;
}

}  // namespace

bool WaitForClientSize(HWND window, int width, int height, std::chrono::milliseconds limit)
{
    if (window == nullptr)
        return false;
    auto* sdlWindow = reinterpret_cast<SDL_Window*>(window);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Size size;
        RunOnWindowThread([&] { size = LookAtClientSize(sdlWindow); });
        if (size.width == width && size.height == height)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kLookInterval);
    }
}

}  // namespace Host
