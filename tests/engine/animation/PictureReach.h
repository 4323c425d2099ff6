#pragma once

// The three ways a 2D animation file reaches a packed picture: by name, cut from as a rectangle,
// or carried inside the file. Test thread only.

#include "tools/animfile/AnimationFileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace EngineTests {

enum class Reach { kByName, kCut, kCarried };

inline std::string ReachName(Reach reach)
{
    switch (reach) {
    case Reach::kByName:
        return "ByName";
    case Reach::kCut:
        return "CutAsARectangle";
    case Reach::kCarried:
        return "CarriedInTheFile";
    }
    return "";
}

// The texture record that reaches the packed picture `packed` (a whole file) named `name` as
// `reach` says; a cut takes a `width` x `height` rectangle, a carried picture holds the file's
// bytes after its 4-byte tag.
inline Fixture::Animation::Texture TextureReaching(Reach reach, const std::string& name,
                                                   const std::vector<std::uint8_t>& packed, int width, int height)
{
    constexpr std::uint8_t kCutKind = 4;
    constexpr std::uint8_t kCarriedKind = 1;
    Fixture::Animation::Texture texture = Fixture::Animation::NamedTexture(name);
    if (reach == Reach::kCut) {
        texture.kind = kCutKind;
        texture.width = width;
        texture.height = height;
    } else if (reach == Reach::kCarried) {
        texture.kind = kCarriedKind;
        texture.rawBody.assign(packed.begin() + 4, packed.end());
    }
    return texture;
}

}  // namespace EngineTests
