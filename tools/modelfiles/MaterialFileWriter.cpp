/*
 * Serializes a MaterialFileSpec into a version word, two fixed marker words, then names, colours,
 * values and a last word, each part written only from a certain version on, so older versions give
 * shorter files.
 */
#include "tools/modelfiles/MaterialFileWriter.h"

#include "tools/bytewriter/ByteWriter.h"

#include <cmath>

namespace Fixture {

std::vector<std::uint8_t> WriteMaterialFile(const MaterialFileSpec& recipe)
{
    ByteWriter out;
    out.U32(recipe.version).U32(0xAAAAAAAAu).U32(0xBBBBBBBBu);
    if (recipe.version >= 12) {
        const std::size_t count = recipe.version >= 15 ? 5 : 4;
        for (std::size_t i = 0; i < count; ++i)
            out.String(recipe.names[i]);
    } else {
        out.String(recipe.names[1]);
    }
    if (recipe.version >= 14) {
        out.Floats(recipe.colors.data(), recipe.colors.size());
    } else if (recipe.version == 13) {
        for (const float c : recipe.colors)
            out.U8(static_cast<std::uint8_t>(std::lround(c * 255.0f)));
    }
    if (recipe.version >= 16) {
        for (const auto v : recipe.values)
            out.U32(v);
    }
    if (recipe.version >= 17)
        out.U32(recipe.lastValue);
    return out.Bytes();
}

}  // namespace Fixture
