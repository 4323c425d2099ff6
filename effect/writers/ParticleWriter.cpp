/*
 * Turns each live particle into six vertices of a square facing the camera. WriteVertices picks
 * the straight or premultiplied entry, and both reach WriteMember. WriteMember writes empty quads
 * for an unknown texture format; otherwise it fixes the texture-coordinate functions and picks a
 * WriteLoop instantiation from the format and layout flags. WriteLoop writes each vertex `stride`
 * bytes apart: position and colour, layer coordinates at bytes 16 and 24 and, for format 5, a
 * tangent frame at 24, 36 and 48. With a collision child, world positions are recorded afterwards.
 */
#include "effect/writers/ParticleWriter.h"

#include <algorithm>
#include <cstring>

#include "effect/runtime/math/Extended.h"
#include "effect/writers/Lanes.h"
#include "effect/writers/QuadFrame.h"
#include "effect/writers/UvFunctions.h"
#include "effect/writers/WorldPosition.h"

namespace pfx::draw::Particle {
namespace {

// Pi/4. With roll 0, a = -pi/4 gives A = (-0.707, 0.707) and B = (-0.707, -0.707) on camera rows 0
// and 1, so P + A, P + B, P - A and P - B run round the square's corners on the diagonals.
constexpr float kQuarterPi = 0.7853982f;

// x along camera row 0 plus y along row 1: a step in the view plane expressed in world axes.
math::Vector AlongCameraRows(float x, float y, const math::Matrix& C)
{
    return math::Vector{x * C.At(0, 0) + y * C.At(1, 0), x * C.At(0, 1) + y * C.At(1, 1),
                        x * C.At(0, 2) + y * C.At(1, 2), 1.0f};
}

// The loops a call chooses from: the roll of each primitive or of the first for all, with or
// without the world offset, and the lit format (own roll, offset added, layer 0, tangent frame).
enum class Variant { kOwnRoll, kOwnRollNoOffset, kSharedRoll, kSharedRollNoOffset, kFormat5 };

// Sines and cosines are taken a block of particles ahead of their vertices: the library call
// clobbers every vector register, so the vertex loop, free of calls, keeps the camera rows, the
// colour rule and its sums in registers.
constexpr std::int32_t kBlock = 32;

template <bool Premultiply, Variant Loop, int Layers>
void WriteLoop(const prim::particle::Primitive* prims, const std::int32_t* liveIndices, std::int32_t stride,
               std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params,
               const res::Particle& res, std::uint8_t* out, UvFunction uv0, UvFunction uv1)
{
    constexpr bool shared = Loop == Variant::kSharedRoll || Loop == Variant::kSharedRollNoOffset;
    constexpr bool addsOffset = Loop == Variant::kOwnRoll || Loop == Variant::kSharedRoll || Loop == Variant::kFormat5;
    constexpr bool format5 = Loop == Variant::kFormat5;
    const math::Matrix& C = drawInfo.cameraMatrix;
    const math::Vector r0{C.At(0, 0), C.At(0, 1), C.At(0, 2), 0.0f};
    const math::Vector r1{C.At(1, 0), C.At(1, 1), C.At(1, 2), 0.0f};
    const math::Vector r2{C.At(2, 0), C.At(2, 1), C.At(2, 2), 0.0f};
    const Lanes row0 = Lanes::Load(r0);
    const Lanes row1 = Lanes::Load(r1);
    math::Vector U, V;
    // Shared variants take the axes once, from the first live particle's roll, and scale them per
    // particle; WriteMember has already returned on an empty list, so liveIndices[0] exists.
    if (shared) {
        CornerAxes(prims[liveIndices[0]], drawInfo, U, V);
    }
    const Lanes axisU = Lanes::Load(U);
    const Lanes axisV = Lanes::Load(V);
    static const math::Vector kWhite{1, 1, 1, 1};
    // Without a parent colour the rule blends toward white.
    const Quad::ColourRule colourOf(params.parentColor ? *params.parentColor : kWhite, res.colorFactor, res.alphaRule,
                                    res.alphaFactor, Premultiply);
    const std::ptrdiff_t step = stride;
    const bool readsOffsets = params.modifierOffsets;
    float sines[kBlock];
    float cosines[kBlock];
    // Only format 5 needs the roll's own sine and cosine; the other loops keep one-element arrays.
    float rollSines[format5 ? kBlock : 1];
    float rollCosines[format5 ? kBlock : 1];
    for (std::int32_t from = 0; from < liveCount; from += kBlock) {
        // The last block is short: 70 live particles run as 32, 32 and 6.
        const std::int32_t n = std::min(kBlock, liveCount - from);
        const std::int32_t* live = liveIndices + from;
        if constexpr (!shared) {
            for (std::int32_t k = 0; k < n; ++k) {
                const prim::particle::Primitive& p = prims[live[k]];
                // The vertex loop reads the colour's and the scale's lines next (the parent
                // references lie beside them): asked for here, they arrive during the sines.
                __builtin_prefetch(&p.colour);
                __builtin_prefetch(&p.scale);
                const float roll = p.rotation.z;
                // The same angle as CornerAxes, taken through the extended SinCos.
                math::extended::SinCos(-roll - kQuarterPi, sines[k], cosines[k]);
                if constexpr (format5) {
                    math::SinCos(roll, rollSines[k], rollCosines[k]);
                }
            }
        }
        for (std::int32_t k = 0; k < n; ++k, out += 6 * step) {
            const prim::particle::Primitive& p = prims[live[k]];
            // Only the x scales are used, so the quad stays square whatever y and z hold.
            const float size = p.parentScale->x * p.scale.x;
            Lanes A, B;
            if constexpr (shared) {
                A = Lanes::Splat(size) * axisU;
                B = Lanes::Splat(size) * axisV;
            } else {
                const float s = sines[k];
                const float c = cosines[k];
                // A = size (s row0 + c row1) and B = size (-c row0 + s row1): the axes of
                // CornerAxes scaled by the particle's size, written without the call.
                const float ss = size * s, sc = size * c, snc = size * -c;
                A = Lanes::Splat(ss) * row0 + Lanes::Splat(sc) * row1;
                B = Lanes::Splat(snc) * row0 + Lanes::Splat(ss) * row1;
            }
            const math::Matrix& M = *p.parentMatrix;
            const math::Vector& q = p.position;
            // The particle's position as a row vector times its parent matrix, all four
            // components.
            Lanes P = Lanes::Splat(q.x) * Lanes::Load(&M.m[0]) + Lanes::Splat(q.y) * Lanes::Load(&M.m[4]) +
                      Lanes::Splat(q.z) * Lanes::Load(&M.m[8]) + Lanes::Splat(q.w) * Lanes::Load(&M.m[12]);
            if constexpr (addsOffset) {
                // The offset is added only when the call's params ask for it; otherwise a zero
                // leaves P unchanged.
                P = P + (readsOffsets ? Lanes::Load(p.modifierOffset) : Lanes::Splat(0.0f));
            }
            // One colour word for all six vertices, through the rule fixed for the call.
            const Lanes colour = Lanes::Word(colourOf(p.colour));
            // Vertices 4 and 5 repeat corners 0 and 2.
            const Lanes c0 = P + A;
            const Lanes c2 = P - A;
            Lanes::PutXyzWord(out, c0, colour);
            Lanes::PutXyzWord(out + step, P + B, colour);
            Lanes::PutXyzWord(out + 2 * step, c2, colour);
            Lanes::PutXyzWord(out + 3 * step, P - B, colour);
            Lanes::PutXyzWord(out + 4 * step, c0, colour);
            Lanes::PutXyzWord(out + 5 * step, c2, colour);
            Quad::PutUv(uv0, out + 16, p.uvState[0], res.textureLayer[0], stride);
            if (Layers == 2) {
                Quad::PutUv(uv1, out + 24, p.uvState[1], res.textureLayer[1], stride);
            }
            if constexpr (format5) {
                const float s2 = rollSines[k];
                const float c2 = rollCosines[k];
                // The frame turns with the roll: roll 0 (s 0, c 1) gives tangent -row1, binormal
                // row0 and normal -row2; the row-2 terms are multiplied by zero.
                const math::Vector tangent{-(s2 * r0.x + c2 * r1.x + 0.0f * r2.x),
                                           -(s2 * r0.y + c2 * r1.y + 0.0f * r2.y),
                                           -(s2 * r0.z + c2 * r1.z + 0.0f * r2.z), 0.0f};
                const math::Vector binormal{-(-c2 * r0.x + s2 * r1.x + 0.0f * r2.x),
                                            -(-c2 * r0.y + s2 * r1.y + 0.0f * r2.y),
                                            -(-c2 * r0.z + s2 * r1.z + 0.0f * r2.z), 0.0f};
                const math::Vector normal{-r2.x, -r2.y, -r2.z, 0.0f};
                // Every vertex of the particle gets the same frame.
                for (int v = 0; v < 6; ++v) {
                    std::uint8_t* vertex = out + step * v;
                    Quad::PutVec3(vertex + 24, tangent);
                    Quad::PutVec3(vertex + 36, binormal);
                    Quad::PutVec3(vertex + 48, normal);
                }
            }
        }
    }
}

template <bool Premultiply>
void WriteMember(const prim::particle::Primitive* prims, const std::int32_t* liveIndices, std::int32_t stride,
                 std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params,
                 const res::Particle& res, std::uint8_t* out)
{
    // Nothing is written for an empty or negative count.
    if (liveCount <= 0) {
        return;
    }
    const std::int32_t format = res.textureLayerMode;
    // A format outside 0-5 still fills all liveCount quads, with empty ones.
    if (format < 0 || format > 5) {
        Quad::WriteEmptyQuads(stride, liveCount, out);
        return;
    }
    // Format 0 has one texture layer and 1-4 have two; format 5 runs with one, its tangent frame
    // taking the bytes from 24 where layer 1's coordinates would go.
    const bool two = format != 0;
    const UvFunction uv0 = Quad::UvFunctionFor(res.textureLayer[0].uvMode);
    const UvFunction uv1 = two ? Quad::UvFunctionFor(res.textureLayer[1].uvMode) : nullptr;
    // The integral_constant arguments turn the run-time variant and layer count into template
    // arguments, so each combination is its own loop.
    const auto run = [&](auto variant, auto layers) {
        WriteLoop<Premultiply, decltype(variant)::value, decltype(layers)::value>(prims, liveIndices, stride, liveCount,
                                                                                  drawInfo, params, res, out, uv0, uv1);
    };
    using One = std::integral_constant<int, 1>;
    using Two = std::integral_constant<int, 2>;
    const auto by = [&](auto variant) { two ? run(variant, Two{}) : run(variant, One{}); };
    if (format == 5) {
        run(std::integral_constant<Variant, Variant::kFormat5>{}, One{});
        return;
    }
    // The flags are compared as a whole: 20 is neither 4 nor 5.
    switch (res.layoutFlags) {
    // Flag 1 keeps each roll but drops the offset; 4 shares the first roll; 5 shares it and drops
    // the offset; every other value keeps both.
    case 1: by(std::integral_constant<Variant, Variant::kOwnRollNoOffset>{}); break;
    case 4: by(std::integral_constant<Variant, Variant::kSharedRoll>{}); break;
    case 5: by(std::integral_constant<Variant, Variant::kSharedRollNoOffset>{}); break;
    default: by(std::integral_constant<Variant, Variant::kOwnRoll>{}); break;
    }
}

}  // namespace

void CornerAxes(const prim::particle::Primitive& particle, const DrawInfo& pass, math::Vector& axisA,
                math::Vector& axisB)
{
    // The same a = -roll - pi/4 as the vertex loop, through the plain SinCos.
    const float a = -particle.rotation.z - kQuarterPi;
    float s;
    float c;
    math::SinCos(a, s, c);
    axisA = AlongCameraRows(s, c, pass.cameraMatrix);
    axisB = AlongCameraRows(-c, s, pass.cameraMatrix);
}

void WriteVertices_Straight(const prim::particle::Primitive* prims, const std::int32_t* liveIndices,
                            std::int32_t stride, std::int32_t liveCount, const DrawInfo& drawInfo,
                            const QuadDrawParams& params, const res::Particle& res, std::uint8_t* out)
{
    WriteMember<false>(prims, liveIndices, stride, liveCount, drawInfo, params, res, out);
}

void WriteVertices_Premultiplied(const prim::particle::Primitive* prims, const std::int32_t* liveIndices,
                                 std::int32_t stride, std::int32_t liveCount, const DrawInfo& drawInfo,
                                 const QuadDrawParams& params, const res::Particle& res, std::uint8_t* out)
{
    // Only blend modes 4 and 5 premultiply; the others take the straight colour rule.
    if (res.blendMode == 4 || res.blendMode == 5) {
        WriteMember<true>(prims, liveIndices, stride, liveCount, drawInfo, params, res, out);
    } else {
        WriteMember<false>(prims, liveIndices, stride, liveCount, drawInfo, params, res, out);
    }
}

void WriteVertices(std::uint8_t* destination, const QuadDrawParams& params, std::int32_t stride,
                   prim::particle::Primitive* prims, std::int32_t count, const std::int32_t* liveSlice,
                   const DrawInfo& pass, const res::Particle& res, std::uint8_t premultiplied)
{
    // Only a flag of exactly 1 selects premultiplied, and WriteVertices_Premultiplied still falls
    // back to the straight rule outside blend modes 4 and 5.
    const Writer writer = premultiplied == 1 ? WriteVertices_Premultiplied : WriteVertices_Straight;
    writer(prims, liveSlice, stride, count, pass, params, res, destination);
    if (!res.hasCollisionChild) {
        return;
    }
    // Runs after the vertices are written, over the same slice and count.
    RecordWorldPositions<false>(prims, liveSlice, count);
}

}  // namespace pfx::draw::Particle
