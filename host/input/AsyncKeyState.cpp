/*
 * Answers GetAsyncKeyState from SDL's polled mouse and keyboard state. A mouse-button code is
 * tested against its button mask; any other code is mapped to at most two scancodes and counts as
 * down if either is pressed. Codes that run in order (letters, digits, numeric-pad digits, F1 to
 * F12) are computed, the rest come from kKeys, and a code found in neither reads as up.
 */
#include "host/input/AsyncKeyState.h"

#include <SDL.h>

#include <utility>

namespace {

struct KeyEntry {
    int virtualKey;
    SDL_Scancode first;
    SDL_Scancode second;  // the other key of a pair (left and right shift), or unknown
};

constexpr SDL_Scancode kNone = SDL_SCANCODE_UNKNOWN;

// Virtual keys that are not letters, digits, numeric-pad digits or function keys.
constexpr KeyEntry kKeys[] = {
    {0x08, SDL_SCANCODE_BACKSPACE, kNone},   {0x09, SDL_SCANCODE_TAB, kNone},
    {0x0D, SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER},
    {0x10, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT}, {0x11, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL},
    {0x12, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT},     {0x13, SDL_SCANCODE_PAUSE, kNone},
    {0x14, SDL_SCANCODE_CAPSLOCK, kNone},    {0x1B, SDL_SCANCODE_ESCAPE, kNone},
    {0x20, SDL_SCANCODE_SPACE, kNone},       {0x21, SDL_SCANCODE_PAGEUP, kNone},
    {0x22, SDL_SCANCODE_PAGEDOWN, kNone},    {0x23, SDL_SCANCODE_END, kNone},
    {0x24, SDL_SCANCODE_HOME, kNone},        {0x25, SDL_SCANCODE_LEFT, kNone},
    {0x26, SDL_SCANCODE_UP, kNone},          {0x27, SDL_SCANCODE_RIGHT, kNone},
    {0x28, SDL_SCANCODE_DOWN, kNone},        {0x2C, SDL_SCANCODE_PRINTSCREEN, kNone},
    {0x2D, SDL_SCANCODE_INSERT, kNone},      {0x2E, SDL_SCANCODE_DELETE, kNone},
    {0x5B, SDL_SCANCODE_LGUI, kNone},        {0x5C, SDL_SCANCODE_RGUI, kNone},
    {0x5D, SDL_SCANCODE_APPLICATION, kNone}, {0x6A, SDL_SCANCODE_KP_MULTIPLY, kNone},
    {0x6B, SDL_SCANCODE_KP_PLUS, kNone},     {0x6D, SDL_SCANCODE_KP_MINUS, kNone},
    {0x6E, SDL_SCANCODE_KP_PERIOD, kNone},   {0x6F, SDL_SCANCODE_KP_DIVIDE, kNone},
    {0x90, SDL_SCANCODE_NUMLOCKCLEAR, kNone}, {0x91, SDL_SCANCODE_SCROLLLOCK, kNone},
    {0xA0, SDL_SCANCODE_LSHIFT, kNone},      {0xA1, SDL_SCANCODE_RSHIFT, kNone},
    {0xA2, SDL_SCANCODE_LCTRL, kNone},       {0xA3, SDL_SCANCODE_RCTRL, kNone},
    {0xA4, SDL_SCANCODE_LALT, kNone},        {0xA5, SDL_SCANCODE_RALT, kNone},
    {0xBA, SDL_SCANCODE_SEMICOLON, kNone},   {0xBB, SDL_SCANCODE_EQUALS, kNone},
    {0xBC, SDL_SCANCODE_COMMA, kNone},       {0xBD, SDL_SCANCODE_MINUS, kNone},
    {0xBE, SDL_SCANCODE_PERIOD, kNone},      {0xBF, SDL_SCANCODE_SLASH, kNone},
    {0xC0, SDL_SCANCODE_GRAVE, kNone},       {0xDB, SDL_SCANCODE_LEFTBRACKET, kNone},
    {0xDC, SDL_SCANCODE_BACKSLASH, kNone},   {0xDD, SDL_SCANCODE_RIGHTBRACKET, kNone},
    {0xDE, SDL_SCANCODE_APOSTROPHE, kNone},  {0xE2, SDL_SCANCODE_INTERNATIONAL1, kNone},
};

// Fills first and second, where second stays kNone except for paired rows, and returns false when
// the code has no key. Example: 'C' gives SDL_SCANCODE_A + 2, and 0x72 gives SDL_SCANCODE_F1 + 2,
// which is F3.
bool ScancodesFor(int virtualKey, SDL_Scancode& first, SDL_Scancode& second)
{
    second = kNone;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        first = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (virtualKey - 'A'));
    } else if (virtualKey >= '1' && virtualKey <= '9') {
        // '0' is handled on its own because SDL places the 0 scancode after 9, while the 0 code
        // comes before 1. The numeric pad below is split the same way.
        first = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (virtualKey - '1'));
    } else if (virtualKey == '0') {
        first = SDL_SCANCODE_0;
    } else if (virtualKey >= 0x61 && virtualKey <= 0x69) {
        first = static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + (virtualKey - 0x61));
    } else if (virtualKey == 0x60) {
        first = SDL_SCANCODE_KP_0;
    } else if (virtualKey >= 0x70 && virtualKey <= 0x7B) {
        first = static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (virtualKey - 0x70));
    } else {
        // Each virtual key appears once in the table, so the order of the search does not matter.
        // Rows 0x10 to 0x12 accept either of two scancodes; rows 0xA0 to 0xA5 accept one each.
        for (const KeyEntry& entry : kKeys) {
            if (entry.virtualKey == virtualKey) {
                first = entry.first;
                second = entry.second;
                return true;
            }
        }
        return false;
    }
    return true;
}

}  // namespace

std::int16_t GetAsyncKeyState(int virtualKey)
{
    // 0x8000 does not fit a signed 16-bit value. The cast keeps the bit pattern with only the top
    // bit set, which is a negative number.
    constexpr std::int16_t kDown = static_cast<std::int16_t>(0x8000);
    // Mouse buttons: left, right, middle, X1, X2.
    constexpr std::pair<int, Uint32> kButtons[] = {{0x01, SDL_BUTTON_LMASK}, {0x02, SDL_BUTTON_RMASK},
                                                   {0x04, SDL_BUTTON_MMASK}, {0x05, SDL_BUTTON_X1MASK},
                                                   {0x06, SDL_BUTTON_X2MASK}};
    // Mouse codes are checked before keys. 0x03 is neither a button here nor in the table, so it
    // reads 0.
    for (const auto& [code, mask] : kButtons)
        if (code == virtualKey)
            return (SDL_GetMouseState(nullptr, nullptr) & mask) != 0 ? kDown : 0;
    SDL_Scancode first = kNone;
    SDL_Scancode second = kNone;
    if (!ScancodesFor(virtualKey, first, second))
        return 0;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    // kNone marks an unused second scancode, and the count check keeps a scancode past the end of
    // SDL's array from being read.
    auto down = [keys, count](SDL_Scancode code) { return code != kNone && code < count && keys[code] != 0; };
    return down(first) || down(second) ? kDown : 0;
}
