#pragma once

// The Stripe emitter's draw: six ribbon writers (stripe mode 0, 1 or 2, straight or
// premultiplied alpha) and the dispatcher that picks one per stripe and afterwards records
// world positions when the node has a collision child. A writer turns each listed point into
// a pair of vertices half a width to either side of it, so that the pairs of one stripe form a
// triangle strip; v runs from 0 at the first point to 1 at the last.

#include <cstdint>

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/StripeRecord.h"
#include "effect/writers/QuadWriter.h"

namespace pfx {
class DrawInfo;
}

namespace pfx::draw::Stripe {

using Writer = void (*)(const prim::stripe::Primitive* prims, const std::int32_t* liveIndices, std::int32_t stride,
                        std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params,
                        const res::Stripe& res, std::uint8_t* out);

void WriteVertices_Mode0_Straight(const prim::stripe::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                  const DrawInfo&, const QuadDrawParams&, const res::Stripe&, std::uint8_t*);
void WriteVertices_Mode1_Straight(const prim::stripe::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                  const DrawInfo&, const QuadDrawParams&, const res::Stripe&, std::uint8_t*);
void WriteVertices_Mode2_Straight(const prim::stripe::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                  const DrawInfo&, const QuadDrawParams&, const res::Stripe&, std::uint8_t*);
void WriteVertices_Mode0_Premultiplied(const prim::stripe::Primitive*, const std::int32_t*, std::int32_t,
                                       std::int32_t, const DrawInfo&, const QuadDrawParams&, const res::Stripe&,
                                       std::uint8_t*);
void WriteVertices_Mode1_Premultiplied(const prim::stripe::Primitive*, const std::int32_t*, std::int32_t,
                                       std::int32_t, const DrawInfo&, const QuadDrawParams&, const res::Stripe&,
                                       std::uint8_t*);
void WriteVertices_Mode2_Premultiplied(const prim::stripe::Primitive*, const std::int32_t*, std::int32_t,
                                       std::int32_t, const DrawInfo&, const QuadDrawParams&, const res::Stripe&,
                                       std::uint8_t*);

// The writer of (stripe mode, premultiplied flag): modes 0 and 1 their own, any other mode 2's.
Writer WriterFor(std::int32_t stripeMode, std::uint8_t premultiplied);

// Writes one stripe (2 x count vertices of `stride` bytes at out), then records world
// positions when the node has a collision child.
void WriteVertices(std::int32_t stride, prim::stripe::Primitive* prims, std::int32_t count,
                   const std::int32_t* liveIndices, const DrawInfo& pass, const QuadDrawParams& params,
                   const res::Stripe& res, std::uint8_t* out, std::uint8_t premultiplied);

}  // namespace pfx::draw::Stripe
