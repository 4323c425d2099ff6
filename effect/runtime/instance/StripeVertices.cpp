// The Stripe emitter's vertex pass. Its stripes are drawn together as one triangle strip, so
// each stripe is framed by a lead-in and a lead-out vertex, copies of its first and last
// vertices, which make degenerate triangles between stripes. No sorting, no draw entries.

#include <cstring>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/data/NodeDrawTable.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/data/StripeRecord.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/VertexPass.h"
#include "effect/writers/StripeWriter.h"

namespace pfx::obj::emitter {

void Base::WriteStripeVertices(const DrawInfo& pass)
{
    if (liveCount <= 0 || !instanceData) {
        return;
    }
    SpawnSlot& instance = *instanceData;
    NodeDrawRecord* node = CurrentDrawRecord(*this);
    const auto stride = static_cast<std::int32_t>(NodeDrawTable::StateWord(node, 3));
    if (stride <= 0 || !node->firstVertexCopy) {
        return;
    }
    // The space was sized from the node's counters; nested effects may clear them, so the
    // stripes must fit what was granted: two vertices per point and two joins per stripe.
    std::uintptr_t needed = 0;
    for (std::int32_t r = 0; r < activeGenerators; ++r) {
        if (generators[r].alive > 0) {
            needed += (2u * static_cast<std::uintptr_t>(generators[r].alive) + 2u) * static_cast<std::uint32_t>(stride);
        }
    }
    const auto* start = static_cast<const std::uint8_t*>(node->firstVertex);
    auto* cursor = static_cast<std::uint8_t*>(node->firstVertexCopy);
    if (!start || cursor < start || static_cast<std::uintptr_t>(cursor - start) + needed > node->vertexBytes) {
        return;
    }
    const res::Stripe record(*image, *this->record);
    auto* pool = reinterpret_cast<prim::stripe::Primitive*>(primitives);
    draw::QuadDrawParams params;
    params.instanceColour = instance.instanceColour;
    params.instanceVector = instance.instanceVector;
    params.eyePoint = EyePoint(record.stripeMode, record.stripeSubMode, pass, instance);
    std::int32_t offset = 0;
    for (std::int32_t r = 0; r < activeGenerators; ++r) {
        const std::int32_t c = generators[r].alive;
        if (c <= 0) {
            continue;
        }
        std::uint8_t* leadIn = cursor;
        std::uint8_t* points = leadIn + stride;
        std::uint8_t* leadOut = points + 2 * static_cast<std::ptrdiff_t>(c) * stride;
        cursor = leadOut + stride;
        if (record.visible) {
            params.count = c;
            params.firstIndex = 0;
            SpawnTransform* parent = generators[r].parentSlot;
            params.parentColor = parent ? &parent->colour : nullptr;
            draw::Stripe::WriteVertices(stride, pool, c, liveList + offset, pass, params, record, points,
                                        instance.premultiplied);
        }
        std::memcpy(leadIn, points, static_cast<std::size_t>(stride));
        std::memcpy(leadOut, leadOut - stride, static_cast<std::size_t>(stride));
        node->firstVertexCopy = cursor;
        offset += c;
    }
}

}  // namespace pfx::obj::emitter
