#pragma once

// The Stripe emitter's record (pfx::res::Stripe) as the point code and the ribbon writers read
// it. The Stripe has no sort byte, so from byte 80 on every field it shares with the Quad lies
// four bytes earlier, and its scale block has no uniform byte (eight bytes earlier from the
// scale on). Its appearance block holds two edge colours, `sameEdgeColours` in the place of the
// Quad's single-colour byte. Read once per pass; fields past the record's size read as 0.

#include <cstdint>

#include "effect/runtime/data/EmitterAppearance.h"
#include "effect/runtime/data/PrimitiveInit.h"
#include "effect/runtime/fxsln/Image.h"

namespace pfx::res {

inline constexpr AppearanceOffsets kStripeAppearance{596, 600, 604, 2, 692, 740, 764};

struct Stripe : Appearance {
    Stripe(const fxsln::Image& image, const fxsln::Image::Record& record);

    prim::TransformFields transform;
    std::uint8_t visible = 0;
    std::int32_t alphaRule = 0;
    float alphaFactor = 0.0f;
    float colorFactor = 0.0f;
    // The colour draws of a stripe's points come from a generator seeded per stripe.
    bool colourPerStripe = false;
    float widthFactor = 0.0f;  // the half width of stripe mode 1
    std::int32_t stripeMode = 0;
    std::int32_t stripeSubMode = 0;
    // A collision modifier among the first 64 children: world positions are recorded.
    bool hasCollisionChild = false;
};

}  // namespace pfx::res
