#pragma once

// Steps over NUL-terminated code page 932 text as CharNextA and CharPrevA do, with the code
// page's own rule for which bytes pair up (host/text/Cp932.h). Neither ever steps past the
// terminator or before the start.

#include "host/text/Cp932.h"

namespace Zan {

inline const char* CharNextA(const char* at)
{
    if (*at == '\0')
        return at;
    // The terminator is no trail byte, so two bytes are readable whenever a pair is found.
    return at + Host::Cp932CharBytes(at, at[1] == '\0' ? 1 : 2);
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
