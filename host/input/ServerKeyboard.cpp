/*
 * Reads key state straight from the X server's core key events. SDL_SYSWMEVENT messages carrying
 * X11 KeyPress, KeyRelease or KeymapNotify become ServerKeys: the set of DirectInput key codes the
 * server's keyboard names, and which of them are down. The table from server key code to
 * DirectInput code is built once, on the first such event, from the XKB key names of the core
 * keyboard. Keys are therefore placed by their physical position rather than by the layout's
 * symbols. PhysicalInput applies the result under its lock.
 */
#include "host/input/ServerKeyboard.h"

#include "host/input/KeyCodes.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/XKBlib.h>

#include <cstring>
#include <utility>

namespace Host {
namespace {

// XKB key names are fixed-length fields that need not end in a null, so comparisons stop at this
// length.
constexpr std::size_t kNameLength = XkbKeyNameLength;

// The places on a keyboard by their XKB names: rows E (digits) to B (Z X C...), counted from
// the left, then the keys around them.
constexpr std::pair<const char*, SDL_Scancode> kNamedKeys[] = {
    {"ESC", SDL_SCANCODE_ESCAPE}, {"TLDE", SDL_SCANCODE_GRAVE}, {"HZTG", SDL_SCANCODE_GRAVE},
    {"AE01", SDL_SCANCODE_1}, {"AE02", SDL_SCANCODE_2}, {"AE03", SDL_SCANCODE_3}, {"AE04", SDL_SCANCODE_4},
    {"AE05", SDL_SCANCODE_5}, {"AE06", SDL_SCANCODE_6}, {"AE07", SDL_SCANCODE_7}, {"AE08", SDL_SCANCODE_8},
    {"AE09", SDL_SCANCODE_9}, {"AE10", SDL_SCANCODE_0}, {"AE11", SDL_SCANCODE_MINUS},
    {"AE12", SDL_SCANCODE_EQUALS}, {"AE13", SDL_SCANCODE_INTERNATIONAL3}, {"BKSP", SDL_SCANCODE_BACKSPACE},
    {"TAB", SDL_SCANCODE_TAB},
    {"AD01", SDL_SCANCODE_Q}, {"AD02", SDL_SCANCODE_W}, {"AD03", SDL_SCANCODE_E}, {"AD04", SDL_SCANCODE_R},
    {"AD05", SDL_SCANCODE_T}, {"AD06", SDL_SCANCODE_Y}, {"AD07", SDL_SCANCODE_U}, {"AD08", SDL_SCANCODE_I},
    {"AD09", SDL_SCANCODE_O}, {"AD10", SDL_SCANCODE_P}, {"AD11", SDL_SCANCODE_LEFTBRACKET},
    {"AD12", SDL_SCANCODE_RIGHTBRACKET}, {"BKSL", SDL_SCANCODE_BACKSLASH}, {"AC12", SDL_SCANCODE_BACKSLASH},
    {"RTRN", SDL_SCANCODE_RETURN}, {"CAPS", SDL_SCANCODE_CAPSLOCK},
    {"AC01", SDL_SCANCODE_A}, {"AC02", SDL_SCANCODE_S}, {"AC03", SDL_SCANCODE_D}, {"AC04", SDL_SCANCODE_F},
    {"AC05", SDL_SCANCODE_G}, {"AC06", SDL_SCANCODE_H}, {"AC07", SDL_SCANCODE_J}, {"AC08", SDL_SCANCODE_K},
    {"AC09", SDL_SCANCODE_L}, {"AC10", SDL_SCANCODE_SEMICOLON}, {"AC11", SDL_SCANCODE_APOSTROPHE},
    {"LFSH", SDL_SCANCODE_LSHIFT}, {"LSGT", SDL_SCANCODE_NONUSBACKSLASH},
    {"AB01", SDL_SCANCODE_Z}, {"AB02", SDL_SCANCODE_X}, {"AB03", SDL_SCANCODE_C}, {"AB04", SDL_SCANCODE_V},
    {"AB05", SDL_SCANCODE_B}, {"AB06", SDL_SCANCODE_N}, {"AB07", SDL_SCANCODE_M}, {"AB08", SDL_SCANCODE_COMMA},
    {"AB09", SDL_SCANCODE_PERIOD}, {"AB10", SDL_SCANCODE_SLASH}, {"AB11", SDL_SCANCODE_INTERNATIONAL1},
    {"RTSH", SDL_SCANCODE_RSHIFT},
    {"LCTL", SDL_SCANCODE_LCTRL}, {"LWIN", SDL_SCANCODE_LGUI}, {"LMTA", SDL_SCANCODE_LGUI},
    {"LALT", SDL_SCANCODE_LALT}, {"MUHE", SDL_SCANCODE_INTERNATIONAL5}, {"SPCE", SDL_SCANCODE_SPACE},
    {"HENK", SDL_SCANCODE_INTERNATIONAL4}, {"HKTG", SDL_SCANCODE_INTERNATIONAL2},
    {"KATA", SDL_SCANCODE_LANG3}, {"HIRA", SDL_SCANCODE_LANG4},
    {"RALT", SDL_SCANCODE_RALT}, {"RWIN", SDL_SCANCODE_RGUI}, {"RMTA", SDL_SCANCODE_RGUI},
    {"COMP", SDL_SCANCODE_APPLICATION}, {"MENU", SDL_SCANCODE_APPLICATION}, {"RCTL", SDL_SCANCODE_RCTRL},
    {"FK01", SDL_SCANCODE_F1}, {"FK02", SDL_SCANCODE_F2}, {"FK03", SDL_SCANCODE_F3}, {"FK04", SDL_SCANCODE_F4},
    {"FK05", SDL_SCANCODE_F5}, {"FK06", SDL_SCANCODE_F6}, {"FK07", SDL_SCANCODE_F7}, {"FK08", SDL_SCANCODE_F8},
    {"FK09", SDL_SCANCODE_F9}, {"FK10", SDL_SCANCODE_F10}, {"FK11", SDL_SCANCODE_F11}, {"FK12", SDL_SCANCODE_F12},
    {"FK13", SDL_SCANCODE_F13}, {"FK14", SDL_SCANCODE_F14}, {"FK15", SDL_SCANCODE_F15},
    {"PRSC", SDL_SCANCODE_PRINTSCREEN}, {"SCLK", SDL_SCANCODE_SCROLLLOCK}, {"PAUS", SDL_SCANCODE_PAUSE},
    {"INS", SDL_SCANCODE_INSERT}, {"HOME", SDL_SCANCODE_HOME}, {"PGUP", SDL_SCANCODE_PAGEUP},
    {"DELE", SDL_SCANCODE_DELETE}, {"END", SDL_SCANCODE_END}, {"PGDN", SDL_SCANCODE_PAGEDOWN},
    {"UP", SDL_SCANCODE_UP}, {"LEFT", SDL_SCANCODE_LEFT}, {"DOWN", SDL_SCANCODE_DOWN}, {"RGHT", SDL_SCANCODE_RIGHT},
    {"NMLK", SDL_SCANCODE_NUMLOCKCLEAR}, {"KPDV", SDL_SCANCODE_KP_DIVIDE}, {"KPMU", SDL_SCANCODE_KP_MULTIPLY},
    {"KPSU", SDL_SCANCODE_KP_MINUS}, {"KPAD", SDL_SCANCODE_KP_PLUS}, {"KPEN", SDL_SCANCODE_KP_ENTER},
    {"KPDL", SDL_SCANCODE_KP_PERIOD}, {"KPEQ", SDL_SCANCODE_KP_EQUALS}, {"JPCM", SDL_SCANCODE_INTERNATIONAL6},
    {"KP0", SDL_SCANCODE_KP_0}, {"KP1", SDL_SCANCODE_KP_1}, {"KP2", SDL_SCANCODE_KP_2}, {"KP3", SDL_SCANCODE_KP_3},
    {"KP4", SDL_SCANCODE_KP_4}, {"KP5", SDL_SCANCODE_KP_5}, {"KP6", SDL_SCANCODE_KP_6}, {"KP7", SDL_SCANCODE_KP_7},
    {"KP8", SDL_SCANCODE_KP_8}, {"KP9", SDL_SCANCODE_KP_9},
};

}  // namespace

// The first matching entry wins; aliases such as TLDE and HZTG give the same code, and names not
// in the table give 0.
std::uint8_t DikOfKeyName(const char* name)
{
    for (const auto& [known, scancode] : kNamedKeys) {
        if (std::strncmp(known, name, kNameLength) == 0)
            return ScancodeToDik(scancode);
    }
    return 0;
}

KeyCodeDiks DiksOfServerKeyCodes(_XDisplay* display)
{
    KeyCodeDiks diks{};
    // On failure an all-zero table is returned, and every server key event then names no key.
    XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (keyboard == nullptr)
        return diks;
    if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names != nullptr &&
        keyboard->names->keys != nullptr) {
        // Key codes past the table's size are skipped.
        for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && code < kServerKeyCodes; ++code)
            diks[static_cast<std::size_t>(code)] = DikOfKeyName(keyboard->names->keys[code].name);
    }
    // Freeing the whole description releases the names fetched above as well.
    XkbFreeKeyboard(keyboard, 0, True);
    return diks;
}

// The key vector holds one bit per key code: code 38 is bit 6 of byte 4. Every mapped key is
// named, so the reading also clears keys that are now up.
ServerKeys KeysOfKeymap(const KeyCodeDiks& diks, const char (&keyVector)[kServerKeyCodes / 8])
{
    ServerKeys keys;
    for (int code = 0; code < kServerKeyCodes; ++code) {
        const std::uint8_t dik = diks[static_cast<std::size_t>(code)];
        if (dik == 0)
            continue;
        keys.named.set(dik);
        // Two key codes of one place (a keyboard with two such keys): either one holds it.
        if ((static_cast<unsigned char>(keyVector[code / 8]) & (1u << (code % 8))) != 0)
            keys.down.set(dik);
    }
    return keys;
}

std::optional<ServerKeys> ServerKeyboard::Follow(const SDL_Event& event)
{
    // Only X11 window-system messages are followed; everything else yields no reading.
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    const bool keymap = x.type == KeymapNotify;
    // send_event is set on events another client sent with XSendEvent, so only the server's own
    // events count.
    if ((!keymap && x.type != KeyPress && x.type != KeyRelease) || x.xany.send_event != False)
        return std::nullopt;
    // The table is built once, on the first qualifying event, and kept for the object's lifetime.
    if (!diks_)
        diks_ = DiksOfServerKeyCodes(x.xany.display);
    if (keymap)
        return KeysOfKeymap(*diks_, x.xkeymap.key_vector);
    // A press or release names just its own key, so other keys keep their state.
    ServerKeys keys;
    const std::uint8_t dik = (*diks_)[x.xkey.keycode % kServerKeyCodes];
    if (dik != 0) {
        keys.named.set(dik);
        // Set on a press, cleared on a release.
        keys.down.set(dik, x.type == KeyPress);
    }
    return keys;
}

}  // namespace Host
