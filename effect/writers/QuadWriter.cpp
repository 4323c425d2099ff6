#include "effect/writers/QuadWriter.h"

#include <cstring>

#include "effect/runtime/math/Extended.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/writers/QuadFrame.h"

namespace pfx::draw::Quad {
namespace {

// Mode 0: the quad in the camera's plane, scaled and turned about its own z axis.
struct Mode0Straight {
    static void Step(const prim::quad::Primitive& p, const DrawInfo& drawInfo, const QuadDrawParams&,
                     const res::Quad&, const math::Vector&, float, bool format5, Orientation& o)
    {
        const float theta = p.rotation.z;
        math::Matrix M;
        math::Matrix::SetScale3x3FromVector(p.scale, M);
        if (!(theta == 0.0f)) {
            math::Matrix::RotateZ(theta, M);
        }
        math::Matrix::Multiply3x3(M, drawInfo.cameraMatrix);
        for (int r = 0; r < 3; ++r) {
            o.a[r] = math::Vector{M.At(r, 0), M.At(r, 1), M.At(r, 2), 0.0f};
        }
        if (format5) {
            const float s = math::extended::Sin(theta);
            const float c = math::extended::Cos(theta);
            const math::Matrix& C = drawInfo.cameraMatrix;
            o.tangent = math::Vector{-(c * C.At(1, 0) + s * C.At(0, 0)), -(s * C.At(0, 1) + c * C.At(1, 1)),
                                     -(s * C.At(0, 2) + c * C.At(1, 2)), 0.0f};
            o.binormal = math::Vector{c * C.At(0, 0) - s * C.At(1, 0), c * C.At(0, 1) - s * C.At(1, 1),
                                      c * C.At(0, 2) - s * C.At(1, 2), 0.0f};
            o.normal = math::Vector{-C.At(2, 0), -C.At(2, 1), -C.At(2, 2), 0.0f};
        }
    }
    static std::uint32_t Colour(const math::Vector& c, const math::Vector& parent, const res::Quad& res)
    {
        return StraightColour(c, parent, res);
    }
};

// The members whose orientation is not built yet write empty quads in their space.
void Empty(const prim::quad::Primitive*, const std::int32_t*, std::int32_t stride, std::int32_t liveCount,
           const DrawInfo&, const QuadDrawParams&, const res::Quad&, std::uint8_t* out)
{
    WriteEmptyQuads(stride, liveCount, out);
}


}  // namespace

void WriteEmptyQuads(std::int32_t stride, std::int32_t liveCount, std::uint8_t* out)
{
    if (liveCount > 0 && stride > 0) {
        std::memset(out, 0, static_cast<std::size_t>(liveCount) * 6 * static_cast<std::size_t>(stride));
    }
}

void WriteVertices_Mode0_Straight(const prim::quad::Primitive* prims, const std::int32_t* liveIndices,
                                  std::int32_t stride, std::int32_t liveCount, const DrawInfo& drawInfo,
                                  const QuadDrawParams& params, const res::Quad& res, std::uint8_t* out)
{
    WriteFrame<Mode0Straight>(prims, liveIndices, stride, liveCount, drawInfo, params, res, out);
}

#define VIREO_EMPTY_WRITER(name)                                                                                       \
    void name(const prim::quad::Primitive* prims, const std::int32_t* liveIndices, std::int32_t stride,               \
              std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params, const res::Quad& res,   \
              std::uint8_t* out)                                                                                       \
    {                                                                                                                  \
        Empty(prims, liveIndices, stride, liveCount, drawInfo, params, res, out);                                      \
    }
VIREO_EMPTY_WRITER(WriteVertices_Mode1_Straight)
VIREO_EMPTY_WRITER(WriteVertices_Mode2_Straight)
VIREO_EMPTY_WRITER(WriteVertices_Mode3_Straight)
VIREO_EMPTY_WRITER(WriteVertices_Mode4_Straight)
VIREO_EMPTY_WRITER(WriteVertices_Mode5_Straight)
VIREO_EMPTY_WRITER(WriteVertices_Mode0_Premultiplied)
VIREO_EMPTY_WRITER(WriteVertices_Mode1_Premultiplied)
VIREO_EMPTY_WRITER(WriteVertices_Mode2_Premultiplied)
VIREO_EMPTY_WRITER(WriteVertices_Mode3_Premultiplied)
VIREO_EMPTY_WRITER(WriteVertices_Mode4_Premultiplied)
VIREO_EMPTY_WRITER(WriteVertices_Mode5_Premultiplied)
#undef VIREO_EMPTY_WRITER

Writer WriterFor(std::int32_t orientationMode, std::uint8_t premultiplied)
{
    static constexpr Writer kStraight[6] = {WriteVertices_Mode0_Straight, WriteVertices_Mode1_Straight,
                                            WriteVertices_Mode2_Straight, WriteVertices_Mode3_Straight,
                                            WriteVertices_Mode4_Straight, WriteVertices_Mode5_Straight};
    static constexpr Writer kPremultiplied[6] = {
        WriteVertices_Mode0_Premultiplied, WriteVertices_Mode1_Premultiplied, WriteVertices_Mode2_Premultiplied,
        WriteVertices_Mode3_Premultiplied, WriteVertices_Mode4_Premultiplied, WriteVertices_Mode5_Premultiplied};
    if (orientationMode < 0 || orientationMode > 5) {
        return nullptr;
    }
    return premultiplied == 1 ? kPremultiplied[orientationMode] : kStraight[orientationMode];
}

void WriteVertices(std::uint8_t* destination, const QuadDrawParams& params, std::int32_t stride,
                   prim::quad::Primitive* prims, std::int32_t count, const std::int32_t* liveSlice,
                   const DrawInfo& pass, const res::Quad& res, std::uint8_t premultiplied)
{
    if (const Writer writer = WriterFor(res.orientationMode, premultiplied)) {
        writer(prims, liveSlice, stride, count, pass, params, res, destination);
    } else {
        WriteEmptyQuads(stride, count, destination);
    }
    if (res.orientationMode != 4 && res.orientationMode != 5 && !res.hasCollisionChild) {
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        prim::quad::Primitive& p = prims[liveSlice[i]];
        const math::Matrix& M = *p.parentMatrix;
        const math::Vector& q = p.position;
        math::Vector W{q.x * M.m[0] + q.y * M.m[4] + q.z * M.m[8] + q.w * M.m[12],
                       q.x * M.m[1] + q.y * M.m[5] + q.z * M.m[9] + q.w * M.m[13],
                       q.x * M.m[2] + q.y * M.m[6] + q.z * M.m[10] + q.w * M.m[14],
                       q.x * M.m[3] + q.y * M.m[7] + q.z * M.m[11] + q.w * M.m[15]};
        W.x += p.modifierOffset.x;
        W.y += p.modifierOffset.y;
        W.z += p.modifierOffset.z;
        const math::Vector& previous = p.previousWorldPosition;
        // A NaN in either counts as a difference.
        const bool same = W.x == previous.x && W.y == previous.y && W.z == previous.z && W.w == previous.w;
        if (!same) {
            p.motionDelta.x = W.x - previous.x;
            p.motionDelta.y = W.y - previous.y;
            p.motionDelta.z = W.z - previous.z;
            p.previousWorldPosition = W;
        }
    }
}

}  // namespace pfx::draw::Quad
