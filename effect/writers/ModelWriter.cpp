/*
 * Fills one ModelInstance per live primitive with a world matrix, colour, texture offset and time.
 * WriteVertices picks a writer for the orientation mode and colour family through WriterFor, and
 * writes collapsed instances when the mode is out of range. Each writer walks the live indices,
 * orients the matrix for its mode, adds colour and time, then copies the finished record to
 * out[i]. The movement modes 3 and 4 read the primitive's previous world position and motion
 * delta. WriteVertices calls RecordWorldPositions for them, and for resources with a collision
 * child, even when nothing was written.
 */
#include "effect/writers/ModelWriter.h"

#include <cstring>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/writers/CameraRoll.h"
#include "effect/writers/Orientation.h"
#include "effect/writers/WorldPosition.h"

namespace pfx::draw::Model {
namespace {

using math::Matrix;
using math::Vector;

// world is row-major: row r occupies entries 4r to 4r + 3.
void PutRow(ModelInstance& r, int row, const Vector& v)
{
    r.world[4 * row] = v.x;
    r.world[4 * row + 1] = v.y;
    r.world[4 * row + 2] = v.z;
    r.world[4 * row + 3] = v.w;
}

Vector Row(const Matrix& M, int row) { return Vector{M.At(row, 0), M.At(row, 1), M.At(row, 2), M.At(row, 3)}; }

// Colour, texture offset and time. The premultiplied family with blend mode 4 or 5 multiplies
// red, green and blue by the primitive's alpha first; (r a)(1 - f) and (1 - f)(r a) are the
// same product. Nothing is clamped.
void PutColourAndTime(ModelInstance& r, const prim::model::Primitive& p, const prim::Life& life, const Vector& parent,
                      const res::Model& res, bool premultiply)
{
    // f blends each colour channel toward the parent's, and q does the same for alpha.
    const float f = res.colorFactor;
    const float q = res.alphaFactor;
    const Vector& c = p.colour;
    const float channels[3] = {premultiply ? c.x * c.w : c.x, premultiply ? c.y * c.w : c.y,
                               premultiply ? c.z * c.w : c.z};
    const float parents[3] = {parent.x, parent.y, parent.z};
    for (int k = 0; k < 3; ++k) {
        // For example, f = 0.25, channel 0.8 and parent 0.4 give 0.75 * 0.8 + 0.4 * 0.25 = 0.7.
        r.color[k] = (1.0f - f) * channels[k] + parents[k] * f;
    }
    // Rule 1 multiplies parent alpha, own alpha and q, except that q = 0 keeps the primitive's own
    // alpha alone. Any other rule interpolates linearly.
    if (res.alphaRule == 1) {
        r.color[3] = q == 0.0f ? c.w : (parent.w * c.w) * q;
    } else {
        r.color[3] = (1.0f - q) * c.w + parent.w * q;
    }
    r.uvOffset[0] = p.textureScroll[0];
    r.uvOffset[1] = p.textureScroll[1];
    // Age is scaled by 1/65536, so an age of 98304 gives 1.5.
    r.time = static_cast<float>(life.age) * (1.0f / 65536.0f);
}

// Column j of rows 0-2 times the parent's scale component j.
void ScaleColumns(Matrix& M, const Vector& s)
{
    // Touches only the 3x3 part. Row 3 and column 3 stay as they are.
    for (int row = 0; row < 3; ++row) {
        M.At(row, 0) *= s.x;
        M.At(row, 1) *= s.y;
        M.At(row, 2) *= s.z;
    }
}

// Scale, then the roll about z when it is not 0 (modes 0 and 2).
Matrix ScaledAndRolled(const prim::model::Primitive& p)
{
    Matrix M;
    // The direct entries give the same bits as the matrix operations. The matrix operations run
    // only when a value is not finite.
    if (!ScaledRoll(p.scale, p.rotation.z, M)) {
        Matrix::SetScale3x3FromVector(p.scale, M);
        if (p.rotation.z != 0.0f) {
            Matrix::RotateZ(p.rotation.z, M);
        }
    }
    // parentScale must point to a valid vector.
    ScaleColumns(M, *p.parentScale);
    return M;
}

// Rows 0-2 of M placed at `position` (w taken as 1) and carried through the parent matrix; the
// modifier offset added in double precision, w 1 (modes 1, 3 and 4).
void PutThroughParent(ModelInstance& r, Matrix& M, const prim::model::Primitive& p)
{
    // Row 3 becomes the position, then world = M times the parent matrix. After the whole copy,
    // the translation row is overwritten with the modifier offset added in double and rounded
    // once.
    Matrix::SetTranslationRow(M, p.position.x, p.position.y, p.position.z);
    Matrix world;
    Matrix::MultiplyTo(world, M, *p.parentMatrix);
    std::memcpy(r.world, world.m, sizeof r.world);
    r.world[12] = static_cast<float>(static_cast<double>(world.At(3, 0)) + static_cast<double>(p.modifierOffset.x));
    r.world[13] = static_cast<float>(static_cast<double>(world.At(3, 1)) + static_cast<double>(p.modifierOffset.y));
    r.world[14] = static_cast<float>(static_cast<double>(world.At(3, 2)) + static_cast<double>(p.modifierOffset.z));
    r.world[15] = 1.0f;
}

// A collapsed instance: no extent, at the world position.
void PutCollapsed(ModelInstance& r, const Vector& W)
{
    // Rows 0 to 2 become zero and row 3 takes W as given, including its w.
    std::memset(r.world, 0, 12 * sizeof(float));
    PutRow(r, 3, W);
}

// True for a zero delta whose w is exactly 1.
bool NoMovement(const Vector& m) { return m.x == 0.0f && m.y == 0.0f && m.z == 0.0f && m.w == 1.0f; }

template <int Mode, Family F>
void Orient(ModelInstance& r, const prim::model::Primitive& p, const Vector& W, const DrawInfo& drawInfo,
            const QuadDrawParams& params)
{
    if constexpr (Mode == 0) {
        // Each row goes through the camera matrix with w 0, so the camera's translation never
        // enters. The parent matrix is not used in this mode.
        const Matrix M = ScaledAndRolled(p);
        for (int row = 0; row < 3; ++row) {
            PutRow(r, row, math::TransformRow(Vector{M.At(row, 0), M.At(row, 1), M.At(row, 2), 0.0f},
                                              drawInfo.cameraMatrix));
        }
        PutRow(r, 3, W);
    } else if constexpr (Mode == 1) {
        Matrix M;
        Matrix::SetScale3x3FromVector(p.scale, M);
        RotateEuler<F>(M, p.rotation);
        PutThroughParent(r, M, p);
    } else if constexpr (Mode == 2) {
        Matrix M = ScaledAndRolled(p);
        // Only this mode reads params.eyePoint.
        FaceToward(M, params.eyePoint, W);
        for (int row = 0; row < 3; ++row) {
            PutRow(r, row, Row(M, row));
        }
        PutRow(r, 3, W);
    } else {
        // No recorded movement: collapsed, placed at W rather than left where a reused record was.
        if (NoMovement(p.motionDelta)) {
            PutCollapsed(r, W);
            return;
        }
        Matrix M;
        Matrix::SetScale3x3FromVector(p.scale, M);
        RotateEuler<F>(M, p.rotation);
        // Y is turned onto the movement direction, worked out from W, the previous world position
        // and the recorded delta.
        Vector d = MovementDirection(W, p.previousWorldPosition, p.motionDelta);
        AlignYTo(M, d, Acos::Double);
        if constexpr (Mode == 4) {
            // Row 3 of the camera matrix serves as the eye, and the vector from W to it is passed
            // to turn the primitive about its path.
            const Matrix& C = drawInfo.cameraMatrix;
            TurnAboutPathTowardEye(M, d, Vector{C.At(3, 0) - W.x, C.At(3, 1) - W.y, C.At(3, 2) - W.z, 0.0f},
                                   Acos::Double);
        }
        PutThroughParent(r, M, p);
    }
}

const Vector& ParentColour(const QuadDrawParams& params)
{
    static const Vector kWhite{1, 1, 1, 1};
    // Without a parent colour the blend is toward opaque white.
    return params.parentColor ? *params.parentColor : kWhite;
}

template <int Mode, Family F>
void WriteInstances(const prim::model::Primitive* prims, const prim::Life* lives, const std::int32_t* liveIndices,
                    std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params,
                    const res::Model& res, ModelInstance* out)
{
    // Only the premultiplied family with blend mode 4 or 5 multiplies by alpha. Computed once per
    // call, not per primitive.
    const bool premultiply = F == Family::Premultiplied && (res.blendMode == 4 || res.blendMode == 5);
    const Vector& parent = ParentColour(params);
    for (std::int32_t i = 0; i < liveCount; ++i) {
        const prim::model::Primitive& p = prims[liveIndices[i]];
        // Built in a local and copied whole, so each out[i] is written once in one piece.
        ModelInstance r;
        Orient<Mode, F>(r, p, WorldPosition(p), drawInfo, params);
        PutColourAndTime(r, p, lives[liveIndices[i]], parent, res, premultiply);
        std::memcpy(&out[i], &r, sizeof r);
    }
}

}  // namespace

// Defines one named writer per mode and family, ten in all, each forwarding to WriteInstances.
#define VIREO_MODEL_WRITER(MODE, FAMILY)                                                                             \
    void WriteVertices_Mode##MODE##_##FAMILY(const prim::model::Primitive* prims, const prim::Life* lives,           \
                                             const std::int32_t* liveIndices, std::int32_t liveCount,                  \
                                             const DrawInfo& drawInfo, const QuadDrawParams& params,                   \
                                             const res::Model& res, ModelInstance* out)                                \
    {                                                                                                                 \
        WriteInstances<MODE, Family::FAMILY>(prims, lives, liveIndices, liveCount, drawInfo, params, res, out);       \
    }
VIREO_MODEL_WRITER(0, Straight)
VIREO_MODEL_WRITER(1, Straight)
VIREO_MODEL_WRITER(2, Straight)
VIREO_MODEL_WRITER(3, Straight)
VIREO_MODEL_WRITER(4, Straight)
VIREO_MODEL_WRITER(0, Premultiplied)
VIREO_MODEL_WRITER(1, Premultiplied)
VIREO_MODEL_WRITER(2, Premultiplied)
VIREO_MODEL_WRITER(3, Premultiplied)
VIREO_MODEL_WRITER(4, Premultiplied)
#undef VIREO_MODEL_WRITER

Writer WriterFor(std::int32_t orientationMode, std::uint8_t premultiplied)
{
    // Indexed by orientation mode 0 to 4.
    static constexpr Writer kStraight[5] = {WriteVertices_Mode0_Straight, WriteVertices_Mode1_Straight,
                                            WriteVertices_Mode2_Straight, WriteVertices_Mode3_Straight,
                                            WriteVertices_Mode4_Straight};
    static constexpr Writer kPremultiplied[5] = {
        WriteVertices_Mode0_Premultiplied, WriteVertices_Mode1_Premultiplied, WriteVertices_Mode2_Premultiplied,
        WriteVertices_Mode3_Premultiplied, WriteVertices_Mode4_Premultiplied};
    // An out-of-range mode gives no writer, and WriteVertices then writes collapsed instances.
    if (orientationMode < 0 || orientationMode > 4) {
        return nullptr;
    }
    // Only the value 1 selects premultiplied. Every other value, including other non-zero ones,
    // takes straight.
    return premultiplied == 1 ? kPremultiplied[orientationMode] : kStraight[orientationMode];
}

// Same record as the writers, but with zero extent at the world position. Colour follows the same
// rule as WriterFor: premultiply only for the value 1 and blend mode 4 or 5.
void WriteCollapsed(const prim::model::Primitive* prims, const prim::Life* lives, const std::int32_t* liveIndices,
                    std::int32_t liveCount, const QuadDrawParams& params, const res::Model& res,
                    std::uint8_t premultiplied, ModelInstance* out)
{
    const bool premultiply = premultiplied == 1 && (res.blendMode == 4 || res.blendMode == 5);
    for (std::int32_t i = 0; i < liveCount; ++i) {
        const prim::model::Primitive& p = prims[liveIndices[i]];
        ModelInstance r;
        PutCollapsed(r, WorldPosition(p));
        PutColourAndTime(r, p, lives[liveIndices[i]], ParentColour(params), res, premultiply);
        std::memcpy(&out[i], &r, sizeof r);
    }
}

void WriteVertices(const QuadDrawParams& params, ModelInstance* out, const std::int32_t* liveSlice,
                   prim::model::Primitive* prims, const prim::Life* lives, std::int32_t count, const DrawInfo& pass,
                   const res::Model& res, std::uint8_t premultiplied)
{
    // A null output or a count of zero or less writes nothing. The recording below still runs.
    if (out && count > 0) {
        if (const Writer writer = WriterFor(res.orientationMode, premultiplied)) {
            writer(prims, lives, liveSlice, count, pass, params, res, out);
        } else {
            WriteCollapsed(prims, lives, liveSlice, count, params, res, premultiplied, out);
        }
    }
    // Modes 3 and 4 and collision children get their world positions recorded after the writing.
    if (res.orientationMode == 3 || res.orientationMode == 4 || res.hasCollisionChild) {
        RecordWorldPositions<true>(prims, liveSlice, count);
    }
}

}  // namespace pfx::draw::Model
