// The vertex pass of an emitter: depth keys and draw entries when sorting, then one writer
// call per generator slice of the live list into the node's vertex space. Only Quad emitters
// write vertices so far; the other kinds keep their reserved space untouched.

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/instance/DepthSort.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/Primitive.h"
#include "effect/runtime/instance/QuadRecord.h"
#include "effect/runtime/instance/SpawnSlot.h"
#include "effect/writers/QuadWriter.h"

namespace pfx::obj::emitter {
namespace {

constexpr std::uint32_t kSortByte = 80;

math::Vector EyePoint(const res::Quad& record, const DrawInfo& pass, const SpawnSlot& instance)
{
    if (record.orientationMode == 2 && record.orientationSubMode == 1) {
        return math::Vector{pass.cameraMatrix.At(3, 0), pass.cameraMatrix.At(3, 1), pass.cameraMatrix.At(3, 2),
                            pass.cameraMatrix.At(3, 3)};
    }
    if (record.orientationMode == 2 && record.orientationSubMode == 2) {
        return pass.targetPoint;
    }
    const math::Matrix& world = instance.worldMatrix;
    return math::Vector{world.At(3, 0), world.At(3, 1), world.At(3, 2), world.At(3, 3)};
}

}  // namespace

void Base::WriteVertices(const DrawInfo& pass)
{
    if (liveCount <= 0 || kind != fxsln::kQuad || !instanceData) {
        return;
    }
    SpawnSlot& instance = *instanceData;
    NodeDrawRecord* node = nullptr;
    const NodeDrawTable& table = instance.drawTable;
    if (table.rows && instance.currentBufferIndex >= 0 && instance.currentBufferIndex < table.rowCount &&
        nodeIndex >= 0 && nodeIndex < table.nodeCount) {
        node = &table.rows[instance.currentBufferIndex].records[nodeIndex];
    }
    const res::Quad record(*image, *this->record);
    auto* pool = reinterpret_cast<prim::quad::Primitive*>(primitives);
    const std::int32_t stride = node && node->stateBlock ? static_cast<std::int32_t>(node->stateBlock[2]) : 0;
    const std::uint32_t bytesPerPrimitive = 6u * static_cast<std::uint32_t>(stride);
    auto* base = node ? static_cast<std::uint8_t*>(node->firstVertexCopy) : nullptr;
    // The space was sized from the node's draw kind and counters: a record whose draw kind is
    // not a quad's, or counters cleared by a nested effect, leave less room than the live list.
    if (stride <= 0 || !node || node->vertexBytes < static_cast<std::uintptr_t>(liveCount) * bytesPerPrimitive) {
        base = nullptr;
    }
    if (image->SortByDepth()) {
        draw::ComputeSortDepth(pass, liveList, pool, liveCount);
        // Entries name the primitive's vertices by their byte offset in the node's space.
        if (base && drawList.entries) {
            const auto nodeStart = static_cast<std::uint8_t*>(node->firstVertex);
            draw::AppendDrawEntries(drawList, pool, liveCount, liveList, static_cast<std::uint32_t>(base - nodeStart),
                                    bytesPerPrimitive, static_cast<std::uint32_t>(nodeIndex));
        }
    } else if (image->ByteField(*this->record, kSortByte) != 0) {
        draw::ComputeSortDepth(pass, liveList, pool, liveCount);
    }
    draw::QuadDrawParams params;
    params.instanceColour = instance.instanceColour;
    params.instanceVector = instance.instanceVector;
    params.eyePoint = EyePoint(record, pass, instance);
    std::int32_t offset = 0;
    for (std::int32_t r = 0; r < activeGenerators; ++r) {
        const std::int32_t c = generators[r].alive;
        if (c <= 0) {
            continue;
        }
        std::uint8_t* destination = base;
        if (base) {
            base += static_cast<std::ptrdiff_t>(c) * bytesPerPrimitive;
            node->firstVertexCopy = base;
        }
        if (record.visible && destination) {
            // A sorted slice may mix generators: each run of one parent slot gets its colour.
            std::int32_t start = offset;
            while (start < offset + c) {
                SpawnTransform* parent = parentSlots[liveList[start]];
                std::int32_t end = start + 1;
                while (end < offset + c && parentSlots[liveList[end]] == parent) {
                    ++end;
                }
                params.count = end - start;
                params.parentColor = parent ? &parent->colour : nullptr;
                draw::Quad::WriteVertices(destination + static_cast<std::ptrdiff_t>(start - offset) * bytesPerPrimitive,
                                          params, stride, pool, end - start, liveList + start, pass, record,
                                          instance.premultiplied);
                start = end;
            }
        }
        offset += c;
    }
}

}  // namespace pfx::obj::emitter
