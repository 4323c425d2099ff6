#include "core/files/FileNamePattern.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The bytes up to the first NUL are the pattern a script or a data file names, the rest the path
// it is matched against. Any pattern either compiles or is refused, and any match either answers
// or gives up, quickly (run with a short -timeout), with PatternError as the only error.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string pattern(input.substr(0, split));
    const std::string_view text = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    try {
        const GX4::FileNamePattern filter(pattern);
        filter.Matches(text);
        filter.Matches(pattern);
    } catch (const GX4::PatternError&) {
    }
    return 0;
}
