#pragma once

#include "host/ime/ImmApi.h"

union SDL_Event;

namespace Host {

// The window message an SDL event stands for, addressed to window: the close request becomes
// WM_CLOSE; keys pressed with Alt (and F10) WM_SYSKEYDOWN / WM_SYSKEYUP, other keys WM_KEYDOWN /
// WM_KEYUP, with Windows virtual-key codes; mouse motion WM_MOUSEMOVE. False for events that
// are no message of the window.
bool EventToMessage(const SDL_Event& event, HWND window, MSG& message);

// The Windows virtual-key code of an SDL key (0 when it has none).
WPARAM VirtualKeyOf(int sdlKey);

}  // namespace Host
