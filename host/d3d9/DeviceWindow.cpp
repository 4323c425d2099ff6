#include "host/d3d9/DeviceWindow.h"

#include <SDL2/SDL.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace Host {

namespace {

std::mutex testSettingsMutex;
std::optional<std::vector<DisplaySetting>> testSettings;

SDL_Window* AsSdl(HWND window) { return reinterpret_cast<SDL_Window*>(window); }

// The software rasteriser (llvmpipe) starts one thread per processor, and all of them wake to
// render each frame after its present, while the game thread waits for its next deadline: on
// a busy machine they delay its wake-up. Half the processors leave room for the game, loader
// and sound threads. Read when the GL library sets up its first display, so it must be set
// before the first OpenGL window; a value the user gave is kept.
void LimitRasteriserThreads()
{
    const unsigned processors = std::max(std::thread::hardware_concurrency(), 2u);
    setenv("LP_NUM_THREADS", std::to_string(processors / 2).c_str(), 0);
}

// The software rasteriser takes scratch memory for every frame it bins (among it a 33 KB copy
// of its state at each texture change) and frees it once the frame is rendered. With the C
// library's defaults the freed top of the heap goes back to the system every frame, and the
// next frame pays a page fault for each 4 KB again (about half its drawing time here). The
// process keeps up to 128 MB of freed heap, grows it 16 MB at a time and serves blocks of up
// to 32 MB from it rather than from mappings of their own.
void KeepRendererScratchMemory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
        mallopt(M_TOP_PAD, 16 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
    });
}

// A window the window manager iconified or unmapped while it was full screen comes back with the
// window: the game is never left without a window to show it or take its keys.
void ShowAgain(SDL_Window* window)
{
    const Uint32 flags = SDL_GetWindowFlags(window);
    if ((flags & SDL_WINDOW_HIDDEN) != 0) {
        SDL_ShowWindow(window);
    }
    if ((flags & SDL_WINDOW_MINIMIZED) != 0) {
        SDL_RestoreWindow(window);
    }
}

}  // namespace

void RequestDeviceWindowFormat()
{
    LimitRasteriserThreads();
    KeepRendererScratchMemory();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
}

void ResolveBackBufferSize(D3DPRESENT_PARAMETERS& parameters)
{
    if (parameters.BackBufferWidth != 0 && parameters.BackBufferHeight != 0) {
        return;
    }
    int width = 0;
    int height = 0;
    if (parameters.hDeviceWindow) {
        SDL_GetWindowSize(AsSdl(parameters.hDeviceWindow), &width, &height);
    }
    if (parameters.BackBufferWidth == 0) {
        parameters.BackBufferWidth = width > 0 ? static_cast<UINT>(width) : 1;
    }
    if (parameters.BackBufferHeight == 0) {
        parameters.BackBufferHeight = height > 0 ? static_cast<UINT>(height) : 1;
    }
}

void ApplyWindowMode(const D3DPRESENT_PARAMETERS& parameters)
{
    if (!parameters.hDeviceWindow) {
        return;
    }
    SDL_Window* sdlWindow = AsSdl(parameters.hDeviceWindow);
    const Uint32 current = SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (parameters.Windowed) {
        if (current != 0) {
            SDL_SetWindowFullscreen(sdlWindow, 0);
        }
        ShowAgain(sdlWindow);
        return;
    }
    SDL_DisplayMode wanted{};
    wanted.w = static_cast<int>(parameters.BackBufferWidth);
    wanted.h = static_cast<int>(parameters.BackBufferHeight);
    wanted.refresh_rate = static_cast<int>(parameters.FullScreen_RefreshRateInHz);
    SDL_DisplayMode closest{};
    const int display = std::max(SDL_GetWindowDisplayIndex(sdlWindow), 0);
    SDL_DisplayMode desktop{};
    const bool desktopsOwn = SDL_GetDesktopDisplayMode(display, &desktop) == 0 && desktop.w == wanted.w &&
                             desktop.h == wanted.h;
    // The desktop's own mode needs no mode change: the window covers the desktop as it is. An
    // exclusive window there would gain nothing and be iconified by SDL whenever the window
    // manager takes the keyboard from it for a moment, as metacity does while it makes the
    // window full screen.
    if (!desktopsOwn && SDL_GetClosestDisplayMode(display, &wanted, &closest) && closest.w == wanted.w &&
        closest.h == wanted.h && SDL_SetWindowDisplayMode(sdlWindow, &closest) == 0 &&
        SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN) == 0) {
        return;
    }
    if (current != SDL_WINDOW_FULLSCREEN_DESKTOP) {
        SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
}

std::vector<DisplaySetting> ListDisplaySettings(HWND window)
{
    {
        std::lock_guard lock(testSettingsMutex);
        if (testSettings) {
            return *testSettings;
        }
    }
    std::vector<DisplaySetting> settings;
    int display = window ? SDL_GetWindowDisplayIndex(AsSdl(window)) : 0;
    if (display < 0) {
        display = 0;
    }
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(display, i, &mode) == 0) {
            settings.push_back(DisplaySetting{static_cast<UINT>(mode.w), static_cast<UINT>(mode.h),
                                              static_cast<UINT>(mode.refresh_rate),
                                              static_cast<UINT>(SDL_BITSPERPIXEL(mode.format) == 24
                                                                    ? 32
                                                                    : SDL_BITSPERPIXEL(mode.format))});
        }
    }
    return settings;
}

void SetDisplaySettingsForTesting(std::optional<std::vector<DisplaySetting>> settings)
{
    std::lock_guard lock(testSettingsMutex);
    testSettings = std::move(settings);
}

}  // namespace Host
