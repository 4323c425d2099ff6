#pragma once

// The Model emitter's record (pfx::res::Model): the Quad's header and placement, then one
// colour block and the alpha fields at the Particle's offsets, no texture layers, and the
// model's own fields: the texture scroll per step and the orientation of its instances. Read
// once per pass; fields past the record's size read as 0.

#include <cstdint>

#include "effect/runtime/data/EmitterAppearance.h"
#include "effect/runtime/fxsln/Image.h"

namespace pfx::res {

inline constexpr AppearanceOffsets kModelAppearance{604, 0, 608, 1, 652, 0, 0};

struct Model : EmitterHeader, Appearance {
    Model(const fxsln::Image& image, const fxsln::Image::Record& record);

    float textureScrollSpeed[2] = {};  // added to a primitive's texture offset every step
    std::int32_t orientationMode = 0;  // 0-4; other values write collapsed instances
    std::int32_t orientationSubMode = 0;
};

}  // namespace pfx::res
