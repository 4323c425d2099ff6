#pragma once

// The X server's keyboard in DirectInput key codes. The server says which keys its keyboard
// holds as a set of its own key codes (a KeymapNotify event: the whole keyboard, sent each time
// the window gets the keyboard); its keyboard description (XKB) names each key code by the key's
// place on the keyboard ("RGHT", "AC01"), whatever numbers the server gives its keys, and
// DirectInput's key codes stand for the same places.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

struct _XDisplay;
union SDL_Event;

namespace Host {

inline constexpr int kServerKeyCodes = 256;

// The DirectInput key code of each X key code; 0 for a key code with no key or with one not
// named here.
using KeyCodeDiks = std::array<std::uint8_t, kServerKeyCodes>;

// What the server's keyboard says of DirectInput's key codes: which of them some key of the
// keyboard stands for, and which of those are held.
struct ServerKeys {
    std::bitset<kServerKeyCodes> named;
    std::bitset<kServerKeyCodes> down;
};

// The DirectInput key code of the key an XKB key name stands for (up to 4 characters, not
// terminated); 0 for a name not known here.
std::uint8_t DikOfKeyName(const char* name);

// The display's key codes by the names its keyboard description gives them; all 0 when the
// server describes no keyboard. Asks the server: call it on the thread that reads the display.
KeyCodeDiks DiksOfServerKeyCodes(_XDisplay* display);

// What a keymap (a bit for each X key code, as KeymapNotify carries it) holds.
ServerKeys KeysOfKeymap(const KeyCodeDiks& diks, const char (&keyVector)[kServerKeyCodes / 8]);

// The keyboard of one display as its events say it, its description asked for once. Window thread
// only: the thread that reads the display's events (the X events SDL passes on must be asked for,
// SDL_SYSWMEVENT).
class ServerKeyboard {
public:
    // diks: the key codes' DirectInput codes when known already (tests); otherwise they are asked
    // for at the first event.
    explicit ServerKeyboard(std::optional<KeyCodeDiks> diks = std::nullopt) : diks_(diks) {}

    // What the server's own event says its keyboard holds: the whole keyboard (KeymapNotify) or
    // the one key pressed or let go. Nothing for other events, and for one another program made
    // up and sent to the window.
    std::optional<ServerKeys> Follow(const SDL_Event& event);

private:
    std::optional<KeyCodeDiks> diks_;
};

}  // namespace Host
