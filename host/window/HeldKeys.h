#pragma once

// Which keys were down before each key-down, as the X server itself saw it. SDL lets go of every
// key when its window loses the keyboard (a window manager takes it for a moment during a
// full-screen switch) and reports the server's next repeat of a key still held as a new press;
// how soon it lets go depends on when the program gets to read the events. The server's own
// events say it in their order, whatever the program's pace: a key press and release each, and
// the whole keyboard as it is each time the window gets the focus back. Events another program
// made up and sent to the window change nothing the keyboard holds. Without X events (other
// video drivers) SDL's repeat mark is all there is. Window thread only: one per window, kept
// with the window.

#include <SDL.h>

#include <array>
#include <bitset>
#include <optional>

union _XEvent;

namespace Host {

class HeldKeys {
public:
    // Asks SDL for the X events themselves, in the window's event queue; once, before events are
    // read.
    static void ReadServerEvents();

    // Follows the window's events in their order; true for a key-down of a key that was down
    // already (a repeat, or a key held while the window was without the keyboard).
    bool Follow(const SDL_Event& event);
    // The same, for one X event (what an SDL_SYSWMEVENT carries).
    void FollowServer(const _XEvent& event);

private:
    static constexpr int kKeyCodes = 256;

    std::bitset<kKeyCodes> down_;
    // Of each key's last release: a server that repeats without detectable repeats sends a
    // release and a press of one time for each repeat.
    std::array<unsigned long, kKeyCodes> releasedAt_{};  // X server times
    // What the server's press just before SDL's key-down said (SDL reports a press right after
    // the X event it came from); none when SDL made the key-down itself.
    std::optional<bool> pressWasDown_;
};

// The held keys of the window (made with it on first use, gone with it); null without a window.
HeldKeys* HeldKeysOf(SDL_Window* window);
// Drops the window's held keys, before the window goes.
void ForgetHeldKeys(SDL_Window* window);

}  // namespace Host
