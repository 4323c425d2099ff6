#pragma once

// The MassParticle emitter's record (pfx::res::MassParticle) as the CPU side reads it: the five
// integers whose sum is a generation record's life, and the loop byte. Everything else of the
// record belongs to the device side. Fields past the record's size read as 0.

#include <cstdint>

#include "effect/runtime/fxsln/Image.h"

namespace pfx::res {

struct MassParticle {
    MassParticle() = default;
    MassParticle(const fxsln::Image& image, const fxsln::Image::Record& record);

    std::int32_t startDelay = 0;
    std::int32_t startDelaySpread = 0;
    std::int32_t life = 0;
    std::int32_t lifeSpread = 0;
    std::int32_t emissionDuration = 0;
    std::uint8_t loopGeneration = 0;
    // The record itself, handed to the update hooks.
    const fxsln::Image::Record* record = nullptr;
};

}  // namespace pfx::res
