/*
 * Rebuilds a primitive's per-step parent matrix from the emitter's three inheritance modes.
 * Rotation picks the base matrix, scale then rescales its three axis rows, and position finally
 * overwrites the translation row. A mode that needs a birth pointer leaves that part of the entry
 * unchanged when the pointer is null.
 */
#include "effect/runtime/instance/ParentTransforms.h"

#include "effect/runtime/instance/EmitterKinds.h"

namespace pfx::obj::emitter {

void InheritanceModes(const Base& emitter, std::int32_t modes[3])
{
    // The three modes are consecutive 4-byte fields at the kind's offset, in the order position,
    // rotation, scale.
    const std::uint32_t at = KindOf(emitter.kind).inheritanceModes;
    for (int i = 0; i < 3; ++i) {
        modes[i] = emitter.image->Field(*emitter.record, at + 4u * static_cast<std::uint32_t>(i));
    }
}

namespace detail {

void ApplyParentTransform(std::int32_t positionMode, std::int32_t rotationMode, std::int32_t scaleMode,
                          const SpawnTransform& slot, const math::Matrix* birthMatrix, const math::Vector* birthScale,
                          MatrixEntry& entry)
{
    math::Matrix& P = entry.matrix;
    if (rotationMode == 0) {
        math::Matrix::MakeIdentity(P);
    } else if (rotationMode == 1) {
        P = slot.worldMatrix;
    } else if (rotationMode == 2 && birthMatrix) {
        P = *birthMatrix;
    }
    if (scaleMode == 0) {
        const math::Vector& s = slot.worldScale;
        // A world scale of (0, 0, 0, 1) resets the 3x3 to identity. Any other scale normalises
        // each row to length 1.
        if (s.x == 0.0f && s.y == 0.0f && s.z == 0.0f && s.w == 1.0f) {
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    P.m[r * 4 + c] = r == c ? 1.0f : 0.0f;
                }
            }
        } else {
            for (int r = 0; r < 3; ++r) {
                SetRowLength(P, r, 1.0f);
            }
        }
        entry.scale = math::Vector{1, 1, 1, 1};
    } else if (scaleMode == 1 || (scaleMode == 2 && birthScale)) {
        const math::Vector& s = scaleMode == 1 ? slot.worldScale : *birthScale;
        // For example, row (0, 3, 4) with s.x = 2 becomes (0, 1.2, 1.6).
        SetRowLength(P, 0, s.x);
        SetRowLength(P, 1, s.y);
        SetRowLength(P, 2, s.z);
        entry.scale = s;
    }
    if (positionMode == 0 || (positionMode == 1 && birthMatrix)) {
        const math::Matrix& source = positionMode == 0 ? slot.worldMatrix : *birthMatrix;
        P.m[12] = source.m[12];
        P.m[13] = source.m[13];
        P.m[14] = source.m[14];
        // w is forced to 1 whichever matrix the translation came from.
        P.m[15] = 1.0f;
    }
}

}  // namespace detail
}  // namespace pfx::obj::emitter
