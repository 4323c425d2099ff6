// The MassParticle emitter's vertex pass: 8 bytes of the node's vertex space per listed
// generation record (nothing is written there), draw entries when the image sorts, and per
// generator the fill of the node's GPU-particle draw record.

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/MassParticleDraw.h"
#include "effect/runtime/instance/VertexPass.h"

namespace pfx::obj::emitter {
namespace {

constexpr std::uint32_t kVisibleByte = 44;

}  // namespace

void MassParticle::WriteVertices(const DrawInfo& pass)
{
    if (liveCount <= 0 || !instanceData) {
        return;
    }
    SpawnSlot& instance = *instanceData;
    NodeDrawRecord* node = CurrentDrawRecord(*this);
    auto* pool = reinterpret_cast<prim::massparticle::Primitive*>(primitives);
    const std::uintptr_t bytes = static_cast<std::uintptr_t>(liveCount) * draw::MassParticle::kBytesPerRecord;
    auto* base = node && node->vertexBytes >= bytes ? static_cast<std::uint8_t*>(node->firstVertexCopy) : nullptr;
    // A record whose draw kind is not MassParticle has no GPU-particle state in its block.
    GpuParticleState* state =
        node && node->drawKind == static_cast<std::uintptr_t>(kDrawMassParticle) ? GpuParticleStateOf(node->stateBlock)
                                                                                  : nullptr;
    if (image->SortByDepth() && drawList.entries) {
        const auto* nodeStart = node ? static_cast<std::uint8_t*>(node->firstVertex) : nullptr;
        draw::MassParticle::AppendDrawEntries(pass, drawList, pool, liveCount, liveList, static_cast<std::uint32_t>(nodeIndex),
                                              base && nodeStart ? static_cast<std::uint32_t>(base - nodeStart) : 0u);
    }
    const bool visible = image->ByteField(*record, kVisibleByte) != 0;
    std::int32_t offset = 0;
    for (std::int32_t r = 0; r < activeGenerators; ++r) {
        const std::int32_t c = generators[r].alive;
        if (c <= 0) {
            continue;
        }
        if (base) {
            base += static_cast<std::ptrdiff_t>(c) * draw::MassParticle::kBytesPerRecord;
            node->firstVertexCopy = base;
            if (visible && state) {
                const SpawnTransform* parent = generators[r].parentSlot;
                draw::MassParticle::MakeDrawEntry(liveList + offset, pool, *state, parent ? &parent->colour : nullptr,
                                                  instance.premultiplied);
            }
        }
        offset += c;
    }
}

}  // namespace pfx::obj::emitter
