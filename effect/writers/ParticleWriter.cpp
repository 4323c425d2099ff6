#include "effect/writers/ParticleWriter.h"

#include <cstring>

#include "effect/runtime/math/Extended.h"
#include "effect/writers/QuadFrame.h"
#include "effect/writers/UvFunctions.h"
#include "effect/writers/WorldPosition.h"

namespace pfx::draw::Particle {
namespace {

constexpr float kQuarterPi = 0.7853982f;

math::Vector AlongCameraRows(float x, float y, const math::Matrix& C)
{
    return math::Vector{x * C.At(0, 0) + y * C.At(1, 0), x * C.At(0, 1) + y * C.At(1, 1),
                        x * C.At(0, 2) + y * C.At(1, 2), 1.0f};
}

// The loops a call chooses from: the roll of each primitive or of the first for all, with or
// without the world offset, and the lit format (own roll, offset added, layer 0, tangent frame).
enum class Variant { kOwnRoll, kOwnRollNoOffset, kSharedRoll, kSharedRollNoOffset, kFormat5 };

template <bool Premultiply, Variant Loop, int Layers>
void WriteLoop(const prim::particle::Primitive* prims, const std::int32_t* liveIndices, std::int32_t stride,
               std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params,
               const res::Particle& res, std::uint8_t* out, UvFunction uv0, UvFunction uv1)
{
    constexpr bool shared = Loop == Variant::kSharedRoll || Loop == Variant::kSharedRollNoOffset;
    constexpr bool addsOffset = Loop == Variant::kOwnRoll || Loop == Variant::kSharedRoll || Loop == Variant::kFormat5;
    const math::Matrix& C = drawInfo.cameraMatrix;
    const math::Vector r0{C.At(0, 0), C.At(0, 1), C.At(0, 2), 0.0f};
    const math::Vector r1{C.At(1, 0), C.At(1, 1), C.At(1, 2), 0.0f};
    const math::Vector r2{C.At(2, 0), C.At(2, 1), C.At(2, 2), 0.0f};
    math::Vector U, V;
    if (shared) {
        CornerAxes(prims[liveIndices[0]], drawInfo, U, V);
    }
    static const math::Vector kWhite{1, 1, 1, 1};
    const Quad::ColourRule colourOf(params.parentColor ? *params.parentColor : kWhite, res.colorFactor, res.alphaRule,
                                    res.alphaFactor, Premultiply);
    const std::ptrdiff_t step = stride;
    for (std::int32_t k = 0; k < liveCount; ++k, out += 6 * step) {
        const prim::particle::Primitive& p = prims[liveIndices[k]];
        const float size = p.parentScale->x * p.scale.x;
        math::Vector A, B;
        if (shared) {
            A = math::Vector{size * U.x, size * U.y, size * U.z, 0.0f};
            B = math::Vector{size * V.x, size * V.y, size * V.z, 0.0f};
        } else {
            const float theta = -p.rotation.z - kQuarterPi;
            float s, c;
            math::extended::SinCos(theta, s, c);
            const float ss = size * s, sc = size * c, snc = size * -c;
            A = math::Vector{ss * r0.x + sc * r1.x, ss * r0.y + sc * r1.y, ss * r0.z + sc * r1.z, 0.0f};
            B = math::Vector{snc * r0.x + ss * r1.x, snc * r0.y + ss * r1.y, snc * r0.z + ss * r1.z, 0.0f};
        }
        const math::Matrix& M = *p.parentMatrix;
        const math::Vector& q = p.position;
        math::Vector P{q.x * M.m[0] + q.y * M.m[4] + q.z * M.m[8] + q.w * M.m[12],
                       q.x * M.m[1] + q.y * M.m[5] + q.z * M.m[9] + q.w * M.m[13],
                       q.x * M.m[2] + q.y * M.m[6] + q.z * M.m[10] + q.w * M.m[14], 1.0f};
        if (addsOffset) {
            P.x += p.modifierOffset.x;
            P.y += p.modifierOffset.y;
            P.z += p.modifierOffset.z;
        }
        const math::Vector corner[4] = {{P.x + A.x, P.y + A.y, P.z + A.z, 1.0f},
                                        {P.x + B.x, P.y + B.y, P.z + B.z, 1.0f},
                                        {P.x - A.x, P.y - A.y, P.z - A.z, 1.0f},
                                        {P.x - B.x, P.y - B.y, P.z - B.z, 1.0f}};
        const std::uint32_t colour = colourOf(p.colour);
        // Vertices 4 and 5 repeat 0 and 2, written from the values (see the Quad frame).
        for (int v = 0; v < 6; ++v) {
            std::uint8_t* vertex = out + step * v;
            Quad::PutPosition(vertex, corner[v < 4 ? v : 2 * (v - 4)]);
            std::memcpy(vertex + 12, &colour, 4);
        }
        Quad::PutUv(uv0, out + 16, p.uvState[0], res.textureLayer[0], stride);
        if (Layers == 2) {
            Quad::PutUv(uv1, out + 24, p.uvState[1], res.textureLayer[1], stride);
        }
        if (Loop == Variant::kFormat5) {
            float s2, c2;
            math::SinCos(p.rotation.z, s2, c2);
            const math::Vector tangent{-(s2 * r0.x + c2 * r1.x + 0.0f * r2.x), -(s2 * r0.y + c2 * r1.y + 0.0f * r2.y),
                                       -(s2 * r0.z + c2 * r1.z + 0.0f * r2.z), 0.0f};
            const math::Vector binormal{-(-c2 * r0.x + s2 * r1.x + 0.0f * r2.x),
                                        -(-c2 * r0.y + s2 * r1.y + 0.0f * r2.y),
                                        -(-c2 * r0.z + s2 * r1.z + 0.0f * r2.z), 0.0f};
            const math::Vector normal{-r2.x, -r2.y, -r2.z, 0.0f};
            for (int v = 0; v < 6; ++v) {
                std::uint8_t* vertex = out + step * v;
                Quad::PutVec3(vertex + 24, tangent);
                Quad::PutVec3(vertex + 36, binormal);
                Quad::PutVec3(vertex + 48, normal);
            }
        }
    }
}

template <bool Premultiply>
void WriteMember(const prim::particle::Primitive* prims, const std::int32_t* liveIndices, std::int32_t stride,
                 std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params,
                 const res::Particle& res, std::uint8_t* out)
{
    if (liveCount <= 0) {
        return;
    }
    const std::int32_t format = res.textureLayerMode;
    if (format < 0 || format > 5) {
        Quad::WriteEmptyQuads(stride, liveCount, out);
        return;
    }
    const bool two = format != 0;
    const UvFunction uv0 = Quad::UvFunctionFor(res.textureLayer[0].uvMode);
    const UvFunction uv1 = two ? Quad::UvFunctionFor(res.textureLayer[1].uvMode) : nullptr;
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
    const Writer writer = premultiplied == 1 ? WriteVertices_Premultiplied : WriteVertices_Straight;
    writer(prims, liveSlice, stride, count, pass, params, res, destination);
    if (!res.hasCollisionChild) {
        return;
    }
    RecordWorldPositions<false>(prims, liveSlice, count);
}

}  // namespace pfx::draw::Particle
