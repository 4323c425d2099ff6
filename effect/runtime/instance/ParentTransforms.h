#pragma once

// Binding new primitives to the spawn slot that emitted them, and rebuilding each live
// primitive's parent matrix every step from the emitter's three inheritance modes. One
// template over the primitive record of each kind (every record starts with the four parent
// references). Matrix pool entries [0, capacity) are birth copies, [capacity, 2 capacity) the
// per-step parent matrices.

#include <cstdint>

#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/math/Extended.h"

namespace pfx::obj::emitter {

template <class P>
P& PrimitiveAt(Base& emitter, std::int32_t index)
{
    return *reinterpret_cast<P*>(emitter.primitives + sizeof(P) * static_cast<std::size_t>(index));
}

template <class P>
void BindParentTransforms(Base& emitter, std::int32_t first, std::int32_t end, SpawnTransform* slot)
{
    if (emitter.followsParent) {
        for (std::int32_t i = first; i < end; ++i) {
            P& p = PrimitiveAt<P>(emitter, i);
            p.parentMatrix = &slot->worldMatrix;
            p.parentScale = &slot->worldScale;
        }
    } else {
        MatrixEntry& birth = emitter.matrixPool[first];
        birth.matrix = slot->worldMatrix;
        birth.scale = slot->worldScale;
        emitter.ApplyTransformInheritance(birth.matrix, *emitter.record);
        const bool keeps = emitter.keepsBirth;
        for (std::int32_t i = first; i < end; ++i) {
            P& p = PrimitiveAt<P>(emitter, i);
            if (keeps) {
                p.parentMatrix = &birth.matrix;
                p.parentScale = &birth.scale;
            } else {
                p.birthMatrix = &birth.matrix;
                p.birthScale = &birth.scale;
            }
        }
    }
    for (std::int32_t i = first; i < end; ++i) {
        emitter.parentSlots[i] = slot;
    }
}

namespace detail {

// Row k of M rescaled to length; a zero row stays zero.
inline void SetRowLength(math::Matrix& M, int row, float length)
{
    float* r = &M.m[row * 4];
    const float squared = math::extended::Dot3(r[0], r[0], r[1], r[1], r[2], r[2]);
    if (squared > 0.0f) {
        const float factor = length / math::extended::Sqrt(squared);
        r[0] *= factor;
        r[1] *= factor;
        r[2] *= factor;
    }
}

void ApplyParentTransform(std::int32_t positionMode, std::int32_t rotationMode, std::int32_t scaleMode,
                          const SpawnTransform& slot, const math::Matrix* birthMatrix, const math::Vector* birthScale,
                          MatrixEntry& entry);

}  // namespace detail

// The inheritance modes of the emitter's record: position, rotation, scale.
void InheritanceModes(const Base& emitter, std::int32_t modes[3]);

template <class P>
void ApplyParentTransforms(Base& emitter)
{
    std::int32_t modes[3];
    InheritanceModes(emitter, modes);
    MatrixEntry* step = emitter.matrixPool + emitter.primitiveCapacity;
    for (std::int32_t l = 0; l < emitter.liveCount; ++l) {
        const std::int32_t i = emitter.liveList[l];
        P& p = PrimitiveAt<P>(emitter, i);
        MatrixEntry& entry = step[i];
        detail::ApplyParentTransform(modes[0], modes[1], modes[2], *emitter.parentSlots[i], p.birthMatrix,
                                     p.birthScale, entry);
        p.parentMatrix = &entry.matrix;
        p.parentScale = &entry.scale;
    }
}

}  // namespace pfx::obj::emitter
