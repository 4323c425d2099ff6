#pragma once

// The one place that says which bytes of code page 932 text belong together.
//
// Text is walked as the code page's own converter reads it: a lead byte (0x81-0x9F, 0xE0-0xFC)
// opens a two-byte character only when the byte after it is a trail byte (0x40-0x7E,
// 0x80-0xFC). Any other byte after a lead byte starts a character of its own, so text that is
// not Shift-JIS (UTF-8 names in a CSV file, say) never has a quote or a separator swallowed.
//
// Archive paths and the script line reader keep the older, wider rule (lead bytes up to 0xFF,
// the next byte taken whatever it is): path hashes stored in archives depend on it.

#include <cstddef>

namespace Host {

constexpr bool IsCp932LeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

constexpr bool IsCp932TrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// Bytes of the character that starts at text, with left bytes readable there: 2 for a lead
// byte followed by a trail byte, otherwise 1 (0 when nothing is left).
constexpr std::size_t Cp932CharBytes(const char* text, std::size_t left)
{
    if (left == 0)
        return 0;
    if (left >= 2 && IsCp932LeadByte(static_cast<unsigned char>(text[0])) &&
        IsCp932TrailByte(static_cast<unsigned char>(text[1])))
        return 2;
    return 1;
}

// The archive paths' rule: a lead byte here takes the next byte with it unconditionally.
constexpr bool IsArchivePathLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || c >= 0xE0;
}

// Bytes of the character that starts at text under the archive paths' rule: 2 for a lead byte
// with any byte after it, otherwise 1 (0 when nothing is left). Every reading of an archive path
// by its characters (normalising, finding its folder part, telling whether it ends in a
// separator) steps with this.
constexpr std::size_t ArchivePathCharBytes(const char* text, std::size_t left)
{
    if (left == 0)
        return 0;
    return left >= 2 && IsArchivePathLeadByte(static_cast<unsigned char>(text[0])) ? 2 : 1;
}

}  // namespace Host
