// The X server's key events in any order, as SDL queues them for the window: a press answers
// whether its key was down already, following what came before, and nothing else is read.

#include "host/window/HeldKeys.h"

#include <SDL_syswm.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Each event takes 4 bytes: its kind, a key code, a time and whether another program made it up.
constexpr std::size_t kEventBytes = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Host::HeldKeys held;
    // What the answers must be, kept apart: the keys down by the server's own presses, releases
    // and keymaps.
    std::bitset<256> down;
    for (std::size_t at = 0; at + kEventBytes <= size; at += kEventBytes) {
        const unsigned code = data[at + 1];
        const Time time = data[at + 2];
        const bool madeUp = (data[at + 3] & 1) != 0;
        SDL_SysWMmsg message{};
        message.subsystem = SDL_SYSWM_X11;
        XEvent& x = message.msg.x11.event;
        SDL_Event event{};
        event.type = SDL_SYSWMEVENT;
        event.syswm.msg = &message;
        switch (data[at] % 4) {
        case 0: {  // a press and SDL's key-down for it; time 0 never marks a repeat
            x.type = KeyPress;
            x.xkey.keycode = code;
            x.xkey.time = time | 0x100;
            x.xkey.send_event = madeUp ? True : False;
            held.Follow(event);
            SDL_Event keyDown{};
            keyDown.type = SDL_KEYDOWN;
            if (held.Follow(keyDown) != down[code])
                std::abort();
            if (!madeUp)
                down[code] = true;
            break;
        }
        case 1:  // a release at a time no press has
            x.type = KeyRelease;
            x.xkey.keycode = code;
            x.xkey.time = time;
            x.xkey.send_event = madeUp ? True : False;
            held.Follow(event);
            if (!madeUp)
                down[code] = false;
            break;
        case 2:  // the keyboard as the focus comes back
            x.type = KeymapNotify;
            for (std::size_t i = 0; i < 32; ++i)
                x.xkeymap.key_vector[i] = static_cast<char>(data[(at + i) % size]);
            held.Follow(event);
            for (unsigned key = 8; key < 256; ++key)
                down[key] = (static_cast<unsigned char>(x.xkeymap.key_vector[key / 8]) & (1u << (key % 8))) != 0;
            break;
        default: {  // an event of SDL's own, or a key-down with no server event behind it
            SDL_Event own{};
            own.type = (data[at + 3] & 2) != 0 ? SDL_KEYDOWN : SDL_KEYUP;
            own.key.repeat = data[at + 3] >> 2 & 1;
            if (held.Follow(own) != (own.type == SDL_KEYDOWN && own.key.repeat != 0))
                std::abort();
            break;
        }
        }
    }
    return 0;
}
