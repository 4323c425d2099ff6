/*
 * Writes one 20-byte point vertex per listed primitive: four floats for world position and point
 * size, then one packed colour word. The colour is packed either straight or with red, green and
 * blue scaled by alpha. WriteVertices picks the packing from the flag, then, when the node has a
 * collision child, stores each listed primitive's world position in previousWorldPosition.
 */
#include "effect/writers/SimpleParticleWriter.h"

#include <cstring>

#include "effect/runtime/math/Convert.h"
#include "effect/writers/WorldPosition.h"

namespace pfx::draw::SimpleParticle {
namespace {

// Truncated toward zero, low eight bits kept: nothing is clamped.
inline std::uint32_t Byte(float value) { return static_cast<std::uint8_t>(math::TruncToInt32(value)); }

template <bool Premultiplied>
void Write(const prim::simpleparticle::Primitive* prims, const std::int32_t* liveIndices, std::int32_t liveCount,
           std::uint8_t* out)
{
    // The k-th listed primitive goes to out + 20k, so vertices follow list order rather than
    // storage order.
    for (std::int32_t k = 0; k < liveCount; ++k) {
        const prim::simpleparticle::Primitive& p = prims[liveIndices[k]];
        const math::Vector w = WorldPosition(p);
        // The point size is scaled by only the x component of the parent's scale.
        const float vertex[4] = {w.x, w.y, w.z, p.parentScale->x * p.pointSize};
        const math::Vector& c = p.colour;
        std::uint32_t bgra;
        if constexpr (Premultiplied) {
            // Alpha times 255 first, then each channel by that product.
            const float q = c.w * 255.0f;
            // Example: colour (1, 0.5, 0, 0.5) gives q = 127.5, so blue 0, green 63, red 127,
            // alpha 127. The straight branch gives blue 0, green 127, red 255, alpha 127.
            bgra = Byte(c.z * q) | Byte(c.y * q) << 8 | Byte(c.x * q) << 16 | Byte(q) << 24;
        } else {
            bgra = Byte(c.z * 255.0f) | Byte(c.y * 255.0f) << 8 | Byte(c.x * 255.0f) << 16 | Byte(c.w * 255.0f) << 24;
        }
        std::uint8_t* v = out + static_cast<std::ptrdiff_t>(k) * kVertexBytes;
        // memcpy avoids any alignment demand on `out`. The colour word is stored in host byte
        // order, so on a little-endian host its bytes land blue, green, red, alpha.
        std::memcpy(v, vertex, 16);
        std::memcpy(v + 16, &bgra, 4);
    }
}

}  // namespace

void WriteVertices_Straight(const prim::simpleparticle::Primitive* prims, const std::int32_t* liveIndices,
                            std::int32_t liveCount, std::uint8_t* out)
{
    Write<false>(prims, liveIndices, liveCount, out);
}

void WriteVertices_Premultiplied(const prim::simpleparticle::Primitive* prims, const std::int32_t* liveIndices,
                                 std::int32_t liveCount, std::uint8_t* out)
{
    Write<true>(prims, liveIndices, liveCount, out);
}

void WriteVertices(const res::SimpleParticle& res, std::uint8_t* out, prim::simpleparticle::Primitive* prims,
                   std::int32_t liveCount, const std::int32_t* liveIndices, std::uint8_t premultiplied)
{
    if (premultiplied == 1) {
        WriteVertices_Premultiplied(prims, liveIndices, liveCount, out);
    } else {
        WriteVertices_Straight(prims, liveIndices, liveCount, out);
    }
    if (!res.hasCollisionChild) {
        return;
    }
    for (std::int32_t k = 0; k < liveCount; ++k) {
        prim::simpleparticle::Primitive& p = prims[liveIndices[k]];
        // This runs after the vertices are written, so the write above reads the previous value.
        p.previousWorldPosition = WorldPosition(p);
    }
}

}  // namespace pfx::draw::SimpleParticle
