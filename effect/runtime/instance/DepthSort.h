#pragma once

// Depth keys and draw-list entries of a sorting emitter's vertex pass, one template over the
// primitive records (every record has parentMatrix, position, modifierOffset and depth).

#include <algorithm>
#include <cstdint>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/data/DrawList.h"

namespace pfx::draw {

// Gives each listed primitive its view-space depth, then orders the list by it (ascending;
// equal keys in no particular order).
template <class P>
void ComputeSortDepth(const DrawInfo& pass, std::int32_t* liveIndices, P* primitives, std::int32_t count)
{
    if (count <= 0) {
        return;
    }
    const math::Matrix& V = pass.viewMatrix;
    const float cameraZ = pass.cameraMatrix.At(3, 2);
    for (std::int32_t i = 0; i < count; ++i) {
        P& p = primitives[liveIndices[i]];
        const math::Matrix& M = *p.parentMatrix;
        const math::Vector& q = p.position;
        const float w[4] = {q.x * M.m[0] + q.y * M.m[4] + q.z * M.m[8] + q.w * M.m[12],
                            q.x * M.m[1] + q.y * M.m[5] + q.z * M.m[9] + q.w * M.m[13],
                            q.x * M.m[2] + q.y * M.m[6] + q.z * M.m[10] + q.w * M.m[14],
                            q.x * M.m[3] + q.y * M.m[7] + q.z * M.m[11] + q.w * M.m[15]};
        const float x = w[0] + p.modifierOffset.x;
        const float y = w[1] + p.modifierOffset.y;
        const float z = w[2] + p.modifierOffset.z;
        p.depth = x * V.At(0, 2) + y * V.At(1, 2) + z * V.At(2, 2) + w[3] * V.At(3, 2) - cameraZ;
    }
    std::sort(liveIndices, liveIndices + count,
              [primitives](std::int32_t a, std::int32_t b) { return primitives[a].depth < primitives[b].depth; });
}

// One entry per primitive in list order: consecutive vertex positions from vertexBase.
template <class P>
void AppendDrawEntries(DrawList& list, const P* primitives, std::int32_t count, const std::int32_t* sortedIndices,
                       std::uint32_t vertexBase, std::uint32_t bytesPerPrimitive, std::uint32_t nodeIndex)
{
    for (std::int32_t i = 0; i < count && list.count < list.capacity; ++i) {
        list.entries[list.count++] =
            DrawEntry{nodeIndex, 1, vertexBase + static_cast<std::uint32_t>(i) * bytesPerPrimitive,
                      primitives[sortedIndices[i]].depth};
    }
}

}  // namespace pfx::draw
