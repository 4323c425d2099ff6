#pragma once

// Steps over NUL-terminated code page 932 text as CharNextA and CharPrevA do: a lead byte
// (0x81-0x9F, 0xE0-0xFC) and the byte after it are one character unless that byte is the
// terminator. Neither ever steps past the terminator or before the start.

namespace Zan {

inline bool IsCp932LeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

inline const char* CharNextA(const char* at)
{
    if (*at == '\0')
        return at;
    if (IsCp932LeadByte(static_cast<unsigned char>(at[0])) && at[1] != '\0')
        return at + 2;
    return at + 1;
}

// The start of the character before current, walking from start (the only sure way).
inline const char* CharPrevA(const char* start, const char* current)
{
    const char* previous = start;
    for (const char* at = start; at < current;) {
        previous = at;
        const char* next = CharNextA(at);
        if (next == at)
            break;
        at = next;
    }
    return previous;
}

}  // namespace Zan
