#pragma once

// The Quad emitter's record (pfx::res::Quad) as the primitive code reads it: the shared
// header and placement fields, the appearance block at the Quad's offsets (four corner
// colours), then corners and orientation. Read once per pass from the relocated image; fields
// past the record's size read as 0.

#include <cstdint>

#include "effect/runtime/data/EmitterAppearance.h"
#include "effect/runtime/fxsln/Image.h"

namespace pfx::res {

struct Quad : EmitterHeader, Appearance {
    Quad(const fxsln::Image& image, const fxsln::Image::Record& record);

    std::int32_t cornerMode = 0;
    math::Vector pivot;
    float halfWidth = 0.0f, halfHeight = 0.0f;
    VectorCurve sizeCurve;
    math::Vector cornerCentre[4], cornerSpread[4];
    std::int32_t orientationMode = 0;
    std::int32_t orientationSubMode = 0;
};

}  // namespace pfx::res
