#include "tools/modelfiles/MaterialFileWriter.h"

#include "tools/bytewriter/ByteWriter.h"

#include <cmath>

namespace Fixture {

std::vector<std::uint8_t> WriteMaterialFile(const MaterialFileSpec& spec)
{
    ByteWriter out;
    out.U32(spec.version).U32(0xAAAAAAAAu).U32(0xBBBBBBBBu);
    if (spec.version >= 12) {
        const std::size_t count = spec.version >= 15 ? 5 : 4;
        for (std::size_t i = 0; i < count; ++i)
            out.String(spec.names[i]);
    } else {
        out.String(spec.names[1]);
    }
    if (spec.version >= 14) {
        out.Floats(spec.colors.data(), spec.colors.size());
    } else if (spec.version == 13) {
        for (const float c : spec.colors)
            out.U8(static_cast<std::uint8_t>(std::lround(c * 255.0f)));
    }
    if (spec.version >= 16) {
        for (const auto v : spec.values)
            out.U32(v);
    }
    if (spec.version >= 17)
        out.U32(spec.lastValue);
    return out.Bytes();
}

}  // namespace Fixture
