/*
 * Gives the cursor in desktop coordinates from SDL's global mouse state, and turns desktop points
 * into window coordinates by subtracting the SDL window's position.
 */
#include "host/input/Cursor.h"

#include <SDL.h>

namespace Host {

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) {
        return 0;
    }
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    point->x = x;
    point->y = y;
    return 1;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    if (window == nullptr || point == nullptr) {
        return 0;
    }
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(reinterpret_cast<SDL_Window*>(window), &left, &top);
    point->x -= left;
    point->y -= top;
    return 1;
}

}  // namespace Host
