#include "host/win32/WildcardMatch.h"

#include "host/text/Cp932.h"

#include <cstring>
#include <string_view>

namespace Host {
namespace {

char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes of the character at `at`.
std::size_t CharAt(std::string_view text, std::size_t at)
{
    return Cp932CharBytes(text.data() + at, text.size() - at);
}

bool SameCharacter(std::string_view pattern, std::size_t p, std::size_t patternBytes, std::string_view name,
                   std::size_t n, std::size_t nameBytes)
{
    if (patternBytes != nameBytes)
        return false;
    if (patternBytes == 1)
        return FoldAscii(pattern[p]) == FoldAscii(name[n]);
    return pattern.compare(p, patternBytes, name, n, nameBytes) == 0;
}

// The two-pointer match: on a mismatch after a star, the star takes one more character of the
// name and matching goes on right after it. An earlier star never needs to be tried again, since
// the later one can take whatever the earlier one would have, so each step moves forward.
bool Match(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t afterStar = std::string_view::npos;  // pattern position after the last star
    std::size_t starTook = 0;                         // name position where that star's run ends
    while (n < name.size()) {
        const std::size_t nameBytes = CharAt(name, n);
        if (p < pattern.size()) {
            const std::size_t patternBytes = CharAt(pattern, p);
            if (patternBytes == 1 && pattern[p] == '*') {
                afterStar = ++p;
                starTook = n;
                continue;
            }
            if ((patternBytes == 1 && pattern[p] == '?') || SameCharacter(pattern, p, patternBytes, name, n, nameBytes)) {
                p += patternBytes;
                n += nameBytes;
                continue;
            }
        }
        if (afterStar == std::string_view::npos)
            return false;
        starTook += CharAt(name, starTook);
        p = afterStar;
        n = starTook;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(const char* pattern, const char* name)
{
    if (pattern == nullptr || name == nullptr)
        return false;
    const std::string_view p(pattern);
    const std::string_view n(name);
    if (Match(p, n))
        return true;
    // "x.*" also matches a name without a dot, as "x". ('.' is never the second byte of a character.)
    if (p.size() >= 2 && p.substr(p.size() - 2) == ".*" && n.find('.') == std::string_view::npos)
        return Match(p.substr(0, p.size() - 2), n);
    return false;
}

}  // namespace Host
