#pragma once

// Names for the cases of parameterised tests. Every INSTANTIATE_TEST_SUITE_P names its cases
// (its fourth argument): a case without a name is listed by its parameter, which for a struct is
// its bytes, pointers among them, so that ctest's list of tests would change from run to run.
// A name holds letters, digits and '_' only.

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace Testing {

// Letters, digits and '_' stay, '-' becomes "m" (minus), '.' and ' ' become '_', any other byte
// "x" and its two hex digits; an empty text is "empty".
inline std::string CaseName(std::string_view text)
{
    if (text.empty())
        return "empty";
    std::string name;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || c == '_') {
            name += c;
        } else if (c == '-') {
            name += 'm';
        } else if (c == '.' || c == ' ') {
            name += '_';
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "x%02X", byte);
            name += hex;
        }
    }
    return name;
}

// A number as the shortest text that shows it (1010.5, -20, 3), made a name.
template <class Number>
std::string CaseName(Number value)
    requires std::is_arithmetic_v<Number>
{
    std::ostringstream text;
    text << +value;
    return CaseName(text.str());
}

// A label followed by each part: CaseName("type", -1) is "type_m1".
template <class First, class... Rest>
std::string CaseName(std::string_view label, const First& first, const Rest&... rest)
{
    std::string name = CaseName(label) + "_" + CaseName(first);
    ((name += "_" + CaseName(rest)), ...);
    return name;
}

}  // namespace Testing
