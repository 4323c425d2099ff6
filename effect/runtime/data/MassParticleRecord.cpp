/*
 * Reads a MassParticle record's start delay and life with their spreads, plus its emission
 * duration and loop byte, at fixed offsets, and keeps a pointer to the record.
 */
#include "effect/runtime/data/MassParticleRecord.h"

namespace pfx::res {

MassParticle::MassParticle(const fxsln::Image& image, const fxsln::Image::Record& r)
    : startDelay(image.Field(r, 60)),
      startDelaySpread(image.Field(r, 64)),
      life(image.Field(r, 68)),
      lifeSpread(image.Field(r, 72)),
      emissionDuration(image.Field(r, 116)),
      loopGeneration(image.ByteField(r, 120)),
      record(&r)
{
}

}  // namespace pfx::res
