/*
 * Counts, cuts, checks and trims code page 932 text by whole characters, stepping with
 * NextCharacter so that no two-byte character is split and no trail byte is read as an ASCII sign.
 */
#include "zan/core/libzan/ShiftJisText.h"

#include "host/text/Cp932.h"

#include <cstring>

namespace Zan {

std::size_t NextCharacter(const std::string& text, std::size_t at)
{
    // Past the end it answers the size, so loops that step with it stop there.
    if (at >= text.size())
        return text.size();
    return at + Host::Cp932CharBytes(text.data() + at, text.size() - at);
}

std::size_t PreviousCharacter(const std::string& text, std::size_t at)
{
    if (at == 0)
        return 0;
    // Walk from the start: the only reliable way to find where a character begins.
    std::size_t position = 0;
    std::size_t previous = 0;
    // Ends at the start of the character that holds at-1: with one-byte characters at 0 to 3 and a
    // two-byte one at 4-5, at 6 gives 4.
    while (position < at) {
        previous = position;
        position = NextCharacter(text, position);
    }
    return previous;
}

std::string StrSplit(const std::string& text, int start, int count)
{
    if (count <= 0)
        return std::string();
    std::size_t begin = 0;
    // A negative start skips nothing; a start that reaches the end gives the empty text.
    for (int i = 0; i < start; ++i) {
        begin = NextCharacter(text, begin);
        if (begin >= text.size())
            return std::string();
    }
    std::size_t end = begin;
    for (int i = 0; i < count && end < text.size(); ++i)
        end = NextCharacter(text, end);
    return text.substr(begin, end - begin);
}

int StrLen(const std::string& text)
{
    int characters = 0;
    for (std::size_t at = 0; at < text.size(); at = NextCharacter(text, at))
        ++characters;
    return characters;
}

bool IsValidFileName(const std::string& name)
{
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t next = NextCharacter(name, at);
        // Only one-byte characters are checked, so a two-byte character passes even when its trail
        // byte equals a forbidden sign; an empty name passes.
        if (next - at == 1) {
            const auto c = static_cast<unsigned char>(name[at]);
            if (c < 0x20 || c > 0x7E || std::strchr("\\/:*?\"<>|", c) != nullptr)
                return false;
        }
        at = next;
    }
    return true;
}

std::string StrTrim(const std::string& text)
{
    auto blank = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    std::size_t begin = 0;
    while (begin < text.size() && blank(text[begin]))
        begin = NextCharacter(text, begin);
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t previous = PreviousCharacter(text, end);
        // Only one-byte blanks are trimmed from the end.
        if (end - previous != 1 || !blank(text[previous]))
            break;
        end = previous;
    }
    return text.substr(begin, end - begin);
}

}  // namespace Zan
