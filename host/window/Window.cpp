#include "host/window/Window.h"

#include "host/d3d9/DeviceWindow.h"
#include "host/d3d9/VideoSubsystem.h"
#include "host/glcheck/GlDriverHold.h"
#include "host/text/TextCodec.h"
#include "host/window/XErrors.h"
#include "host/window/HeldKeys.h"
#include "host/window/Messages.h"
#include "host/window/WindowThreadCall.h"
#include "host/window/X11Window.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

// The one registered class: the program makes a single window.
struct WindowClass {
    std::string name;
    WNDPROC proc = nullptr;
};

constexpr std::chrono::milliseconds kMapLookInterval{10};

std::mutex gClassMutex;
WindowClass gClass;
std::atomic<HWND> gMainWindow{nullptr};

SDL_Window* ToSdl(HWND window)
{
    return reinterpret_cast<SDL_Window*>(window);
}

std::string TitleUtf8(const char* title)
{
    if (title == nullptr)
        return {};
    return Host::Cp932ToUtf8(title);
}

}  // namespace

BOOL RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr)
        return 0;
    std::lock_guard lock(gClassMutex);
    gClass.name = windowClass->lpszClassName;
    gClass.proc = windowClass->lpfnWndProc;
    return 1;
}

HWND CreateWindowExA(const char* className, const char* title, int clientWidth, int clientHeight)
{
    {
        std::lock_guard lock(gClassMutex);
        if (className == nullptr || gClass.proc == nullptr || gClass.name != className)
            return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    // Before the window exists: the window manager may take its frame away at any time after.
    Host::KeepXErrorsFromEndingTheProgram();
    // The device layer creates its OpenGL context on this window: the depth and stencil
    // buffers are chosen with the window's visual, so they are asked for here.
    Host::RequestDeviceWindowFormat();
    SDL_Window* window = SDL_CreateWindow(TitleUtf8(title).c_str(), SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, clientWidth, clientHeight,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    if (const std::optional<Host::X11Window> x = Host::X11WindowOf(window))
        Host::PaintUndrawnPartsBlack(*x);
    // An OpenGL window has loaded the GL driver already, before any context is made.
    Host::GlDriverHold::KeepLoaded();
    // The game refuses the screen saver and monitor power-off.
    SDL_DisableScreenSaver();
    // Nor does its window hide itself when another window takes the keyboard in full screen: a
    // window manager may do that for a moment during the switch, and the game would be left
    // iconified with nothing to show it again.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Whether a key-down repeats a held key is read from the server's own events.
    Host::HeldKeys::ReadServerEvents();
    gMainWindow = reinterpret_cast<HWND>(window);
    return gMainWindow;
}

namespace {

// SDL waits for a new window's map without end, deaf to a request to quit, and a window manager
// that is held up (stopped, or still starting) may not map it for a long while. The window is
// mapped here instead and waited for with a look every few milliseconds for a posted close. The
// window system's events stay unread meanwhile: SDL reads the map once it counts the window as
// shown, as it would have. False when a close came first.
bool MapAndWait(SDL_Window* window)
{
    const std::optional<Host::X11Window> x = Host::X11WindowOf(window);
    if (!x)
        return true;
    XMapRaised(x->display, x->window);
    XFlush(x->display);
    for (;;) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x->display, x->window, &attributes) == 0 || attributes.map_state != IsUnmapped)
            return true;
        if (PostedMessageQueued(WM_CLOSE, WM_CLOSE))
            return false;
        std::this_thread::sleep_for(kMapLookInterval);
    }
}

}  // namespace

BOOL ShowWindow(HWND window, int)
{
    if (window == nullptr || !MapAndWait(ToSdl(window)))
        return 0;
    SDL_ShowWindow(ToSdl(window));
    return 1;
}

BOOL UpdateWindow(HWND window)
{
    return window != nullptr;
}

BOOL SetWindowTextA(HWND window, const char* title)
{
    if (window == nullptr)
        return 0;
    const std::string utf8 = TitleUtf8(title);
    Host::RunOnWindowThread([&] { SDL_SetWindowTitle(ToSdl(window), utf8.c_str()); });
    return 1;
}

BOOL DestroyWindow(HWND window)
{
    if (window == nullptr)
        return 0;
    SendMessageA(window, WM_DESTROY, 0, 0);
    Host::RunOnWindowThread([&] { SDL_HideWindow(ToSdl(window)); });
    return 1;
}

BOOL CloseWindow(HWND window)
{
    if (window == nullptr)
        return 0;
    Host::RunOnWindowThread([&] { SDL_MinimizeWindow(ToSdl(window)); });
    return 1;
}

HDC GetDC(HWND window)
{
    return reinterpret_cast<HDC>(window);
}

int GetDeviceCaps(HDC dc, int index)
{
    if (dc == nullptr || index != VREFRESH)
        return 0;
    const int display = SDL_GetWindowDisplayIndex(reinterpret_cast<SDL_Window*>(dc));
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

int ReleaseDC(HWND, HDC)
{
    return 1;
}

WNDPROC GetWindowProc(HWND window)
{
    if (window == nullptr)
        return nullptr;
    std::lock_guard lock(gClassMutex);
    return gClass.proc;
}

namespace Host {

HWND MainWindow()
{
    return gMainWindow;
}

void ReleaseWindow(HWND window)
{
    if (window == nullptr)
        return;
    HWND expected = window;
    gMainWindow.compare_exchange_strong(expected, nullptr);
    ForgetHeldKeys(ToSdl(window));
    SDL_DestroyWindow(ToSdl(window));
    QuitVideoSubsystem();
}

}  // namespace Host
