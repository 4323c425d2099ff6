/*
 * Builds a ribbon from the listed stripe primitives: each point becomes a pair of vertices at its
 * world position minus and plus a half-width vector. Width<Mode, F> supplies that vector for
 * stripe mode 0 (camera rows), 1 (own Euler turn times the parent) or 2 (facing the eye point),
 * and, for format 5, a tangent frame copied to both vertices. Colours come from each point's edge
 * colours, while texture coordinates use the first point's uv state and a v that steps once per
 * point. WriterFor sends every stripe mode other than 0 or 1 to mode 2, so it never returns null,
 * and WriteVertices then records world positions for a collision child.
 */
#include "effect/writers/StripeWriter.h"

#include <cstring>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/math/Extended.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/writers/Orientation.h"
#include "effect/writers/QuadFrame.h"
#include "effect/writers/UvFunctions.h"
#include "effect/writers/WorldPosition.h"

namespace pfx::draw::Stripe {
namespace {

using math::Vector;

// The result's w is always 1, whatever `v` holds.
Vector Times(float k, const Vector& v) { return Vector{k * v.x, k * v.y, k * v.z, 1.0f}; }

// w is 0, so the row acts as a direction.
Vector Row(const math::Matrix& M, int r) { return Vector{M.At(r, 0), M.At(r, 1), M.At(r, 2), 0.0f}; }

// The half-width vector at a point and, for format 5, its tangent frame.
template <int Mode, Family F>
struct Width {
    static Vector HalfWidth(const prim::stripe::Primitive& p, const Vector& P, const DrawInfo& drawInfo,
                            const QuadDrawParams& params, const res::Stripe& res)
    {
        if constexpr (Mode == 0) {
            // Mode 0 uses the camera's first row, scaled by the parent's x scale times the point's
            // own x scale.
            return Times(p.parentScale->x * p.scale.x, Row(drawInfo.cameraMatrix, 0));
        } else if constexpr (Mode == 1) {
            math::Matrix M;
            math::Matrix::SetIdentity(M);
            math::Matrix::SetScale3x3FromVector(p.scale, M);
            RotateEuler<F>(M, p.rotation);
            // The parent's scale comes in through its matrix here, and res.widthFactor replaces
            // the x-scale product of the other modes.
            math::Matrix::Multiply3x3(M, *p.parentMatrix);
            return Times(res.widthFactor, Row(M, 0));
        } else {
            math::Matrix V;
            // Row 0 of the matrix that faces the eye point from P is the width direction.
            FaceToward(V, params.eyePoint, P);
            return Times(p.parentScale->x * p.scale.x, Row(V, 0));
        }
    }

    static void Frame(const prim::stripe::Primitive& p, const DrawInfo& drawInfo, Vector rows[3])
    {
        if constexpr (Mode == 0) {
            const float s = math::extended::Sin(p.rotation.z);
            const float c = math::extended::Cos(p.rotation.z);
            const Vector c0 = Row(drawInfo.cameraMatrix, 0), c1 = Row(drawInfo.cameraMatrix, 1);
            const Vector c2 = Row(drawInfo.cameraMatrix, 2);
            // This is the same frame as quad mode 0's. At rotation 0 it gives -camera row 1,
            // camera row 0 and -camera row 2.
            rows[0] = Vector{-(s * c0.x + c * c1.x), -(s * c0.y + c * c1.y), -(s * c0.z + c * c1.z), 0.0f};
            rows[1] = Vector{-(-c * c0.x + s * c1.x), -(-c * c0.y + s * c1.y), -(-c * c0.z + s * c1.z), 0.0f};
            rows[2] = Vector{-c2.x, -c2.y, -c2.z, 0.0f};
        } else if constexpr (Mode == 1) {
            // Both families turn the frame X, Y, Z, whatever order their width uses.
            EulerTangentFrame(p.rotation, *p.parentMatrix, rows);
        } else {
            // Mode 2 uses the parent's rows unnormalised.
            UpperRows(*p.parentMatrix, rows);
        }
    }
};

template <int Mode, Family F>
void WriteRibbon(const prim::stripe::Primitive* prims, const std::int32_t* liveIndices, std::int32_t stride,
                 std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params,
                 const res::Stripe& res, std::uint8_t* out)
{
    const std::int32_t format = res.textureLayerMode;
    const bool format5 = format == 5;
    // Format 5 forces a single layer, because its frame fills the bytes at offset 24 that a second
    // layer would use. A layer count of 0 writes nothing.
    const int layers = format5 ? 1 : res.layerCount;
    const StripeUvFunction uv0 = UvFunctionFor(res.textureLayer[0].uvMode);
    const StripeUvFunction uv1 = layers == 2 ? UvFunctionFor(res.textureLayer[1].uvMode) : nullptr;
    if (!out || liveCount <= 0 || layers == 0) {
        return;
    }
    const float D = static_cast<float>(params.count - 1);
    // With count 5, D is 4, so vStep is 0.25, and a firstIndex of 2 starts v at 0.5. A count of 2
    // or less leaves vStep at 1, so D = 0 is never divided by.
    const float vStep = 1.0f - D < 0.0f ? 1.0f / D : 1.0f;
    float v = static_cast<float>(params.firstIndex) * vStep;
    // The texture animation of a stripe follows its first point.
    const prim::stripe::Primitive& first = prims[liveIndices[0]];
    // Colours are premultiplied only for the premultiplied family with blend mode 4 or 5.
    const bool premultiply = F == Family::Premultiplied && (res.blendMode == 4 || res.blendMode == 5);
    static const Vector kWhite{1, 1, 1, 1};
    // A null parent colour falls back to white.
    const Quad::ColourRule colourOf(params.parentColor ? *params.parentColor : kWhite, res.colorFactor, res.alphaRule,
                                    res.alphaFactor, premultiply);
    // Each point takes two vertices, so out advances two strides per point.
    const auto pairStride = 2 * static_cast<std::ptrdiff_t>(stride);
    for (std::int32_t j = 0; j < liveCount; ++j, out += pairStride, v += vStep) {
        const prim::stripe::Primitive& p = prims[liveIndices[j]];
        const Vector P = WorldPosition(p);
        const Vector e = Width<Mode, F>::HalfWidth(p, P, drawInfo, params, res);
        std::uint8_t* second = out + stride;
        Quad::PutPosition(out, Vector{P.x - e.x, P.y - e.y, P.z - e.z, 1.0f});
        Quad::PutPosition(second, Vector{P.x + e.x, P.y + e.y, P.z + e.z, 1.0f});
        for (int k = 0; k < 2; ++k) {
            // Edge colour 0 goes to the first vertex and edge colour 1 to the second, at byte 12
            // of each.
            const std::uint32_t colour = colourOf(p.edgeColour[k]);
            std::memcpy((k == 0 ? out : second) + 12, &colour, 4);
        }
        // Only the first vertex's address is passed, together with stride. Every point reads
        // `first`'s uv state, so the texture animation is shared along the stripe.
        uv0(out + 16, first.uvState[0], res.textureLayer[0], v, stride);
        if (layers == 2) {
            uv1(out + 24, first.uvState[1], res.textureLayer[1], v, stride);
        }
        if (format5) {
            Vector rows[3];
            Width<Mode, F>::Frame(p, drawInfo, rows);
            for (int r = 0; r < 3; ++r) {
                Quad::PutVec3(out + 24 + 12 * r, rows[r]);
            }
            // The 36 bytes are the three 12-byte frame rows, copied unchanged into the second
            // vertex.
            std::memcpy(second + 24, out + 24, 36);
        }
    }
}

}  // namespace

// Defines one named entry point per (stripe mode, family) for WriterFor's tables.
#define VIREO_STRIPE_WRITER(MODE, FAMILY)                                                                           \
    void WriteVertices_Mode##MODE##_##FAMILY(const prim::stripe::Primitive* prims, const std::int32_t* liveIndices, \
                                             std::int32_t stride, std::int32_t liveCount, const DrawInfo& drawInfo, \
                                             const QuadDrawParams& params, const res::Stripe& res, std::uint8_t* out) \
    {                                                                                                               \
        WriteRibbon<MODE, Family::FAMILY>(prims, liveIndices, stride, liveCount, drawInfo, params, res, out);        \
    }
VIREO_STRIPE_WRITER(0, Straight)
VIREO_STRIPE_WRITER(1, Straight)
VIREO_STRIPE_WRITER(2, Straight)
VIREO_STRIPE_WRITER(0, Premultiplied)
VIREO_STRIPE_WRITER(1, Premultiplied)
VIREO_STRIPE_WRITER(2, Premultiplied)
#undef VIREO_STRIPE_WRITER

Writer WriterFor(std::int32_t stripeMode, std::uint8_t premultiplied)
{
    static constexpr Writer kStraight[3] = {WriteVertices_Mode0_Straight, WriteVertices_Mode1_Straight,
                                            WriteVertices_Mode2_Straight};
    static constexpr Writer kPremultiplied[3] = {WriteVertices_Mode0_Premultiplied, WriteVertices_Mode1_Premultiplied,
                                                 WriteVertices_Mode2_Premultiplied};
    // Any stripe mode other than 0 or 1, negative values included, maps to mode 2, so the lookup
    // is always in range.
    const int mode = stripeMode == 0 || stripeMode == 1 ? stripeMode : 2;
    return premultiplied == 1 ? kPremultiplied[mode] : kStraight[mode];
}

void WriteVertices(std::int32_t stride, prim::stripe::Primitive* prims, std::int32_t count,
                   const std::int32_t* liveIndices, const DrawInfo& pass, const QuadDrawParams& params,
                   const res::Stripe& res, std::uint8_t* out, std::uint8_t premultiplied)
{
    // No null check is needed, because WriterFor always returns a table entry.
    WriterFor(res.stripeMode, premultiplied)(prims, liveIndices, stride, count, pass, params, res, out);
    if (res.hasCollisionChild) {
        // Positions are recorded only when the node has a collision child.
        RecordWorldPositions<false>(prims, liveIndices, count);
    }
}

}  // namespace pfx::draw::Stripe
