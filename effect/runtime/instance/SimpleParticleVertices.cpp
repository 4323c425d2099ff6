// The SimpleParticle emitter's vertex pass: the shared pass frame with one 20-byte point
// vertex per live primitive.

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/SimpleParticleRecord.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/VertexPass.h"
#include "effect/writers/SimpleParticleWriter.h"

namespace pfx::obj::emitter {

void SimpleParticle::WriteVertices(const DrawInfo& pass)
{
    // Without live points or instance data, nothing is written, not even sort keys or draw
    // entries.
    if (liveCount <= 0 || !instanceData) {
        return;
    }
    const res::SimpleParticle res(*image, *record);
    auto* pool = reinterpret_cast<prim::simpleparticle::Primitive*>(primitives);
    const std::uint8_t premultiplied = instanceData->premultiplied;
    // RunVertexPass sets the depth keys, the draw entries and the node's write position. The
    // lambda only fills each generator slice at kVertexBytes per point.
    RunVertexPass(*this, pass, pool, draw::SimpleParticle::kVertexBytes, res.sort != 0, res.visible != 0,
                  [&](std::uint8_t* destination, std::int32_t offset, std::int32_t count) {
                      // liveList + offset picks this slice's live indices. premultiplied is read
                      // once from the instance data for all slices.
                      draw::SimpleParticle::WriteVertices(res, destination, pool, count, liveList + offset,
                                                          premultiplied);
                  });
}

}  // namespace pfx::obj::emitter
