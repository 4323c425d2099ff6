#include "platform/graphics/image/DdsFile.h"

#include <cstdlib>

// Every level a parsed file describes lies inside the data.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GX4::ByteCursor in(data, size);
    GX4::DdsDescription description;
    if (GX4::ParseDds(in, description)) {
        for (const auto& level : description.levels) {
            if (level.offset > size || level.bytes > size - level.offset)
                std::abort();
        }
    }
    return 0;
}
