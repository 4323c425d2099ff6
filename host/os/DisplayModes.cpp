#include "host/os/DisplayModes.h"

#include "host/window/WindowThreadCall.h"

#include <SDL.h>

namespace Host {

std::vector<DisplayMode> EnumDisplayModes(HWND window)
{
    std::vector<DisplayMode> modes;
    RunOnWindowThread([&] {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return;
        int display = window != nullptr ? SDL_GetWindowDisplayIndex(reinterpret_cast<SDL_Window*>(window)) : -1;
        if (display < 0)
            display = 0;
        const int count = SDL_GetNumDisplayModes(display);
        for (int index = 0; index < count; ++index) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(display, index, &mode) != 0)
                break;
            modes.push_back({static_cast<DWORD>(mode.w), static_cast<DWORD>(mode.h),
                             static_cast<DWORD>(SDL_BITSPERPIXEL(mode.format)), static_cast<DWORD>(mode.refresh_rate)});
        }
    });
    return modes;
}

}  // namespace Host
