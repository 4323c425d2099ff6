#pragma once

#include "host/ime/ImmApi.h"

#include <vector>

union SDL_Event;

namespace Host {

// Turns one SDL keyboard or text event for a window into the window messages that the Windows
// keyboard and input-method path would have produced (WM_KEYDOWN, WM_CHAR per code page 932
// byte, WM_IME_STARTCOMPOSITION / WM_IME_COMPOSITION / WM_IME_ENDCOMPOSITION), updating the
// window's input context so that ImmGetCompositionStringA reports the strings. With the input
// method closed, compositions are ignored and committed text arrives as characters. Text that
// SDL cut into several events arrives whole: a commit takes the rest of its pieces from the event
// queue, and composition pieces build up one composition.
std::vector<MSG> TranslateImeEvent(HWND window, const SDL_Event& event);

// Translates the event and passes every message through the message hooks; true when the hooks
// swallowed all of them (the event is then not handled any further). A composition arriving while
// the input method is closed opens it first (WM_IME_NOTIFY / IMN_SETOPENSTATUS through the hooks,
// which may close it again). The text of an SDL_TEXTEDITING_EXT event is freed here.
bool FilterEventThroughHooks(HWND window, SDL_Event& event);

}  // namespace Host
