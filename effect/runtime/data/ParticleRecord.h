#pragma once

// The Particle emitter's record (pfx::res::Particle): the Quad's header and placement, then one
// colour block and the appearance fields 136 bytes earlier than the Quad's; no corners and no
// orientation. Read once per pass; fields past the record's size read as 0.

#include "effect/runtime/data/EmitterAppearance.h"
#include "effect/runtime/fxsln/Image.h"

namespace pfx::res {

struct Particle : EmitterHeader, Appearance {
    Particle(const fxsln::Image& image, const fxsln::Image::Record& record)
        : EmitterHeader(image, record), Appearance(image, record, kParticleAppearance)
    {
    }
};

}  // namespace pfx::res
