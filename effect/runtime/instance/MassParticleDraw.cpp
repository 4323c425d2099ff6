/*
 * Hands a MassParticle emitter's listed generation records to the draw side. AppendDrawEntries
 * gives each listed record a view-depth key and one draw-list entry. MakeDrawEntry fills the
 * node's GPU-particle draw record from pool record 0 and from a generator's first listed record,
 * and consumes that record's stepped flag.
 */
#include "effect/runtime/instance/MassParticleDraw.h"

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/gpu/GpuParticleState.h"

namespace pfx::draw::MassParticle {

void AppendDrawEntries(const DrawInfo& pass, DrawList& list, prim::massparticle::Primitive* pool,
                       std::int32_t count, const std::int32_t* liveIndices, std::uint32_t nodeIndex,
                       std::uint32_t vertexBase)
{
    const math::Matrix& V = pass.viewMatrix;
    const float depthOffset = pass.cameraMatrix.At(3, 2);
    for (std::int32_t k = 0; k < count; ++k) {
        prim::massparticle::Primitive& p = pool[liveIndices[k]];
        if (p.parentMatrix) {
            const math::Matrix& M = *p.parentMatrix;
            // The depth is row 3 of the parent matrix dotted with column 2 of the view matrix,
            // minus the camera entry. A record with no parent matrix keeps its last depth.
            p.depth = M.At(3, 0) * V.At(0, 2) + M.At(3, 1) * V.At(1, 2) + M.At(3, 2) * V.At(2, 2) +
                      M.At(3, 3) * V.At(3, 2) - depthOffset;
        }
        // When the list is full, further entries are dropped, so count never passes capacity.
        if (list.count < list.capacity) {
            // The byte offset follows the list position, not the pool index: the third listed
            // record (k 2) gets vertexBase + 16.
            list.entries[list.count++] =
                DrawEntry{nodeIndex, 1, vertexBase + static_cast<std::uint32_t>(k) * kBytesPerRecord, p.depth};
        }
    }
}

void MakeDrawEntry(const std::int32_t* liveSlice, prim::massparticle::Primitive* pool, GpuParticleState& drawRecord,
                   const math::Vector* parentColour, std::uint8_t premultiplied)
{
    const prim::massparticle::Primitive& first = pool[0];
    // Record 0 is unbound only when its generator never emitted: keep the last matrix then.
    if (first.parentMatrix) {
        drawRecord.matrix = *first.parentMatrix;
    }
    if (first.parentScale) {
        drawRecord.parentScale = *first.parentScale;
    }
    drawRecord.slotColour = parentColour;
    drawRecord.generation = pool;
    prim::massparticle::Primitive& listed = pool[liveSlice[0]];
    drawRecord.stepped = listed.stepped;
    drawRecord.premultiplied = premultiplied == 1 ? 1 : 0;
    // Cleared so the next fill does not report the same step again until Update sets the flag.
    listed.stepped = 0;
}

}  // namespace pfx::draw::MassParticle
