// The vertex pass of an emitter: depth keys and draw entries when sorting, then one writer
// call per generator slice of the live list into the node's vertex space (the frame is
// RunVertexPass, VertexPass.h). Quad and Particle emitters write six vertices per primitive,
// Model emitters one instance record, SimpleParticle emitters one point
// (SimpleParticleVertices.cpp), Stripe emitters their ribbons (StripeVertices.cpp); the other
// kinds keep their reserved space untouched so far.

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/data/ModelRecord.h"
#include "effect/runtime/data/NodeDrawTable.h"
#include "effect/runtime/data/ParticleRecord.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/QuadRecord.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/EmitterKinds.h"
#include "effect/runtime/instance/VertexPass.h"
#include "effect/writers/ModelWriter.h"
#include "effect/writers/ParticleWriter.h"
#include "effect/writers/QuadWriter.h"

namespace pfx::obj::emitter {
namespace {

constexpr std::uint32_t kSortByte = 80;

// The pass of a kind writing a fixed size per primitive: six vertices of the node's stride, or
// (Records: Model) one instance record of the block's size. write(destination, params, stride,
// pool, count, slice) writes one run of the live list.
template <class P, bool Records, class Write>
void PrimitivePass(Base& e, const DrawInfo& pass, bool visible, const math::Vector& eyePoint, Write&& write)
{
    const SpawnSlot& instance = *e.instanceData;
    const NodeDrawRecord* node = CurrentDrawRecord(e);
    auto* pool = reinterpret_cast<P*>(e.primitives);
    const auto stride = static_cast<std::int32_t>(NodeDrawTable::StateWord(node, Records ? 1 : 2));
    const std::uint32_t bytesPerPrimitive = stride > 0 ? (Records ? 1u : 6u) * static_cast<std::uint32_t>(stride) : 0u;
    draw::QuadDrawParams params;
    params.instanceColour = instance.instanceColour;
    params.instanceVector = instance.instanceVector;
    params.eyePoint = eyePoint;
    params.modifierOffsets = e.modifierStateSize > 0;
    const bool sortByte = e.image->ByteField(*e.record, kSortByte) != 0;
    RunVertexPass(e, pass, pool, bytesPerPrimitive, sortByte, visible,
                  [&](std::uint8_t* destination, std::int32_t offset, std::int32_t c) {
                      // A sorted slice may mix generators: each run of one parent slot gets its colour.
                      std::int32_t start = offset;
                      while (start < offset + c) {
                          SpawnTransform* parent = e.parentSlots[e.liveList[start]];
                          std::int32_t end = start + 1;
                          while (end < offset + c && e.parentSlots[e.liveList[end]] == parent) {
                              ++end;
                          }
                          params.count = end - start;
                          params.parentColor = parent ? &parent->colour : nullptr;
                          write(destination + static_cast<std::ptrdiff_t>(start - offset) * bytesPerPrimitive,
                                params, stride, pool, end - start, e.liveList + start);
                          start = end;
                      }
                  });
}

}  // namespace

NodeDrawRecord* CurrentDrawRecord(const Base& emitter)
{
    const SpawnSlot* instance = emitter.instanceData;
    if (!instance) {
        return nullptr;
    }
    const NodeDrawTable& table = instance->drawTable;
    if (table.rows && instance->currentBufferIndex >= 0 && instance->currentBufferIndex < table.rowCount &&
        emitter.nodeIndex >= 0 && emitter.nodeIndex < table.nodeCount) {
        return &table.rows[instance->currentBufferIndex].records[emitter.nodeIndex];
    }
    return nullptr;
}

math::Vector EyePoint(std::int32_t orientationMode, std::int32_t subMode, const DrawInfo& pass,
                      const SpawnSlot& instance)
{
    if (orientationMode == 2 && subMode == 1) {
        return math::Vector{pass.cameraMatrix.At(3, 0), pass.cameraMatrix.At(3, 1), pass.cameraMatrix.At(3, 2),
                            pass.cameraMatrix.At(3, 3)};
    }
    if (orientationMode == 2 && subMode == 2) {
        return pass.targetPoint;
    }
    const math::Matrix& world = instance.worldMatrix;
    return math::Vector{world.At(3, 0), world.At(3, 1), world.At(3, 2), world.At(3, 3)};
}

void Base::WriteVertices(const DrawInfo& pass) { KindOf(kind).writeVertices(*this, pass); }

void WriteQuadVertices(Base& e, const DrawInfo& pass)
{
    if (e.liveCount <= 0 || !e.instanceData) {
        return;
    }
    const std::uint8_t premultiplied = e.instanceData->premultiplied;
    const res::Quad record(*e.image, *e.record);
    PrimitivePass<prim::quad::Primitive, false>(
        e, pass, record.visible != 0,
        EyePoint(record.orientationMode, record.orientationSubMode, pass, *e.instanceData),
        [&](std::uint8_t* out, const draw::QuadDrawParams& params, std::int32_t stride, prim::quad::Primitive* pool,
            std::int32_t count, const std::int32_t* slice) {
            draw::Quad::WriteVertices(out, params, stride, pool, count, slice, pass, record, premultiplied);
        });
}

void WriteParticleVertices(Base& e, const DrawInfo& pass)
{
    if (e.liveCount <= 0 || !e.instanceData) {
        return;
    }
    const std::uint8_t premultiplied = e.instanceData->premultiplied;
    const res::Particle record(*e.image, *e.record);
    PrimitivePass<prim::particle::Primitive, false>(
        e, pass, record.visible != 0, EyePoint(0, 0, pass, *e.instanceData),
        [&](std::uint8_t* out, const draw::QuadDrawParams& params, std::int32_t stride, prim::particle::Primitive* pool,
            std::int32_t count, const std::int32_t* slice) {
            draw::Particle::WriteVertices(out, params, stride, pool, count, slice, pass, record, premultiplied);
        });
}

void WriteModelVertices(Base& e, const DrawInfo& pass)
{
    if (e.liveCount <= 0 || !e.instanceData) {
        return;
    }
    const std::uint8_t premultiplied = e.instanceData->premultiplied;
    const res::Model record(*e.image, *e.record);
    PrimitivePass<prim::model::Primitive, true>(
        e, pass, record.visible != 0,
        EyePoint(record.orientationMode, record.orientationSubMode, pass, *e.instanceData),
        [&](std::uint8_t* out, const draw::QuadDrawParams& params, std::int32_t, prim::model::Primitive* pool,
            std::int32_t count, const std::int32_t* slice) {
            draw::Model::WriteVertices(params, reinterpret_cast<draw::ModelInstance*>(out), slice, pool, e.lives, count,
                                       pass, record, premultiplied);
        });
}

}  // namespace pfx::obj::emitter
