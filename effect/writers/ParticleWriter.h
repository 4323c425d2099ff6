#pragma once

// The Particle's draw: particles always face the view, so each becomes a square in the plane of
// the camera's rows 0 and 1, turned by the particle's roll, with one colour for its six
// vertices. Two writers (straight and premultiplied alpha) share the Quad frame's layouts,
// colour rule, byte packing and texture-coordinate functions; the dispatcher picks one by the
// instance's premultiplied flag and records world positions when the node has a collision
// child.

#include <cstdint>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/data/ParticleRecord.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/math/Vector.h"
#include "effect/writers/QuadWriter.h"

namespace pfx::draw::Particle {

// The two half-diagonal directions of a particle's quad: with a = -roll - pi/4,
// A = (sin a, cos a) and B = (-cos a, sin a) carried by camera rows 0 and 1; w 1.
void CornerAxes(const prim::particle::Primitive& particle, const DrawInfo& pass, math::Vector& axisA,
                math::Vector& axisB);

using Writer = void (*)(const prim::particle::Primitive* prims, const std::int32_t* liveIndices, std::int32_t stride,
                        std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params,
                        const res::Particle& res, std::uint8_t* out);

void WriteVertices_Straight(const prim::particle::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                            const DrawInfo&, const QuadDrawParams&, const res::Particle&, std::uint8_t*);
void WriteVertices_Premultiplied(const prim::particle::Primitive*, const std::int32_t*, std::int32_t, std::int32_t,
                                 const DrawInfo&, const QuadDrawParams&, const res::Particle&, std::uint8_t*);

// Writes one slice through the writer of the premultiplied flag (1: premultiplied, any other
// value straight), then, with a collision child, records each primitive's world position.
void WriteVertices(std::uint8_t* destination, const QuadDrawParams& params, std::int32_t stride,
                   prim::particle::Primitive* prims, std::int32_t count, const std::int32_t* liveSlice,
                   const DrawInfo& pass, const res::Particle& res, std::uint8_t premultiplied);

}  // namespace pfx::draw::Particle
