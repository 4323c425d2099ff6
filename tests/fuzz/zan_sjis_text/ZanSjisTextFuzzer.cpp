#include "zan/core/libzan/ShiftJisText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Exercise(const std::string& text, int start, int count)
{
    const int length = Zan::StrLen(text);
    if (length < 0 || static_cast<std::size_t>(length) > text.size())
        std::abort();
    const std::string part = Zan::StrSplit(text, start, count);
    if (part.size() > text.size())
        std::abort();
    (void)Zan::IsValidFileName(text);
    const std::string trimmed = Zan::StrTrim(text);
    if (trimmed.size() > text.size())
        std::abort();
}

}  // namespace

// The code page 932 string functions over any bytes: the first two bytes choose StrSplit's
// start and count; the text is tried as it is and with a lone lead byte after it. Each copy is
// exactly as long as its text, so any step past the end is an overread.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int start = static_cast<std::int8_t>(data[0]);
    const int count = static_cast<std::int8_t>(data[1]);
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    Exercise(text, start, count);
    text.push_back('\x82');
    Exercise(text, start, count);
    return 0;
}
