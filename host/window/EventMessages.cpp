/*
 * Turns SDL events into Win32-style window messages: EventToMessage fills a MSG for the close
 * request, key presses and mouse motion. It leans on VirtualKeyOf for the key code in wParam, and
 * returns false for every other event.
 */
#include "host/window/EventMessages.h"

#include "host/window/Messages.h"

#include <SDL.h>

namespace Host {

WPARAM VirtualKeyOf(int sdlKey)
{
    // Windows uses the upper-case ASCII letter as the virtual-key code of a letter key, so SDLK_c
    // gives 'A' + 2 = 'C'.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return static_cast<WPARAM>('A' + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
        return static_cast<WPARAM>('0' + (sdlKey - SDLK_0));
    // The function keys are mapped by their offset from F1: SDLK_F5 gives VK_F1 + 4 = 0x74.
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
        return VK_F1 + static_cast<WPARAM>(sdlKey - SDLK_F1);
    switch (sdlKey) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    default:
        return 0;
    }
}

bool EventToMessage(const SDL_Event& event, HWND window, MSG& message)
{
    // Resets every field first, so a close message carries zero parameters and nothing from the
    // caller's earlier message survives.
    message = MSG{window, WM_NULL, 0, 0};
    switch (event.type) {
    case SDL_QUIT:
        message.message = WM_CLOSE;
        return true;
    case SDL_WINDOWEVENT:
        // Other window events, such as resize or focus, have no message here.
        if (event.window.event != SDL_WINDOWEVENT_CLOSE)
            return false;
        message.message = WM_CLOSE;
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        const SDL_Keycode key = event.key.keysym.sym;
        // Windows reports keys typed with Alt held, Alt itself and F10 as system keys.
        const bool system = (event.key.keysym.mod & KMOD_ALT) != 0 || key == SDLK_LALT ||
                            key == SDLK_RALT || key == SDLK_F10;
        if (system)
            message.message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
        else
            message.message = down ? WM_KEYDOWN : WM_KEYUP;
        message.wParam = VirtualKeyOf(key);
        // Bit 30 marks a key that was already down; SDL's repeat flag is the only source here.
        message.lParam = static_cast<LPARAM>(event.key.repeat ? 0x40000000 : 0);
        return true;
    }
    case SDL_MOUSEMOTION:
        message.message = WM_MOUSEMOVE;
        // x goes into the low 16 bits and y into the high 16 bits: (10, 20) gives 0x0014000A.
        // Negative coordinates keep their low 16 bits.
        message.lParam = static_cast<LPARAM>((event.motion.x & 0xFFFF) |
                                             ((event.motion.y & 0xFFFF) << 16));
        return true;
    default:
        return false;
    }
}

}  // namespace Host
