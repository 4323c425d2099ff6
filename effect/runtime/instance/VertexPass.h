#pragma once

// What every emitter's vertex pass does the same way: its draw record in the current vertex
// buffer's row, the point that look-at orientation faces, and the frame of a pass that writes
// a fixed number of bytes per primitive (RunVertexPass): the node's write position, depth keys
// and draw entries when the image sorts (keys alone when the record asks), then one call per
// generator slice of the live list, each at its share of the node's space. A record whose draw
// kind sized less room than the live list needs (another kind's draw kind, counters cleared by
// a nested effect) gets no vertex space at all.

#include <cstdint>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/data/NodeDrawTable.h"
#include "effect/runtime/instance/DepthSort.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/math/Vector.h"

namespace pfx {
struct SpawnSlot;
}  // namespace pfx

namespace pfx::obj::emitter {

// Null when the instance has no row for the current buffer or no record for the node.
NodeDrawRecord* CurrentDrawRecord(const Base& emitter);

// Mode 2 faces row 3 of the camera matrix (sub-mode 1) or the pass's point (sub-mode 2); every
// other case the translation of the instance's world matrix.
math::Vector EyePoint(std::int32_t orientationMode, std::int32_t subMode, const DrawInfo& pass,
                      const SpawnSlot& instance);

// writeSlice(destination, first list index, count) runs for each generator slice when the
// record is visible and vertex space exists; bytesPerPrimitive 0 means no usable space.
template <class P, class WriteSlice>
void RunVertexPass(Base& emitter, const DrawInfo& pass, P* pool, std::uint32_t bytesPerPrimitive, bool sortPrimitives,
                   bool visible, WriteSlice&& writeSlice)
{
    NodeDrawRecord* node = CurrentDrawRecord(emitter);
    auto* base = node ? static_cast<std::uint8_t*>(node->firstVertexCopy) : nullptr;
    if (bytesPerPrimitive == 0 || !node ||
        node->vertexBytes < static_cast<std::uintptr_t>(emitter.liveCount) * bytesPerPrimitive) {
        base = nullptr;
    }
    if (emitter.image->SortByDepth()) {
        draw::ComputeSortDepth(pass, emitter.liveList, pool, emitter.liveCount);
        // Entries name the primitive's vertices by their byte offset in the node's space.
        if (base && emitter.drawList.entries) {
            const auto nodeStart = static_cast<std::uint8_t*>(node->firstVertex);
            draw::AppendDrawEntries(emitter.drawList, pool, emitter.liveCount, emitter.liveList,
                                    static_cast<std::uint32_t>(base - nodeStart), bytesPerPrimitive,
                                    static_cast<std::uint32_t>(emitter.nodeIndex));
        }
    } else if (sortPrimitives) {
        draw::ComputeSortDepth(pass, emitter.liveList, pool, emitter.liveCount);
    }
    std::int32_t offset = 0;
    for (std::int32_t r = 0; r < emitter.activeGenerators; ++r) {
        const std::int32_t c = emitter.generators[r].alive;
        if (c <= 0) {
            continue;
        }
        std::uint8_t* destination = base;
        if (base) {
            base += static_cast<std::ptrdiff_t>(c) * bytesPerPrimitive;
            node->firstVertexCopy = base;
        }
        if (visible && destination) {
            writeSlice(destination, offset, c);
        }
        offset += c;
    }
}

}  // namespace pfx::obj::emitter
