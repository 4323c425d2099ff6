/*
 * Builds twelve quad vertex writers, one for each orientation mode 0-5 in each alpha family, and
 * the dispatcher that picks one of them. Each mode is a QuadOrient specialisation whose Step fills
 * `o.a`, the quad's three scaled and turned axis rows, and, when `format5` is set, a tangent,
 * binormal and normal frame. WriteFrame runs Step for each listed primitive and writes that
 * primitive's vertices. WriteMember ties a mode and family to WriteFrame, the macro gives each
 * pair a named entry point, and WriterFor maps a mode and flag to one of them. WriteVertices calls
 * the chosen writer and only then records world positions, so a writer never sees positions
 * recorded in the same call.
 */
#include "effect/writers/QuadWriter.h"

#include <cstring>

#include "effect/runtime/math/Extended.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/writers/CameraRoll.h"
#include "effect/writers/QuadFrame.h"
#include "effect/writers/WorldPosition.h"

namespace pfx::draw::Quad {
namespace {

// Copies the three rows into tangent, binormal and normal, in that order.
void SetTangentFrame(const math::Vector rows[3], Orientation& o)
{
    o.tangent = rows[0];
    o.binormal = rows[1];
    o.normal = rows[2];
}

// The tangent frame of modes 1 and 3: Rx Ry Rz times the parent, whatever the family.
void EulerTangentFrame(const prim::quad::Primitive& p, Orientation& o)
{
    math::Vector rows[3];
    // The `draw::` qualifier is needed: an unqualified name would find this three-argument
    // function first, hide the namespace-level overload, and fail to compile.
    draw::EulerTangentFrame(p.rotation, *p.parentMatrix, rows);
    SetTangentFrame(rows, o);
}

// The tangent frame of modes 2, 4 and 5: the parent's rows as they are.
void ParentTangentFrame(const prim::quad::Primitive& p, Orientation& o)
{
    math::Vector rows[3];
    // The parent's rows are used without normalising, unlike mode 1's straight axes, so a scaled
    // parent gives a scaled frame.
    UpperRows(*p.parentMatrix, rows);
    SetTangentFrame(rows, o);
}

// One orientation step per (mode, family); the frame (QuadFrame.h) does the rest.
template <int Mode, Family F>
struct QuadOrient;

// Mode 0: the quad in the camera's plane, scaled and turned about its own z axis.
template <Family F>
struct QuadOrient<0, F> {
    static constexpr Family kFamily = F;
    // Mode 0 takes this instead of the DrawInfo that the other modes get, so the camera rows can
    // be built once per writer call rather than once per primitive.
    struct PerCall {
        explicit PerCall(const DrawInfo& info) : drawInfo(info), camera(info.cameraMatrix) {}
        // Only a reference is kept, so a PerCall must not outlive the DrawInfo it was built from.
        const DrawInfo& drawInfo;
        CameraRows camera;
    };
    // Inlined into the frame's loop, where `format5` is a constant.
    [[gnu::always_inline]] static void Step(const prim::quad::Primitive& p, const PerCall& perCall,
                                            const QuadDrawParams&, const res::Quad&, const math::Vector&, float,
                                            bool format5, Orientation& o)
    {
        const DrawInfo& drawInfo = perCall.drawInfo;
        // Only the z angle is used; this mode ignores the x and y turns.
        const float theta = p.rotation.z;
        ScaleRollCamera(p.scale, theta, perCall.camera, o.a);
        if (format5) {
            // The frame is the camera's first two rows turned by theta. At theta 0 it becomes
            // tangent = -row 1, binormal = row 0, normal = -row 2.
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
};

// Mode 1: the primitive's own Euler turn in world axes. The straight family carries it by the
// parent's normalised rows; the premultiplied one turns the corners by the parent afterwards,
// and only with `scaleInheritance`.
template <Family F>
struct QuadOrient<1, F> {
    static constexpr Family kFamily = F;
    // In this file only modes 1 and 2 declare this constant.
    static constexpr bool kParentTurnsCorners = true;
    static void Step(const prim::quad::Primitive& p, const DrawInfo&, const QuadDrawParams&, const res::Quad&,
                     const math::Vector&, float, bool format5, Orientation& o)
    {
        math::Matrix M;
        math::Matrix::SetScale3x3FromVector(p.scale, M);
        // RotateEuler is templated on the family, so the two families may apply the three turns
        // differently.
        RotateEuler<F>(M, p.rotation);
        if constexpr (F == Family::Straight) {
            math::Matrix N;
            math::Vector rows[3];
            // Normalising the parent's rows keeps only its turn. For example, a row (2, 0, 0)
            // becomes (1, 0, 0), so p.scale alone sets the size.
            UpperRows(*p.parentMatrix, rows);
            for (int r = 0; r < 3; ++r) {
                math::Normalize3(rows[r]);
                N.At(r, 0) = rows[r].x;
                N.At(r, 1) = rows[r].y;
                N.At(r, 2) = rows[r].z;
            }
            // Only the 3x3 parts are multiplied, and only those entries of N are written.
            math::Matrix::Multiply3x3(M, N);
        }
        UpperRows(M, o.a);
        if (format5) {
            EulerTangentFrame(p, o);
        }
    }
};

// Mode 2: each quad, scaled and rolled, faces the eye point of the draw.
template <Family F>
struct QuadOrient<2, F> {
    static constexpr Family kFamily = F;
    static constexpr bool kParentTurnsCorners = true;
    static void Step(const prim::quad::Primitive& p, const DrawInfo&, const QuadDrawParams& params, const res::Quad&,
                     const math::Vector& base, float, bool format5, Orientation& o)
    {
        math::Matrix M;
        math::Matrix::SetScale3x3FromVector(p.scale, M);
        // Because the test is written as `!(== 0)`, a NaN angle still reaches RotateZ. Only the z
        // angle is used.
        if (!(p.rotation.z == 0.0f)) {
            math::Matrix::RotateZ(p.rotation.z, M);
        }
        // The roll is applied before the facing turn, so it spins the quad within its facing
        // plane.
        FaceToward(M, params.eyePoint, base);
        UpperRows(M, o.a);
        if (format5) {
            // The frame is the parent's rows, whatever the roll or facing.
            ParentTangentFrame(p, o);
        }
    }
};

// Mode 3: the quad keeps its own up axis (from its bottom edge to its top edge after its own
// turn) and swings about it toward the camera position.
template <Family F>
struct QuadOrient<3, F> {
    static constexpr Family kFamily = F;
    static void Step(const prim::quad::Primitive& p, const DrawInfo& drawInfo, const QuadDrawParams&,
                     const res::Quad& res, const math::Vector& base, float, bool format5, Orientation& o)
    {
        math::Matrix L;
        math::Matrix::SetScale3x3FromVector(p.scale, L);
        RotateEuler<F>(L, p.rotation);
        // Parent scale is inherited only for a non-zero flag. The straight family applies it to
        // the corners and pivot, and the premultiplied family turns the results by the parent
        // matrix.
        const bool scaleByParent = res.scaleInheritance != 0;
        // The pivot is added only when it is not the zero point.
        const bool hasPivot = !math::IsZeroPoint(res.pivot);
        const math::Vector& parentScale = *p.parentScale;
        // All four stored corners, in every layout.
        math::Vector d[4];
        for (int k = 0; k < 4; ++k) {
            math::Vector c = p.corners[k];
            math::Vector pivot = res.pivot;
            if (F == Family::Straight && scaleByParent) {
                c = Scaled(c, parentScale);
                pivot = Scaled(pivot, parentScale);
            }
            if (hasPivot) {
                c.x += pivot.x;
                c.y += pivot.y;
                c.z += pivot.z;
            }
            // Each corner is pivot-shifted first, then turned and scaled by L.
            d[k] = Turned(c, L);
            if (F == Family::Premultiplied && scaleByParent) {
                d[k] = Turned(d[k], *p.parentMatrix);
            }
        }
        // Adding base has no effect on `up`, because it cancels in top minus bottom.
        const auto midpoint = [&base](const math::Vector& a, const math::Vector& b) {
            return math::Vector{base.x + (a.x + b.x) * 0.5f, base.y + (a.y + b.y) * 0.5f,
                                base.z + (a.z + b.z) * 0.5f, 1.0f};
        };
        // Example: with L as identity and corners 0 and 1 at y = +1 and corners 2 and 3 at y = -1,
        // top is base + (0, 1, 0), bottom is base - (0, 1, 0), and up is (0, 1, 0).
        const math::Vector top = midpoint(d[0], d[1]);
        const math::Vector bottom = midpoint(d[2], d[3]);
        math::Vector up{top.x - bottom.x, top.y - bottom.y, top.z - bottom.z, 1.0f};
        math::Normalize3(up);
        const math::Matrix& C = drawInfo.cameraMatrix;
        // Row 3 of the camera matrix is taken as the camera position. The view direction runs from
        // it to the quad's base.
        math::Vector view{base.x - C.At(3, 0), base.y - C.At(3, 1), base.z - C.At(3, 2), 1.0f};
        math::Normalize3(view);
        math::Vector side;
        // `side` is perpendicular to both view and up. `facing` = side × up is perpendicular to
        // up, which keeps the quad's own up axis fixed.
        math::Cross3(side, view, up);
        math::Normalize3(side);
        math::Vector facing;
        math::Cross3(facing, side, up);
        math::Normalize3(facing);
        const math::Vector& s = p.scale;
        // Normalising up discards the length L gave it, so p.scale is applied here once per axis.
        o.a[0] = math::Vector{s.x * side.x, s.x * side.y, s.x * side.z, 0.0f};
        o.a[1] = math::Vector{s.y * up.x, s.y * up.y, s.y * up.z, 0.0f};
        o.a[2] = math::Vector{s.z * facing.x, s.z * facing.y, s.z * facing.z, 0.0f};
        if (format5) {
            // The tangent frame comes from the Euler turn, not from the billboarded axes.
            EulerTangentFrame(p, o);
        }
    }
};

// Modes 4 and 5: +Y of the scaled and turned quad runs along the direction of movement that the
// dispatch recorded; mode 5 then turns the quad about that direction toward the camera position.
// A primitive without a recorded movement is collapsed onto its base.
template <int Mode, Family F>
struct MovementOrient {
    static constexpr Family kFamily = F;
    static void Step(const prim::quad::Primitive& p, const DrawInfo& drawInfo, const QuadDrawParams&,
                     const res::Quad&, const math::Vector& base, float w, bool format5, Orientation& o)
    {
        // The frame is filled before the early return, so a collapsed quad still gets one.
        if (format5) {
            ParentTangentFrame(p, o);
        }
        if (math::IsZeroPoint(p.motionDelta)) {
            // All three axes set to zero put all four corners on base.
            for (math::Vector& row : o.a) {
                row = math::Vector{0.0f, 0.0f, 0.0f, 0.0f};
            }
            return;
        }
        math::Matrix M;
        math::Matrix::SetScale3x3FromVector(p.scale, M);
        RotateEuler<F>(M, p.rotation);
        // The caller's `w` becomes the position's fourth component before MovementDirection
        // compares it with the previous world position.
        const math::Vector position{base.x, base.y, base.z, w};
        math::Vector d = MovementDirection(position, p.previousWorldPosition, p.motionDelta);
        // Y is aligned after the scale and Euler turn, so the movement direction replaces the
        // turned up axis.
        AlignYTo(M, d);
        if constexpr (Mode == 5) {
            const math::Matrix& C = drawInfo.cameraMatrix;
            // The turn target is the vector from the quad's position to the camera's translation
            // row.
            TurnAboutPathTowardEye(
                M, d, math::Vector{C.At(3, 0) - position.x, C.At(3, 1) - position.y, C.At(3, 2) - position.z, 1.0f});
        }
        UpperRows(M, o.a);
    }
};

// Modes 4 and 5 inherit MovementOrient, so they do not declare kParentTurnsCorners.
template <Family F>
struct QuadOrient<4, F> : MovementOrient<4, F> {};
template <Family F>
struct QuadOrient<5, F> : MovementOrient<5, F> {};

// Binds one (mode, family) pair to the shared frame loop through the QuadOrient type.
template <int Mode, Family F>
void WriteMember(const prim::quad::Primitive* prims, const std::int32_t* liveIndices, std::int32_t stride,
                 std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params, const res::Quad& res,
                 std::uint8_t* out)
{
    WriteFrame<QuadOrient<Mode, F>>(prims, liveIndices, stride, liveCount, drawInfo, params, res, out);
}

}  // namespace

// Six vertices per primitive are zeroed. For example, liveCount 3 and stride 32 clear 576 bytes.
// The size_t casts keep the product from overflowing int32. A count or stride of zero or less
// writes nothing.
void WriteEmptyQuads(std::int32_t stride, std::int32_t liveCount, std::uint8_t* out)
{
    if (liveCount > 0 && stride > 0) {
        std::memset(out, 0, static_cast<std::size_t>(liveCount) * 6 * static_cast<std::size_t>(stride));
    }
}

// Defines one named, non-template entry point per (mode, family), so each can sit in WriterFor's
// tables.
#define VIREO_QUAD_WRITER(mode, family)                                                                           \
    void WriteVertices_Mode##mode##_##family(const prim::quad::Primitive* prims, const std::int32_t* liveIndices,   \
                                             std::int32_t stride, std::int32_t liveCount, const DrawInfo& drawInfo, \
                                             const QuadDrawParams& params, const res::Quad& res, std::uint8_t* out) \
    {                                                                                                              \
        WriteMember<mode, Family::family>(prims, liveIndices, stride, liveCount, drawInfo, params, res, out);      \
    }
VIREO_QUAD_WRITER(0, Straight)
VIREO_QUAD_WRITER(1, Straight)
VIREO_QUAD_WRITER(2, Straight)
VIREO_QUAD_WRITER(3, Straight)
VIREO_QUAD_WRITER(4, Straight)
VIREO_QUAD_WRITER(5, Straight)
VIREO_QUAD_WRITER(0, Premultiplied)
VIREO_QUAD_WRITER(1, Premultiplied)
VIREO_QUAD_WRITER(2, Premultiplied)
VIREO_QUAD_WRITER(3, Premultiplied)
VIREO_QUAD_WRITER(4, Premultiplied)
VIREO_QUAD_WRITER(5, Premultiplied)
#undef VIREO_QUAD_WRITER

Writer WriterFor(std::int32_t orientationMode, std::uint8_t premultiplied)
{
    // The tables are indexed by orientation mode, and each slot holds that mode's writer.
    static constexpr Writer kStraight[6] = {WriteVertices_Mode0_Straight, WriteVertices_Mode1_Straight,
                                            WriteVertices_Mode2_Straight, WriteVertices_Mode3_Straight,
                                            WriteVertices_Mode4_Straight, WriteVertices_Mode5_Straight};
    static constexpr Writer kPremultiplied[6] = {
        WriteVertices_Mode0_Premultiplied, WriteVertices_Mode1_Premultiplied, WriteVertices_Mode2_Premultiplied,
        WriteVertices_Mode3_Premultiplied, WriteVertices_Mode4_Premultiplied, WriteVertices_Mode5_Premultiplied};
    // A mode outside 0-5 has no writer, and the caller then writes empty quads.
    if (orientationMode < 0 || orientationMode > 5) {
        return nullptr;
    }
    // Only a flag of exactly 1 selects premultiplied; any other value, 2 for example, gives the
    // straight writer.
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
    // World positions are recorded only for movement modes 4 and 5 or for a node with a collision
    // child. Every other case returns here.
    if (res.orientationMode != 4 && res.orientationMode != 5 && !res.hasCollisionChild) {
        return;
    }
    RecordWorldPositions<true>(prims, liveSlice, count);
}

}  // namespace pfx::draw::Quad
