// The per-step life of an emitter: reset, activation, generation, the primitive pass with its
// live list and counters, parent transforms and the finished test. Kinds with a
// PrimitiveManipulator (EmitterKinds.h) go through it; kinds whose own records are not built
// yet take the shared placement set-up and age their life blocks only.

#include <algorithm>
#include <optional>
#include <type_traits>

#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/Allocation.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/PrimitiveInit.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/EmitterKinds.h"
#include "effect/runtime/instance/MassParticleManipulator.h"
#include "effect/runtime/instance/ParentTransforms.h"
#include "effect/runtime/math/Convert.h"

namespace pfx::obj::emitter {
namespace {

// Bit 0 of the instance flags. Once it is set, device kinds stop starting systems and IsFinished
// stops waiting on their pending generators.
constexpr std::uint32_t kStopRequest = 1u;

// Ageing and the live test of one stretch; live indices go to the cursor.
template <class P>
std::int32_t UpdateLives(Base& emitter, std::int32_t first, std::int32_t last, std::int32_t*& cursor,
                         const UpdateInfo& info)
{
    // Four words go to Begin and EndPrimitiveUpdate: the record twice, then the addresses of the
    // stretch's first and last primitives.
    const std::uintptr_t pass[4] = {reinterpret_cast<std::uintptr_t>(emitter.record),
                                    reinterpret_cast<std::uintptr_t>(emitter.record),
                                    reinterpret_cast<std::uintptr_t>(&PrimitiveAt<P>(emitter, first)),
                                    reinterpret_cast<std::uintptr_t>(&PrimitiveAt<P>(emitter, last))};
    const_cast<UpdateInfo&>(info).BeginPrimitiveUpdate(pass);
    // ListLives writes live indices through cursor and advances it, so consecutive stretches
    // append to one shared live list.
    const std::int32_t listed = prim::ListLives(emitter.lives, first, last, cursor, info.timeStep, info.rate);
    const_cast<UpdateInfo&>(info).EndPrimitiveUpdate(pass);
    return listed;
}

// A MassParticle primitive is a generation record: bound to its slot, then born.
void GenerateMassParticles(Base& emitter, std::int32_t first, std::int32_t end, SpawnTransform* slot)
{
    using P = prim::massparticle::Primitive;
    // The slots are bound to the parent first, so that Initialize already sees the parent slot.
    BindParentTransforms<P>(emitter, first, end, slot);
    prim::massparticle::PrimitiveManipulator::Initialize(reinterpret_cast<P*>(emitter.primitives), first, end,
                                                         res::MassParticle(*emitter.image, *emitter.record));
}

template <class P>
void InitializePrimitives(Base& emitter, std::int32_t first, std::int32_t end, Random random)
{
    // Set-up for kinds without a manipulator. random is taken by value, so these draws never
    // advance the emitter's stream, and two calls in one step both start from the same state.
    const prim::TransformFields fields(*emitter.image, *emitter.record, 0);
    for (std::int32_t i = first; i < end; ++i) {
        P& p = PrimitiveAt<P>(emitter, i);
        prim::InitializeLife(emitter.lives[i], fields, random);
        // The zeroed word and the w = 1 points give each slot a clean start, since the slots are
        // overwritten when the slice wraps.
        p.word = 0;
        p.previousWorldPosition = math::Vector{0, 0, 0, 1};
        p.motionDelta = math::Vector{0, 0, 0, 1};
        prim::InitializeTransform<prim::Common>(p, fields, random, prim::TargetIdentity(emitter.nodeIndex, i));
        p.modifierOffset = math::Vector{0, 0, 0, 1};
    }
}

}  // namespace

bool Base::Reset(SpawnSlot* instance)
{
    instanceData = instance;
    // nodeIndex defaults to nodeCount, one past the table, when the record is not listed; that
    // value fails the listed test below.
    nodeIndex = instance ? instance->nodeCount : 0;
    for (std::int32_t i = 0; instance && i < instance->nodeCount; ++i) {
        if (instance->nodeTable[i].record == record) {
            nodeIndex = i;
            break;
        }
    }
    activeGenerators = 0;
    generatorWriteIndex = 0;
    liveCount = 0;
    emissionAccumulator = 0.0f;
    const bool listed = instance && nodeIndex < instance->nodeCount;
    // The draw list is allocated once, sized to primitiveCapacity, and registered in the
    // instance's table at nodeIndex; a later Reset keeps the entries it already has. If the
    // allocation fails, false is returned before any reseeding.
    if (sorts && listed && instance->drawListTable && !drawList.entries && primitiveCapacity > 0) {
        drawList.entries = static_cast<DrawEntry*>(
            AllocateBlock(std::int64_t{primitiveCapacity} * static_cast<std::int64_t>(sizeof(DrawEntry))));
        if (!drawList.entries) {
            return false;
        }
        drawList.capacity = primitiveCapacity;
        drawList.count = 0;
        instance->drawListTable[nodeIndex] = &drawList;
    }
    // seedMode is a byte offset into the record, and the fixed seed is the field 4 bytes after it.
    // When SeedByMode declines, the stream is reseeded from lastSeed.
    const std::uint32_t at = KindOf(kind).seedMode;
    const std::int32_t mode = image->Field(*record, at);
    if (!random.SeedByMode(mode, static_cast<std::uint32_t>(image->Field(*record, at + 4)), lastSeed)) {
        random.Seed(lastSeed);
    }
    return true;
}

void Base::AddGenerator(SpawnTransform* parent)
{
    // Generators form a ring of generatorCapacity entries, and once all are active the write index
    // overwrites the oldest. Each generator owns a fixed slice of perGeneratorCapacity slots:
    // generator 2 with 50 slots each gets [100, 150).
    if (generatorCapacity <= 0 || !generators) {
        return;
    }
    const std::int32_t i = generatorWriteIndex;
    EmitterGenerator& g = generators[i];
    finished = 0;
    // The timing counters are cleared here only while the ring is still filling.
    if (activeGenerators < generatorCapacity) {
        g.timing.accumulator = 0.0f;
        g.timing.emitted = 0;
        g.timing.total = 0;
    }
    g.rangeBegin = i * perGeneratorCapacity;
    g.rangeEnd = g.rangeBegin + perGeneratorCapacity;
    g.writePosition = g.rangeBegin;
    g.filled = 0;
    g.alive = 0;
    // Device kinds keep no timing; pending marks one system to be started at the next Generate.
    if (KindOf(kind).simulatedOnDevice) {
        g.pending = 1;
    } else {
        g.timing.Init(generatorFields, random);
    }
    g.parentSlot = parent;
    // E.g. with a capacity of 3, writes go to slots 0, 1, 2, 0, … and activeGenerators stays at 3.
    generatorWriteIndex = i + 1 == generatorCapacity ? 0 : i + 1;
    activeGenerators = std::min(activeGenerators + 1, generatorCapacity);
}

void Base::Generate(const UpdateInfo& info)
{
    // Requires instanceData, which Update checks before calling. For each active generator this
    // decides a count, then initialises that many primitives and their modifier states in the
    // generator's slice.
    const bool stopped = (instanceData->flags & kStopRequest) != 0;
    const bool onDevice = KindOf(kind).simulatedOnDevice;
    // Kept by every kind with a manipulator, the only kinds that read it.
    ManipulatedRecord* manipulated = kindRecord ? &kindRecord->record : nullptr;
    for (std::int32_t r = 0; r < activeGenerators; ++r) {
        EmitterGenerator& g = generators[r];
        std::int32_t n = 0;
        if (onDevice) {
            if (!stopped && g.pending) {
                n = 1;
                g.pending = 0;
            }
        } else {
            g.timing.Age(info);
            n = g.timing.EmitCount(info, *instanceData, *image, generatorFields, random);
        }
        // One accumulator carries the fractional part across generators and steps: n = 3,
        // countFactor 0.5 and accumulator 0.25 give x = 1.75, so k = 1 and the accumulator becomes
        // 0.75.
        const float x = static_cast<float>(n) * info.countFactor + emissionAccumulator;
        std::int32_t k = math::TruncToInt32(x);
        emissionAccumulator = x - static_cast<float>(k);
        if (k <= 0 || perGeneratorCapacity <= 0) {
            continue;
        }
        // At most one full slice is started per step, and the range can wrap: slice [100, 150),
        // writePosition 140 and k = 20 give [140, 150) then [100, 110).
        k = std::min(k, perGeneratorCapacity);
        const std::int32_t first = g.writePosition;
        const std::int32_t end = first + k;
        const std::int32_t firstEnd = std::min(end, g.rangeEnd);
        const std::int32_t wrapped = end - firstEnd;
        if (onDevice) {
            GenerateMassParticles(*this, first, firstEnd, g.parentSlot);
            if (wrapped > 0) {
                GenerateMassParticles(*this, g.rangeBegin, g.rangeBegin + wrapped, g.parentSlot);
            }
        } else {
            WithRecord(kind, [&](auto* type) {
                using P = std::remove_pointer_t<decltype(type)>;
                BindParentTransforms<P>(*this, first, firstEnd, g.parentSlot);
                if (wrapped > 0) {
                    BindParentTransforms<P>(*this, g.rangeBegin, g.rangeBegin + wrapped, g.parentSlot);
                }
                const bool manipulates = WithManipulator(kind, [&](auto* type) {
                    using M = std::remove_pointer_t<decltype(type)>;
                    const auto& kindRecord = RecordOnce<typename M::Record>(*manipulated, *image, *record);
                    auto* pool = reinterpret_cast<typename M::Primitive*>(primitives);
                    // Adding the generator index r gives each generator's stripe its own colour
                    // seed when the record asks for one colour per stripe.
                    const std::uint32_t stripeSeed = lastSeed + static_cast<std::uint32_t>(r);
                    const std::uint32_t* colourSeed = ColourSeed(kindRecord, stripeSeed);
                    M::Initialize(pool, lives, first, firstEnd, kindRecord, random, nodeIndex, colourSeed);
                    if (wrapped > 0) {
                        M::Initialize(pool, lives, g.rangeBegin, g.rangeBegin + wrapped, kindRecord, random, nodeIndex,
                                      colourSeed);
                    }
                });
                // Kinds without a manipulator have the placeholder record.
                if constexpr (std::is_same_v<P, prim::Placeholder>) {
                    // Only placeholder kinds that lack a manipulator take this shared set-up.
                    if (!manipulates) {
                        InitializePrimitives<P>(*this, first, firstEnd, random);
                        if (wrapped > 0) {
                            InitializePrimitives<P>(*this, g.rangeBegin, g.rangeBegin + wrapped, random);
                        }
                    }
                }
            });
        }
        // Modifier states are prepared after the primitives, over the same one or two ranges.
        InitModifierStates(first, firstEnd);
        if (wrapped > 0) {
            InitModifierStates(g.rangeBegin, g.rangeBegin + wrapped);
        }
        // writePosition wraps back into the slice. filled saturates at the slice size, which makes
        // UpdatePrimitives walk the whole ring.
        g.writePosition += k;
        while (g.writePosition >= g.rangeBegin + perGeneratorCapacity) {
            g.writePosition -= perGeneratorCapacity;
        }
        g.filled = std::min(g.filled + k, perGeneratorCapacity);
    }
}

void Base::UpdatePrimitives(const UpdateInfo& info)
{
    // The live list is rebuilt from scratch each step. One cursor serves every stretch, so live
    // indices are appended in generator order.
    liveCount = 0;
    std::int32_t* cursor = liveList;
    const bool counted = nodeIndex >= 0 && nodeIndex < instanceData->counterCount;
    // Kept by every kind with a manipulator, the only kinds that read it.
    ManipulatedRecord* manipulated = kindRecord ? &kindRecord->record : nullptr;
    // The MassParticle record is built once per call, and only for device kinds that have active
    // generators.
    std::optional<res::MassParticle> massRecord;
    if (KindOf(kind).simulatedOnDevice && activeGenerators > 0) {
        massRecord.emplace(*image, *record);
    }
    for (std::int32_t r = 0; r < activeGenerators; ++r) {
        EmitterGenerator& g = generators[r];
        // A generator whose parent slot is gone or dead counts as empty, and its primitives are
        // not listed.
        if (!g.parentSlot || !g.parentSlot->alive) {
            g.alive = 0;
            continue;
        }
        const auto stretch = [&](std::int32_t first, std::int32_t last) {
            if (massRecord) {
                return prim::massparticle::PrimitiveManipulator::Update(
                    reinterpret_cast<prim::massparticle::Primitive*>(primitives), first, last, cursor, info, *massRecord);
            }
            std::int32_t listed = 0;
            const bool manipulates = WithManipulator(kind, [&](auto* type) {
                using M = std::remove_pointer_t<decltype(type)>;
                const auto& kindRecord = RecordOnce<typename M::Record>(*manipulated, *image, *record);
                listed = M::Update(reinterpret_cast<typename M::Primitive*>(primitives), lives, first, last, cursor,
                                   info, kindRecord, random, nodeIndex);
            });
            if (manipulates) {
                return listed;
            }
            WithRecord(kind, [&](auto* type) {
                listed = UpdateLives<std::remove_pointer_t<decltype(type)>>(*this, first, last, cursor, info);
            });
            return listed;
        };
        // A full slice is walked oldest first, otherwise only its filled prefix. E.g. a full [100,
        // 150) with writePosition 120 visits [120, 150) and then [100, 120).
        if (g.filled == perGeneratorCapacity) {
            g.alive = stretch(g.writePosition, g.rangeEnd) + stretch(g.rangeBegin, g.writePosition);
        } else {
            g.alive = stretch(g.rangeBegin, g.rangeBegin + g.filled);
        }
        liveCount += g.alive;
        // counterA gains the live primitives, and counterB gains one for each generator that still
        // has any.
        if (counted) {
            instanceData->counterA[nodeIndex] += g.alive;
            instanceData->counterB[nodeIndex] += g.alive > 0 ? 1 : 0;
        }
    }
}

void Base::UpdateParentTransforms()
{
    // Skipped when the primitives follow their parent or keep their birth copy.
    if (liveCount <= 0 || !matrixPool || followsParent || keepsBirth) {
        return;
    }
    WithRecord(kind, [&](auto* type) { ApplyParentTransforms<std::remove_pointer_t<decltype(type)>>(*this); });
}

bool Base::IsFinished() const
{
    // An emitter without generators is never finished. Otherwise every generator must be done
    // (device kinds: started or stopped; the others: timing done) and no primitive may be live.
    if (activeGenerators == 0) {
        return false;
    }
    const bool stopped = (instanceData->flags & kStopRequest) != 0;
    const bool onDevice = KindOf(kind).simulatedOnDevice;
    for (std::int32_t r = 0; r < activeGenerators; ++r) {
        const EmitterGenerator& g = generators[r];
        if (onDevice) {
            if (g.pending && !stopped) {
                return false;
            }
        } else if (!g.timing.DoneEmitting(*instanceData, generatorFields)) {
            return false;
        }
    }
    return liveCount == 0;
}

void Base::Update(const UpdateInfo& info)
{
    // Once finished, the emitter idles until AddGenerator clears the flag. Generate must come
    // first so that UpdatePrimitives lists the new slots with the survivors, and the three later
    // passes all read that live list.
    if (finished || !instanceData) {
        return;
    }
    Generate(info);
    UpdatePrimitives(info);
    if (liveCount > 0) {
        UpdateModifierStates(info);
        UpdateParentTransforms();
        ApplyModifiers(info);
    }
    finished = IsFinished() ? 1 : 0;
}

void Base::AddCounts() const
{
    if (!instanceData || nodeIndex < 0 || nodeIndex >= instanceData->counterCount) {
        return;
    }
    instanceData->counterA[nodeIndex] += primitiveCapacity;
    // counterB gains the generator count only when the emitter has primitive slots.
    instanceData->counterB[nodeIndex] += primitiveCapacity != 0 ? generatorCapacity : 0;
}

}  // namespace pfx::obj::emitter
