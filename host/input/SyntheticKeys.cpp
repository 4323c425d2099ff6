/*
 * Turns a DirectInput key code back into an SDL scancode by scanning every scancode for the first
 * whose DirectInput code matches, and queues one key event for it, stamped with the current tick
 * count and the focused window.
 */
#include "host/input/SyntheticKeys.h"

#include "host/input/KeyCodes.h"

#include <SDL.h>

namespace Host {

bool PushSyntheticKey(std::uint8_t dik, bool down)
{
    // 0 is the code of no key, as the key code tables use it, so it is refused before any scan.
    if (dik == 0)
        return false;
    for (int scancode = SDL_SCANCODE_UNKNOWN + 1; scancode < SDL_NUM_SCANCODES; ++scancode) {
        if (ScancodeToDik(scancode) != dik)
            continue;
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.timestamp = SDL_GetTicks();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
        event.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
        if (SDL_Window* focus = SDL_GetKeyboardFocus())
            event.key.windowID = SDL_GetWindowID(focus);
        // SDL_PushEvent returns 1 only when queued; a filtered event (0) or an error (negative)
        // both give false.
        return SDL_PushEvent(&event) == 1;
    }
    return false;
}

}  // namespace Host
