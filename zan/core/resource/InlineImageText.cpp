/*
 * Converts between bytes and Base64 text for inline images, and reads a leading integer the way
 * atoi does. EncodeBase64 emits four characters per three bytes and pads the tail. DecodeBase64
 * pulls values one at a time through a cursor shared with a small lambda, so skipped characters
 * and an early "=" are handled in one place. LeadingInteger saturates, so overlong numbers clamp
 * to the int range.
 */
#include "zan/core/resource/InlineImageText.h"

#include <cctype>
#include <climits>

namespace Zan {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six-bit value of a character, -1 outside the alphabet (bytes of 128 and above included).
int ValueOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

std::string EncodeBase64(const std::uint8_t* bytes, std::size_t count)
{
    std::string text;
    // Four characters per started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8
    // characters.
    text.reserve((count + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        // Three bytes pack into 24 bits, high byte first; each 6-bit slice, from bit 18 down,
        // picks one character.
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    const std::size_t left = count - i;
    if (left > 0) {
        // One leftover byte gives two characters and "==", and two give three characters and one
        // "=". So 4 bytes encode to 8 characters ending in "==".
        const std::uint32_t group = (bytes[i] << 16) | (left == 2 ? bytes[i + 1] << 8 : 0);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::vector<std::uint8_t> DecodeBase64(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    // Room for three bytes per four characters plus one partial group.
    bytes.reserve(text.size() / 4 * 3 + 3);
    std::size_t at = 0;
    // The next value in the alphabet; -1 at the end, -2 at an "=" when padding ends the data.
    const auto next = [&](bool paddingEnds) {
        while (at < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[at++]);
            // An "=" stops the data only in the third or fourth place; in the first or second
            // place it is skipped like any other character outside the alphabet.
            if (paddingEnds && c == '=')
                return -2;
            const int value = ValueOf(c);
            if (value >= 0)
                return value;
        }
        return -1;
    };
    while (at < text.size()) {
        const int a = next(false);
        if (a < 0)
            break;
        const int b = next(false);
        if (b < 0)
            break;
        // The first byte needs both a and b: all six bits of a and the top two of b.
        bytes.push_back(static_cast<std::uint8_t>((a << 2) | (b >> 4)));
        const int c = next(true);
        // A group that ends after its third value, by padding or by the end of the text, yields
        // two bytes.
        if (c < 0)
            break;
        bytes.push_back(static_cast<std::uint8_t>(((b & 15) << 4) | (c >> 2)));
        const int d = next(true);
        if (d < 0)
            break;
        bytes.push_back(static_cast<std::uint8_t>(((c & 3) << 6) | d));
    }
    return bytes;
}

int LeadingInteger(std::string_view text)
{
    std::size_t at = 0;
    // White space is whatever isspace accepts, as atoi skips it.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long long value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Saturates instead of overflowing; the size checks that follow refuse such values.
        value = value * 10 + (text[at++] - '0');
        if (value > INT_MAX)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    // Negation turns the saturated INT_MAX + 1 into exactly INT_MIN, and the positive side clamps
    // to INT_MAX below.
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace Zan
