#pragma once

// The Quad emitter's draw: the dispatcher that picks one of twelve writers (orientation mode
// 0-5, straight or premultiplied alpha) per generator slice of the live list, and the writers.
// Each writer fills six vertices (two triangles) of `stride` bytes per listed primitive.

#include <cstdint>

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/QuadRecord.h"
#include "effect/runtime/math/Vector.h"

namespace pfx {
class DrawInfo;
}

namespace pfx::draw {

// What the emitter's vertex pass hands a writer for one slice.
struct QuadDrawParams {
    std::int32_t count = 0;
    std::int32_t firstIndex = 0;  // where a stripe's texture coordinate v starts, in points
    math::Vector instanceColour{1, 1, 1, 1};
    math::Vector instanceVector{0, 0, 0, 1};
    math::Vector eyePoint{0, 0, 0, 1};  // orientation mode 2 turns quads toward it
    const math::Vector* parentColor = nullptr;
    // False when no primitive's modifierOffset can differ from (0, 0, 0, 1) (the emitter has no
    // modifier state): a writer may then add zeros instead of reading the field's cache line.
    bool modifierOffsets = true;
};

namespace Quad {

using Writer = void (*)(const prim::quad::Primitive* prims, const std::int32_t* liveIndices, std::int32_t stride,
                        std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params,
                        const res::Quad& res, std::uint8_t* out);

void WriteVertices_Mode0_Straight(const prim::quad::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                  const DrawInfo&, const QuadDrawParams&, const res::Quad&, std::uint8_t*);
void WriteVertices_Mode1_Straight(const prim::quad::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                  const DrawInfo&, const QuadDrawParams&, const res::Quad&, std::uint8_t*);
void WriteVertices_Mode2_Straight(const prim::quad::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                  const DrawInfo&, const QuadDrawParams&, const res::Quad&, std::uint8_t*);
void WriteVertices_Mode3_Straight(const prim::quad::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                  const DrawInfo&, const QuadDrawParams&, const res::Quad&, std::uint8_t*);
void WriteVertices_Mode4_Straight(const prim::quad::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                  const DrawInfo&, const QuadDrawParams&, const res::Quad&, std::uint8_t*);
void WriteVertices_Mode5_Straight(const prim::quad::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                  const DrawInfo&, const QuadDrawParams&, const res::Quad&, std::uint8_t*);
void WriteVertices_Mode0_Premultiplied(const prim::quad::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                       const DrawInfo&, const QuadDrawParams&, const res::Quad&, std::uint8_t*);
void WriteVertices_Mode1_Premultiplied(const prim::quad::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                       const DrawInfo&, const QuadDrawParams&, const res::Quad&, std::uint8_t*);
void WriteVertices_Mode2_Premultiplied(const prim::quad::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                       const DrawInfo&, const QuadDrawParams&, const res::Quad&, std::uint8_t*);
void WriteVertices_Mode3_Premultiplied(const prim::quad::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                       const DrawInfo&, const QuadDrawParams&, const res::Quad&, std::uint8_t*);
void WriteVertices_Mode4_Premultiplied(const prim::quad::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                       const DrawInfo&, const QuadDrawParams&, const res::Quad&, std::uint8_t*);
void WriteVertices_Mode5_Premultiplied(const prim::quad::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                       const DrawInfo&, const QuadDrawParams&, const res::Quad&, std::uint8_t*);

// Zero-area, alpha-0 quads: what a mode without a writer puts in its reserved space.
void WriteEmptyQuads(std::int32_t stride, std::int32_t liveCount, std::uint8_t* out);

// The writer of (orientation mode, premultiplied flag); null outside modes 0-5.
Writer WriterFor(std::int32_t orientationMode, std::uint8_t premultiplied);

// Writes one slice (through the chosen writer, or empty quads for an unknown mode or vertex
// format), then records world positions for modes 4 and 5 and when the node has a collision
// child.
void WriteVertices(std::uint8_t* destination, const QuadDrawParams& params, std::int32_t stride,
                   prim::quad::Primitive* prims, std::int32_t count, const std::int32_t* liveSlice,
                   const DrawInfo& pass, const res::Quad& res, std::uint8_t premultiplied);

}  // namespace Quad
}  // namespace pfx::draw
