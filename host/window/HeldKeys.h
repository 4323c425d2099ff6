#pragma once

// Keys that are down when the window gets the keyboard back. SDL lets go of every key when its
// window loses the keyboard (a window manager takes it for a moment during a full-screen switch),
// while the X server goes on repeating a key still held; SDL then reports the next repeat as a
// new press. Such a key was down before, as a repeat is, until it really goes up. Window thread
// only: one per window, kept with the window.

#include <SDL.h>

#include <functional>
#include <vector>

namespace Host {

class HeldKeys {
public:
    // keysDown: the keys down on the keyboard itself now. pressWaiting: whether a key-down of the
    // key is still waiting in the event queue, with everything the window system sent so far.
    HeldKeys(std::function<std::vector<SDL_Keycode>()> keysDown, std::function<bool(SDL_Keycode)> pressWaiting);

    // Follows the window's events in their order; true for a key-down of a key that was down
    // already: a repeat, or the first key-down of a key held over. The keys SDL let go of when
    // the keyboard went (their key-ups come right before the focus loss) are held over when they
    // are still down as it comes back (or a repeat of theirs is still on the way), until that
    // first key-down, or until they are up with no repeat on the way. So is a key SDL reports up
    // while the keyboard still holds it with no new press of it on the way (SDL lets go of every
    // key, without a focus event, when the keyboard goes and comes back within a moment). A key
    // held over goes up without a key-up: SDL counts it as up already.
    bool Follow(const SDL_Event& event);

private:
    std::function<std::vector<SDL_Keycode>()> keysDown_;
    std::function<bool(SDL_Keycode)> pressWaiting_;
    std::vector<SDL_Keycode> lastUps_;   // key-ups since the last other event
    std::vector<SDL_Keycode> letGo_;     // let go of when the keyboard went
    std::vector<SDL_Keycode> heldOver_;  // still down when it came back
};

// The held keys of the window (made with it on first use, gone with it); null without a window.
HeldKeys* HeldKeysOf(SDL_Window* window);
// Drops the window's held keys, before the window goes.
void ForgetHeldKeys(SDL_Window* window);

}  // namespace Host
