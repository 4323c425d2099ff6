#include "core/files/PatternSyntax.h"

#include <cctype>
#include <cstddef>
#include <string>

namespace GX4 {
namespace {

bool IsHex(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Checks the escape whose backslash is at `at` and sets `length` to the bytes it takes.
const char* ForeignEscape(std::string_view p, std::size_t at, bool inClass, std::size_t& length)
{
    length = 2;
    if (at + 1 >= p.size())
        return nullptr;  // a lone trailing backslash: the compiler's own error
    const char e = p[at + 1];
    switch (e) {
    case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
    case 'f': case 'n': case 'r': case 't': case 'v':
        return nullptr;
    case 'b':
        return nullptr;  // a word boundary, or a backspace inside a class
    case 'B':
        return inClass ? "\\B inside a class" : nullptr;
    case 'c':
        if (at + 2 < p.size() && std::isalpha(static_cast<unsigned char>(p[at + 2]))) {
            length = 3;
            return nullptr;
        }
        return "\\c without a control letter";
    case 'x':
        if (IsHex(p, at + 2, 2)) {
            length = 4;
            return nullptr;
        }
        return "\\x without two hex digits (\\x{...} is not ECMAScript)";
    case 'u':
        // Names are bytes: only the code points of one byte have a meaning here.
        if (IsHex(p, at + 2, 4) && p[at + 2] == '0' && p[at + 3] == '0') {
            length = 6;
            return nullptr;
        }
        return "\\u without four hex digits of a byte's value";
    case '0':
        return at + 2 < p.size() && IsDigit(p[at + 2]) ? "an octal escape" : nullptr;
    // Escapes of these punctuation marks are anchors in the library's grammar, literals in ECMAScript.
    case '<': case '>': case '`': case '\'':
        return "an escape the compiler would read as an anchor (\\< \\> \\` \\')";
    default:
        break;
    }
    if (IsDigit(e)) {
        if (inClass)
            return "a back-reference inside a class";
        while (at + length < p.size() && IsDigit(p[at + length]))
            ++length;
        return nullptr;
    }
    if (std::isalpha(static_cast<unsigned char>(e)))
        return "an escape ECMAScript does not have (such as \\A, \\z, \\Q, \\K, \\p or \\g)";
    return nullptr;  // an escaped punctuation mark stands for itself
}

// ForeignEscape, and the escape appended to `out` in the library's grammar.
const char* TranslateEscape(std::string_view p, std::size_t at, bool inClass, std::size_t& length, std::string& out)
{
    if (const char* why = ForeignEscape(p, at, inClass, length))
        return why;
    const char e = at + 1 < p.size() ? p[at + 1] : '\0';
    if (e == 'v') {
        out += "\\x0B";  // the library reads \v as any vertical space, line feed and form feed too
    } else if (e == 'u') {
        out += "\\x";  // the library reads \u as an upper-case letter
        out += p.substr(at + 4, 2);
    } else {
        out += p.substr(at, length);
    }
    return nullptr;
}

// Checks the class whose '[' is at `at`, sets `length` to the bytes it takes and appends it to
// `out` in the library's grammar.
const char* TranslateClass(std::string_view p, std::size_t at, std::size_t& length, std::string& out)
{
    std::size_t i = at + 1;
    const bool negated = i < p.size() && p[i] == '^';
    if (negated)
        ++i;
    // ECMAScript closes the class at a leading ']' (an empty class matches nothing, its negation
    // any character); the library would take the ']' as a member.
    if (i < p.size() && p[i] == ']') {
        out += negated ? "[\\s\\S]" : "(?:(?!))";
        length = i + 1 - at;
        return nullptr;
    }
    out += negated ? "[^" : "[";
    while (i < p.size() && p[i] != ']') {
        if (p[i] == '\\') {
            std::size_t escape = 0;
            if (const char* why = TranslateEscape(p, i, true, escape, out))
                return why;
            i += escape;
        } else if (p[i] == '[' && i + 1 < p.size() && (p[i + 1] == ':' || p[i + 1] == '.' || p[i + 1] == '=')) {
            // [:name:], [.name.] and [=name=]: named classes the standard's ECMAScript grammar keeps.
            const char mark = p[i + 1];
            const std::size_t close = p.find(std::string{mark, ']'}, i + 2);
            if (close == std::string_view::npos) {
                out += p.substr(i);
                length = p.size() - at;
                return nullptr;  // the compiler reports the open class
            }
            out += p.substr(i, close + 2 - i);
            i = close + 2;
        } else {
            out += p[i];
            ++i;
        }
    }
    if (i < p.size())
        out += ']';
    length = i < p.size() ? i + 1 - at : p.size() - at;
    return nullptr;
}

// A brace quantifier {n}, {n,} or {n,m} at `at`: its length, or 0 when the brace is not one.
std::size_t BraceQuantifier(std::string_view p, std::size_t at)
{
    std::size_t i = at + 1;
    const std::size_t firstDigit = i;
    while (i < p.size() && IsDigit(p[i]))
        ++i;
    if (i == firstDigit)
        return 0;
    if (i < p.size() && p[i] == ',') {
        ++i;
        while (i < p.size() && IsDigit(p[i]))
            ++i;
    }
    return i < p.size() && p[i] == '}' ? i + 1 - at : 0;
}

}  // namespace

const char* TranslatePattern(std::string_view p, std::string& out)
{
    out.clear();
    out.reserve(p.size());
    bool canRepeat = false;  // the item before is one a quantifier may follow
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        std::size_t length = 1;
        bool quantifier = false;
        switch (c) {
        case '\\': {
            if (const char* why = TranslateEscape(p, i, false, length, out))
                return why;
            const char e = i + 1 < p.size() ? p[i + 1] : '\0';
            canRepeat = e != 'b' && e != 'B';
            break;
        }
        case '[':
            if (const char* why = TranslateClass(p, i, length, out))
                return why;
            canRepeat = true;
            break;
        case '.':
            // ECMAScript's '.' stops only at line feed and carriage return; the library's stops
            // at a form feed too.
            out += "[^\\n\\r]";
            canRepeat = true;
            break;
        case '(':
            if (i + 1 < p.size() && p[i + 1] == '?') {
                const char kind = i + 2 < p.size() ? p[i + 2] : '\0';
                if (kind != ':' && kind != '=' && kind != '!')
                    return "a group other than (?:...), (?=...) and (?!...) (comments, options, look-behind, "
                           "atomic, named, conditional and recursive groups are not ECMAScript)";
                length = 3;
            }
            canRepeat = false;
            break;
        case ')':
            canRepeat = true;
            break;
        case '|':
        case '^':
        case '$':
            canRepeat = false;
            break;
        case '*':
        case '+':
        case '?':
            quantifier = true;
            break;
        case '{':
            if (i + 1 < p.size() && p[i + 1] == ',')
                return "a repeat count without a minimum ({,n} is not ECMAScript)";
            length = BraceQuantifier(p, i);
            quantifier = length != 0;
            if (!quantifier) {
                length = 1;
                canRepeat = true;
            }
            break;
        default:
            canRepeat = true;
            break;
        }
        if (quantifier) {
            if (!canRepeat)
                return "a quantifier with nothing to repeat (possessive quantifiers such as a++ are not ECMAScript)";
            if (i + length < p.size() && p[i + length] == '?')
                ++length;  // lazy
            canRepeat = false;
        }
        if (c != '\\' && c != '[' && c != '.')
            out += p.substr(i, length);
        i += length;
    }
    return nullptr;
}

}  // namespace GX4
