#include "host/window/CursorConfinement.h"

#include "host/window/Window.h"

#include <SDL.h>

#include <atomic>

namespace Host {
namespace {

SDL_Window* WindowOf(HWND window)
{
    return reinterpret_cast<SDL_Window*>(window);
}

// The desktop keeps one confinement for the whole session: the id of the window that holds it,
// 0 for none, so that a release reaches the window even after the focus has moved.
std::atomic<Uint32> gConfinedWindowId{0};

void ReleaseConfinement()
{
    const Uint32 id = gConfinedWindowId.exchange(0);
    if (SDL_Window* confined = id != 0 ? SDL_GetWindowFromID(id) : nullptr)
        SDL_SetWindowMouseRect(confined, nullptr);
}

}  // namespace

BOOL ClipCursor(const RECT* rect)
{
    ReleaseConfinement();
    if (rect == nullptr)
        return TRUE;
    SDL_Window* window = SDL_GetKeyboardFocus();
    if (window == nullptr)
        window = WindowOf(MainWindow());
    if (window == nullptr)
        return FALSE;
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    const SDL_Rect area{rect->left - left, rect->top - top, rect->right - rect->left, rect->bottom - rect->top};
    if (area.w <= 0 || area.h <= 0 || SDL_SetWindowMouseRect(window, &area) != 0)
        return FALSE;
    gConfinedWindowId = SDL_GetWindowID(window);
    return TRUE;
}

HWND GetForegroundWindow()
{
    return reinterpret_cast<HWND>(SDL_GetKeyboardFocus());
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    if (window == nullptr || rect == nullptr)
        return FALSE;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(WindowOf(window), &width, &height);
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    if (window == nullptr || point == nullptr)
        return FALSE;
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(WindowOf(window), &left, &top);
    point->x += left;
    point->y += top;
    return TRUE;
}

}  // namespace Host
