#pragma once

// The SimpleParticle emitter's record (pfx::res::SimpleParticle) as the primitive code reads
// it: the header and placement fields of the Quad's layout (of the placement only the life,
// shape and translation apply), the point size, and one colour block with alpha at the kind's
// own appearance offsets (no texture layers). Read once per pass; fields past the record read
// as 0.

#include <cstdint>

#include "effect/runtime/data/Curve.h"
#include "effect/runtime/data/EmitterAppearance.h"
#include "effect/runtime/fxsln/Image.h"

namespace pfx::res {

struct SimpleParticle : EmitterHeader, Appearance {
    SimpleParticle(const fxsln::Image& image, const fxsln::Image::Record& record);

    std::int32_t pointSizeMode = 0;  // 0 constant, 1 velocity, 2 curve, 3 velocity curve
    float pointSize = 0.0f, pointSizeSpread = 0.0f;
    FloatCurve pointSizeCurve;
    float pointSizeVelocity = 0.0f, pointSizeVelocitySpread = 0.0f;
    FloatCurve pointSizeVelocityCurve;
    float pointSizeAcceleration = 0.0f, pointSizeAccelerationSpread = 0.0f;
};

}  // namespace pfx::res
