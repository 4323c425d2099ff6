/*
 * Builds a SimpleParticle record, reading its header and appearance bases first and then the point
 * size's value, spread, curve, velocity terms and acceleration terms from consecutive offsets,
 * each curve taking eight bytes.
 */
#include "effect/runtime/data/SimpleParticleRecord.h"

namespace pfx::res {

SimpleParticle::SimpleParticle(const fxsln::Image& image, const fxsln::Image::Record& r)
    : EmitterHeader(image, r), Appearance(image, r, kSimpleParticleAppearance)
{
    pointSizeMode = image.Field(r, 368);
    pointSize = image.FloatField(r, 372);
    pointSizeSpread = image.FloatField(r, 376);
    pointSizeCurve = FloatCurve(image, r, 380);
    pointSizeVelocity = image.FloatField(r, 388);
    pointSizeVelocitySpread = image.FloatField(r, 392);
    pointSizeVelocityCurve = FloatCurve(image, r, 396);
    pointSizeAcceleration = image.FloatField(r, 404);
    pointSizeAccelerationSpread = image.FloatField(r, 408);
}

}  // namespace pfx::res
