/*
 * Follows the keyboard through the X server's own events so that a key-down can be told apart from
 * a repeat of a held key. FollowServer updates the held bits and release times and leaves its
 * verdict in pressWasDown_. Follow takes that verdict for the SDL key-down that comes right after.
 * Each window's HeldKeys hangs off its SDL window data: it is made on demand by HeldKeysOf and
 * freed by ForgetHeldKeys.
 */
#include "host/window/HeldKeys.h"

#include <SDL_syswm.h>

namespace Host {
namespace {

// The key under which HeldKeysOf and ForgetHeldKeys store and find the object in the window's
// data.
constexpr char kDataName[] = "vireo.heldKeys";
// The keymap's first byte stands for key codes 0 to 7, which no key has.
constexpr int kFirstKeyCode = 8;

}  // namespace

void HeldKeys::ReadServerEvents()
{
    // SDL drops SDL_SYSWMEVENT unless it is enabled; without it only SDL's repeat flag is left.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool HeldKeys::Follow(const SDL_Event& event)
{
    if (event.type == SDL_SYSWMEVENT) {
        if (event.syswm.msg != nullptr && event.syswm.msg->subsystem == SDL_SYSWM_X11)
            FollowServer(event.syswm.msg->msg.x11.event);
        // A raw X event is never itself a key-down.
        return false;
    }
    if (event.type != SDL_KEYDOWN)
        return false;
    // The verdict is used once and cleared, so a later key-down that SDL made up itself falls back
    // to its repeat flag.
    const std::optional<bool> wasDown = pressWasDown_;
    pressWasDown_.reset();
    return wasDown.value_or(event.key.repeat != 0);
}

void HeldKeys::FollowServer(const _XEvent& event)
{
    // Cleared for every X event, so a verdict can reach only the key-down that comes right after
    // its own press.
    pressWasDown_.reset();
    switch (event.type) {
    case KeyPress: {
        // The modulo keeps the index within the 256 entries.
        const unsigned code = event.xkey.keycode % kKeyCodes;
        // A release and a press with the same non-zero time count as a repeat; a time of 0 never
        // matches.
        const bool repeated = event.xkey.time != 0 && releasedAt_[code] == event.xkey.time;
        pressWasDown_ = down_[code] || repeated;
        // A press sent by another program still gets a verdict but marks no key as down.
        if (event.xkey.send_event == False)
            down_[code] = true;
        break;
    }
    case KeyRelease: {
        if (event.xkey.send_event != False)
            break;
        const unsigned code = event.xkey.keycode % kKeyCodes;
        down_[code] = false;
        releasedAt_[code] = event.xkey.time;
        break;
    }
    case KeymapNotify:
        // The keyboard as it was when the focus came back, in the order of the other events.
        for (int code = kFirstKeyCode; code < kKeyCodes; ++code)
            down_[code] = (static_cast<unsigned char>(event.xkeymap.key_vector[code / 8]) & (1u << (code % 8))) != 0;
        break;
    default:
        break;
    }
}

HeldKeys* HeldKeysOf(SDL_Window* window)
{
    if (window == nullptr)
        return nullptr;
    if (auto* held = static_cast<HeldKeys*>(SDL_GetWindowData(window, kDataName)))
        return held;
    auto* held = new HeldKeys();
    SDL_SetWindowData(window, kDataName, held);
    return held;
}

void ForgetHeldKeys(SDL_Window* window)
{
    if (window == nullptr)
        return;
    // SDL_SetWindowData returns the pointer it replaces, so this frees the object; without one it
    // deletes null, which does nothing.
    delete static_cast<HeldKeys*>(SDL_SetWindowData(window, kDataName, nullptr));
}

}  // namespace Host
