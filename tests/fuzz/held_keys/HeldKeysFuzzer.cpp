// The X server's key events in any order, as SDL queues them for the window: a press answers
// whether its key was down already, following what came before, and nothing else is read. The
// same events read as the keyboard the input devices hold say just what each one carries.

#include "host/input/ServerKeyboard.h"
#include "host/window/HeldKeys.h"

#include <SDL_syswm.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// Each event takes 4 bytes: its kind, a key code, a time and whether another program made it up.
constexpr std::size_t kEventBytes = 4;

// Every key code but the low ones names some DirectInput code, several of them the same one.
Host::KeyCodeDiks MadeUpNames()
{
    Host::KeyCodeDiks diks{};
    for (std::size_t code = 8; code < diks.size(); ++code)
        diks[code] = static_cast<std::uint8_t>(code % 200 + 1);
    return diks;
}

// What the input devices' keyboard reads of the event must be what it carries.
void CheckServerKeys(Host::ServerKeyboard& keyboard, const SDL_Event& event, const Host::KeyCodeDiks& diks)
{
    const std::optional<Host::ServerKeys> keys = keyboard.Follow(event);
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.xany.send_event != False) {
        if (keys)
            std::abort();
        return;
    }
    if (!keys || (keys->down & ~keys->named).any())
        std::abort();
    if (x.type == KeymapNotify) {
        for (std::size_t code = 0; code < diks.size(); ++code) {
            const bool down = (static_cast<unsigned char>(x.xkeymap.key_vector[code / 8]) & (1u << (code % 8))) != 0;
            if (diks[code] != 0 && (!keys->named[diks[code]] || (down && !keys->down[diks[code]])))
                std::abort();
        }
        return;
    }
    const std::uint8_t dik = diks[x.xkey.keycode % diks.size()];
    if (keys->named.count() != (dik != 0 ? 1u : 0u) || (dik != 0 && keys->down[dik] != (x.type == KeyPress)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Host::HeldKeys held;
    const Host::KeyCodeDiks names = MadeUpNames();
    Host::ServerKeyboard keyboard(names);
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
            CheckServerKeys(keyboard, event, names);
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
            CheckServerKeys(keyboard, event, names);
            if (!madeUp)
                down[code] = false;
            break;
        case 2:  // the keyboard as the focus comes back
            x.type = KeymapNotify;
            for (std::size_t i = 0; i < 32; ++i)
                x.xkeymap.key_vector[i] = static_cast<char>(data[(at + i) % size]);
            x.xkeymap.send_event = madeUp ? True : False;
            held.Follow(event);
            CheckServerKeys(keyboard, event, names);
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
