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
    // keysDown: the keys down on the keyboard itself now.
    explicit HeldKeys(std::function<std::vector<SDL_Keycode>()> keysDown);

    // Follows the window's events in their order: the keyboard coming back takes note of the
    // keys down then, a key going up forgets it.
    void Follow(const SDL_Event& event);
    // Whether the key of a key-down event was down already: a repeat, or a key held since before
    // the window got the keyboard back.
    bool WasDown(const SDL_Event& event) const;

private:
    std::function<std::vector<SDL_Keycode>()> keysDown_;
    std::vector<SDL_Keycode> heldOver_;
};

// The held keys of the window (made with it on first use, gone with it); null without a window.
HeldKeys* HeldKeysOf(SDL_Window* window);
// Drops the window's held keys, before the window goes.
void ForgetHeldKeys(SDL_Window* window);

}  // namespace Host
