/*
 * Builds, runs and tears down one effect instance. The root group's children (groups, emitters and
 * nested effects) are fixed-size objects placed in per-group child blocks. EffectBuilder works in
 * passes: Layout gives each child a 16-bit offset, Construct places the objects depth first,
 * InitChildren sizes generators, slots and primitives top-down from the parent's slot count, and
 * AllocateGroup gets the buffers from one AllocationBudget. Build then fills the root's slot 0,
 * lists the emitters in a node table sorted by draw order, allocates counters and draw lists,
 * resets to the start and builds the node draw table. Each frame, Update advances time,
 * WriteVertices fills vertices and Draw renders; Delete undoes it all.
 */
#include "effect/runtime/instance/Effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/HashInterface.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/data/Allocation.h"
#include "effect/runtime/data/GeneratorRecord.h"
#include "effect/runtime/data/NodeDrawTable.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/draw/DrawPaths.h"
#include "effect/runtime/fxsln/ImageLayout.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/EmitterKinds.h"
#include "effect/runtime/instance/ModifierChildren.h"
#include "effect/runtime/instance/NullSlot.h"
#include "effect/runtime/instance/Records.h"
#include "effect/runtime/math/Convert.h"
#include "effect/runtime/render/RenderContext.h"

namespace pfx {
namespace {

using Record = fxsln::Image::Record;
using Emitter = obj::emitter::Base;

// Rounds up to a multiple of 16, so every object in a child block starts 16-byte aligned: 40
// becomes 48, 48 stays 48, 0 stays 0.
constexpr std::size_t Rounded(std::size_t bytes) { return (bytes + 15) / 16 * 16; }
// Every emitter place gets the room of the largest emitter type, so any emitter kind can be
// constructed at any emitter offset Layout hands out.
constexpr std::size_t kLargestEmitter =
    std::max({sizeof(obj::emitter::Quad), sizeof(obj::emitter::Particle), sizeof(obj::emitter::SimpleParticle),
              sizeof(obj::emitter::MassParticle), sizeof(obj::emitter::Model), sizeof(obj::emitter::Stripe)});
// Layout adds ObjectBytes per child, so each rounded object size must fit the per-object room for
// the offset bound below to hold.
static_assert(Rounded(sizeof(Effect)) <= kMaxObjectBytes && Rounded(kLargestEmitter) <= kMaxObjectBytes &&
                  Rounded(sizeof(FxslnReference)) <= kMaxObjectBytes,
              "a child object outgrew its room");
// With at most kMaxChildren objects of at most kMaxObjectBytes each, every offset stays a
// non-negative int16, leaving -1 free to mean "no object".
static_assert(kMaxChildren * kMaxObjectBytes <= 32767, "64 child objects must fit 16-bit offsets");
// The image never returns more children than the childOffsets arrays have entries, so Layout never
// writes past them.
static_assert(fxsln::Image::kMaxNodeChildren == kMaxChildren, "the child offsets cover every child that takes part");

// The children of a record that take part: the first min(field 16, 64).
struct ChildList {
    // Non-owning view: the span points into the image, so the image must outlive the list.
    const fxsln::Image* image;
    std::span<const std::uint32_t> indices;

    // Resolves the i-th child through the image's record table; i must be below size().
    const Record& operator[](std::size_t i) const { return image->Records()[indices[i]]; }
    std::size_t size() const { return indices.size(); }
};

ChildList ChildrenOf(const fxsln::Image& image, const Record& record)
{
    return ChildList{&image, image.NodeChildren(record)};
}

// Only these three kinds get an object in a child block; every other kind contributes modifier
// state bytes to its parent group instead.
bool HasObject(std::int32_t kind) { return kind == fxsln::kNull || fxsln::IsEmitter(kind) || kind == fxsln::kReference; }

// Emitters of all kinds share one size, so the kind only matters for groups and nested effects.
std::size_t ObjectBytes(std::int32_t kind)
{
    if (kind == fxsln::kNull) {
        return Rounded(sizeof(Effect));
    }
    if (kind == fxsln::kReference) {
        return Rounded(sizeof(FxslnReference));
    }
    return Rounded(kLargestEmitter);
}

// Null for a missing block, an index outside [0, count) or a child whose offset is -1.
void* At(std::uint8_t* block, const std::int16_t* offsets, std::int32_t count, std::int32_t index)
{
    return block && index >= 0 && index < count && offsets[index] >= 0 ? block + offsets[index] : nullptr;
}

// The object at a child's place in a child block, by the child's kind: a group, an emitter or a
// nested effect (the three kinds that have one).
template <class OnGroup, class OnEmitter, class OnReference>
void VisitObject(std::int32_t kind, void* object, OnGroup&& onGroup, OnEmitter&& onEmitter, OnReference&& onReference)
{
    // Any other kind calls none of the three callbacks.
    if (kind == fxsln::kNull) {
        onGroup(*static_cast<Effect*>(object));
    } else if (fxsln::IsEmitter(kind)) {
        onEmitter(*static_cast<Emitter*>(object));
    } else if (kind == fxsln::kReference) {
        onReference(*static_cast<FxslnReference*>(object));
    }
}

}  // namespace

// Builds one instance: layout, construction, capacities, buffers. Fails at the first missing
// buffer, unusable capacity or when the instance passes its byte limit.
class EffectBuilder {
public:
    // Holds the budget by reference, so the builder must not outlive it; countScale multiplies
    // every capacity it derives.
    EffectBuilder(AllocationBudget& budget, float countScale) : budget_(budget), scale_(countScale) {}

    // Packs objects in child order and sums modifier bytes. For children group, emitter, modifier
    // the offsets are 0, Rounded(sizeof(Effect)) and -1. With groupsOnlyAndEmitters set, nested
    // effects get -1 too. Always returns true.
    bool Layout(const fxsln::Image& image, const ChildList& children, std::int32_t& blockSize,
                std::int16_t* offsets, std::int32_t* modifierBytes, bool groupsOnlyAndEmitters)
    {
        blockSize = 0;
        std::int64_t modifiers = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            // Every entry starts at -1, so skipped children and modifiers read as having no
            // object.
            offsets[i] = -1;
            const std::int32_t kind = children[i].kind;
            if (groupsOnlyAndEmitters && kind == fxsln::kReference) {
                continue;
            }
            if (HasObject(kind)) {
                offsets[i] = static_cast<std::int16_t>(blockSize);
                blockSize += static_cast<std::int32_t>(ObjectBytes(kind));
            } else {
                // Summed in 64 bits and narrowed only when stored.
                modifiers += prim::ModifierStateBytes(kind);
            }
        }
        (void)image;
        if (modifierBytes) {
            *modifierBytes = static_cast<std::int32_t>(modifiers);
        }
        return true;
    }

    // Constructs the objects of a child block (already laid out).
    bool Construct(const fxsln::Image& image, const ChildList& children, std::int32_t blockSize,
                   const std::int16_t* offsets, std::uint8_t*& block, bool nested)
    {
        // A block with no objects allocates nothing and leaves block untouched; Build treats a
        // null root block as nothing to play.
        if (blockSize <= 0) {
            return true;
        }
        // A null result fails the whole build.
        block = static_cast<std::uint8_t*>(budget_.Allocate(blockSize));
        if (!block) {
            return false;
        }
        // Zeroed first, so bytes no constructor sets read as zero.
        std::memset(block, 0, static_cast<std::size_t>(blockSize));
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (offsets[i] < 0) {
                continue;
            }
            void* memory = block + offsets[i];
            const Record& child = children[i];
            // Groups build their own child blocks at once, so construction runs depth first.
            if (child.kind == fxsln::kNull) {
                auto* group = new (memory) Effect();
                group->image = &image;
                group->record = &child;
                if (!BuildGroupChildren(*group)) {
                    return false;
                }
            } else if (fxsln::IsEmitter(child.kind)) {
                // image and record are assigned before ComputeModifierStateSize runs, and sorts_
                // is copied from the builder, so sortsImage must be called before construction.
                Emitter* emitter = obj::emitter::ConstructEmitter(child.kind, memory);
                emitter->image = &image;
                emitter->record = &child;
                emitter->modifierStateSize = emitter->ComputeModifierStateSize();
                emitter->sorts = sorts_;
                emitter->generatorFields = res::ReadGenerator(image, child);
            } else if (child.kind == fxsln::kReference && !nested) {
                auto* reference = new (memory) FxslnReference();
                reference->image = &image;
                reference->record = &child;
                // If binding finds no usable image, referencedImage stays unset and the nested
                // effect gets no child block.
                reference->Bind();
                if (reference->referencedImage) {
                    const ChildList referenced = ChildrenOf(*reference->referencedImage, *reference->referencedRoot);
                    reference->childCount = static_cast<std::int32_t>(referenced.size());
                    // The nested layout passes null for modifier bytes, so the referenced root's
                    // modifiers give the nested effect no state of its own.
                    Layout(*reference->referencedImage, referenced, reference->childBlockSize, reference->childOffsets,
                           nullptr, true);
                    if (!Construct(*reference->referencedImage, referenced, reference->childBlockSize,
                                   reference->childOffsets, reference->childBlock, true)) {
                        return false;
                    }
                }
            }
        }
        return true;
    }

    // Layout's result is not checked because it cannot fail; the modifier bytes of the group's
    // children become the group's modifierStateSize.
    bool BuildGroupChildren(Effect& group)
    {
        const ChildList children = ChildrenOf(*group.image, *group.record);
        group.childCount = static_cast<std::int32_t>(children.size());
        Layout(*group.image, children, group.childBlockSize, group.childOffsets, &group.modifierStateSize, false);
        return Construct(*group.image, children, group.childBlockSize, group.childOffsets, group.childBlock, false);
    }

    // Capacities of the children under a parent of P slots; the largest end frame, or nullopt.
    std::optional<std::int64_t> InitChildren(const fxsln::Image&, const ChildList& children, std::uint8_t* block,
                                             const std::int16_t* offsets, std::int64_t P)
    {
        // Starts at 0, so a device-simulated emitter's -1 never wins and an empty list yields 0.
        std::int64_t end = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            void* object = block && offsets[i] >= 0 ? block + offsets[i] : nullptr;
            if (!object) {
                continue;
            }
            const Record& child = children[i];
            std::optional<std::int64_t> childEnd;
            VisitObject(
                child.kind, object, [&](Effect& group) { childEnd = InitGroup(group, P); },
                [&](Emitter& emitter) { childEnd = InitEmitter(emitter, P); },
                [&](FxslnReference& reference) {
                    // A nested effect that never bound contributes end frame 0 rather than
                    // failing.
                    childEnd = reference.referencedImage
                                   ? InitChildren(*reference.referencedImage,
                                                  ChildrenOf(*reference.referencedImage, *reference.referencedRoot),
                                                  reference.childBlock, reference.childOffsets, P)
                                   : std::optional<std::int64_t>(0);
                });
            // The first child without a capacity stops the walk and fails the whole instance.
            if (!childEnd) {
                return std::nullopt;
            }
            end = std::max(end, *childEnd);
        }
        return end;
    }

    std::optional<std::int64_t> InitEmitter(Emitter& emitter, std::int64_t P)
    {
        // One generator per parent slot.
        emitter.generatorCapacity = static_cast<std::int32_t>(P);
        if (obj::emitter::KindOf(emitter.kind).simulatedOnDevice) {
            // Device-simulated emitters get trunc(scale) primitives per generator, not a
            // duration-based count: scale 2.5 and P 4 give 2 per generator and 8 in all.
            const std::optional<std::int64_t> perGenerator = obj::SaturatingTrunc(scale_, INT32_MAX);
            if (!perGenerator || !Fits(*perGenerator * P)) {
                return std::nullopt;
            }
            emitter.perGeneratorCapacity = static_cast<std::int32_t>(*perGenerator);
            emitter.primitiveCapacity = static_cast<std::int32_t>(*perGenerator * P);
            // -1 marks no end frame; InitChildren's max ignores it.
            return -1;
        }
        const res::GeneratorFields g = res::ReadGenerator(*emitter.image, *emitter.record);
        // life plus lifeSpread is summed in 64 bits so two large fields cannot overflow.
        const std::optional<std::int64_t> c =
            obj::CapacityForDuration(*emitter.image, g, std::int64_t{g.life} + g.lifeSpread);
        if (!c) {
            return std::nullopt;
        }
        // Example: a capacity of 30 with scale 1.5 gives 45 per generator; under P 4 the emitter
        // holds 180. The 64-bit product of two values at most INT32_MAX cannot overflow before
        // Fits checks it.
        const std::optional<std::int64_t> perGenerator = obj::SaturatingTrunc(static_cast<double>(*c) * scale_, INT32_MAX);
        if (!perGenerator || !Fits(*perGenerator * P)) {
            return std::nullopt;
        }
        emitter.perGeneratorCapacity = static_cast<std::int32_t>(*perGenerator);
        emitter.primitiveCapacity = static_cast<std::int32_t>(*perGenerator * P);
        return obj::GeneratorEndFrame(*emitter.image, g);
    }

    std::optional<std::int64_t> InitGroup(Effect& group, std::int64_t P)
    {
        // Like an emitter, one generator per parent slot.
        group.generatorCapacity = static_cast<std::int32_t>(P);
        const res::GeneratorFields g = res::ReadGenerator(*group.image, *group.record);
        const std::optional<std::int64_t> c = obj::CapacityForDuration(*group.image, g, std::int64_t{g.life} + g.lifeSpread);
        if (!c) {
            return std::nullopt;
        }
        // Slots are capacity × P × scale in double, truncated: capacity 10, P 2, scale 1 give 20
        // slots, and the group's children then size themselves under P 20.
        const std::optional<std::int64_t> slots =
            obj::SaturatingTrunc(static_cast<double>(*c) * static_cast<double>(P) * scale_, INT32_MAX);
        if (!slots || !Fits(*slots)) {
            return std::nullopt;
        }
        group.slotCapacity = static_cast<std::int32_t>(*slots);
        // Only failure is taken from the children; their end frames are discarded and the group
        // reports its own generator's end frame.
        if (!InitChildren(*group.image, ChildrenOf(*group.image, *group.record), group.childBlock, group.childOffsets,
                          group.slotCapacity)) {
            return std::nullopt;
        }
        return obj::GeneratorEndFrame(*group.image, g);
    }

    // Generator, slot and per-primitive buffers of a group and everything under it.
    bool AllocateGroup(Effect& group)
    {
        // Both counts come from InitChildren, so this must run after it.
        const std::int64_t generators = group.generatorCapacity;
        const std::int64_t slots = group.slotCapacity;
        if (generators > 0) {
            // The root keeps one byte per generator instead of Generator records.
            const std::int64_t bytes = group.isRoot ? generators : generators * static_cast<std::int64_t>(sizeof(obj::Generator));
            void* ring = budget_.Allocate(bytes);
            if (group.isRoot) {
                group.rootGenerators = static_cast<std::uint8_t*>(ring);
            } else {
                group.generators = static_cast<obj::Generator*>(ring);
            }
            group.activatingSlots = static_cast<SpawnTransform**>(budget_.Allocate(generators * static_cast<std::int64_t>(sizeof(SpawnTransform*))));
            // Both requests are made before either is checked; the arrays are zeroed only once
            // both exist.
            if (!ring || !group.activatingSlots) {
                return false;
            }
            std::memset(ring, 0, static_cast<std::size_t>(bytes));
            std::memset(group.activatingSlots, 0, static_cast<std::size_t>(generators) * sizeof(SpawnTransform*));
        }
        if (slots > 0) {
            // The root's slots are SpawnSlot records; every other group's are SpawnTransform
            // records. Either way each record is constructed in place, and the loop stops at once
            // on a null array.
            if (group.isRoot) {
                auto* records = static_cast<SpawnSlot*>(budget_.Allocate(slots * static_cast<std::int64_t>(sizeof(SpawnSlot))));
                group.rootSlots = records;
                for (std::int64_t i = 0; records && i < slots; ++i) {
                    new (&records[i]) SpawnSlot();
                }
            } else {
                auto* records = static_cast<SpawnTransform*>(budget_.Allocate(slots * static_cast<std::int64_t>(sizeof(SpawnTransform))));
                group.slots = records;
                for (std::int64_t i = 0; records && i < slots; ++i) {
                    new (&records[i]) SpawnTransform();
                }
            }
            // Per slot: one null-kind primitive state and one int32 entry of the live-slot list.
            group.slotStates = static_cast<std::uint8_t*>(budget_.Allocate(slots * prim::PrimitiveBytes(fxsln::kNull)));
            group.liveSlots = static_cast<std::int32_t*>(budget_.Allocate(slots * 4));
            if (!(group.rootSlots || group.slots) || !group.slotStates || !group.liveSlots) {
                return false;
            }
            std::memset(group.slotStates, 0, static_cast<std::size_t>(slots * prim::PrimitiveBytes(fxsln::kNull)));
            std::memset(group.liveSlots, 0, static_cast<std::size_t>(slots) * 4);
            if (group.modifierStateSize > 0) {
                // One block of modifierStateSize bytes per slot, only when the group's modifiers
                // need any state.
                group.slotModifierStates = static_cast<std::uint8_t*>(budget_.Allocate(slots * group.modifierStateSize));
                if (!group.slotModifierStates) {
                    return false;
                }
            }
        }
        // Children are allocated after the group's own arrays, depth first.
        return AllocateChildren(*group.image, ChildrenOf(*group.image, *group.record), group.childBlock, group.childOffsets);
    }

    bool AllocateChildren(const fxsln::Image& image, const ChildList& children, std::uint8_t* block,
                          const std::int16_t* offsets)
    {
        for (std::size_t i = 0; i < children.size(); ++i) {
            void* object = block && offsets[i] >= 0 ? block + offsets[i] : nullptr;
            if (!object) {
                continue;
            }
            bool ok = true;
            VisitObject(
                children[i].kind, object, [&](Effect& group) { ok = AllocateGroup(group); },
                [&](Emitter& emitter) {
                    // Primitives are allocated only if the generators were.
                    ok = emitter.AllocateGenerators(budget_) && emitter.AllocatePrimitives(budget_);
                },
                [&](FxslnReference& reference) {
                    // A nested effect that never bound needs nothing and counts as success.
                    ok = !reference.referencedImage ||
                         AllocateChildren(*reference.referencedImage,
                                          ChildrenOf(*reference.referencedImage, *reference.referencedRoot),
                                          reference.childBlock, reference.childOffsets);
                });
            if (!ok) {
                return false;
            }
        }
        (void)image;
        return true;
    }

    // Must run before BuildGroupChildren, since Construct copies the value into every emitter.
    void sortsImage(bool sorts) { sorts_ = sorts; }

private:
    // Accepts [0, INT32_MAX], the range the int32 capacity fields can hold.
    static bool Fits(std::int64_t count) { return count >= 0 && count <= INT32_MAX; }

    AllocationBudget& budget_;
    float scale_;
    bool sorts_ = false;
};

namespace {

// Walks the emitters of the node table's order: first 64 children of every group, depth
// first; nested effects walk their emitters and groups.
template <class Visit>
void ForEachEmitter(const fxsln::Image& image, const ChildList& children, std::uint8_t* block,
                    const std::int16_t* offsets, Visit&& visit)
{
    // Build walks this same order several times (summing, counting, filling the node table), so
    // the counts and positions of every pass agree.
    for (std::size_t i = 0; i < children.size(); ++i) {
        void* object = block && offsets[i] >= 0 ? block + offsets[i] : nullptr;
        if (!object) {
            continue;
        }
        VisitObject(
            children[i].kind, object,
            [&](Effect& group) {
                ForEachEmitter(*group.image, ChildrenOf(*group.image, *group.record), group.childBlock,
                               group.childOffsets, visit);
            },
            [&](Emitter& emitter) { visit(emitter); },
            [&](FxslnReference& reference) {
                if (reference.referencedImage) {
                    ForEachEmitter(*reference.referencedImage,
                                   ChildrenOf(*reference.referencedImage, *reference.referencedRoot),
                                   reference.childBlock, reference.childOffsets, visit);
                }
            });
    }
    (void)image;
}

template <class Visit>
void ForEachEmitter(Effect& root, Visit&& visit)
{
    ForEachEmitter(*root.image, ChildrenOf(*root.image, *root.record), root.childBlock, root.childOffsets, visit);
}

}  // namespace

// Offsets start at -1, so ChildObject reports no object before a layout has run.
Effect::Effect() { std::fill(std::begin(childOffsets), std::end(childOffsets), std::int16_t{-1}); }

FxslnReference::FxslnReference() { std::fill(std::begin(childOffsets), std::end(childOffsets), std::int16_t{-1}); }

// A preset handle is kept; otherwise the handle is looked up by the name stored at field 64, and
// only when an effect-name table exists and the name is not empty.
void FxslnReference::Bind()
{
    if (!handle) {
        HashInterface* names = Environment::Get().effectNames;
        const std::u16string name = image->StringField(*record, 64);
        if (names && !name.empty()) {
            handle = reinterpret_cast<const fxsln::HandleBase*>(names->Find(name, 0));
        }
    }
    // Binds only a handle whose image has records; otherwise referencedImage and referencedRoot
    // are not set.
    if (handle && handle->GetImage() && !handle->GetImage()->Records().empty()) {
        referencedImage = handle->GetImage();
        referencedRoot = &referencedImage->Root();
    }
}

void* FxslnReference::ChildObject(std::int32_t index) const { return At(childBlock, childOffsets, childCount, index); }

void* Effect::ChildObject(std::int32_t index) const { return At(childBlock, childOffsets, childCount, index); }

// Only the root owns SpawnSlot records, so on any other group every Slot0-based method returns
// early.
SpawnSlot* Effect::Slot0() const { return isRoot ? rootSlots : nullptr; }

// The Effect's memory comes from a budget of its own, apart from the one the builder uses for its
// buffers.
Effect* Effect::Create(Environment& environment, const Record& root, const fxsln::Image& image,
                       const std::atomic<bool>* cancel)
{
    AllocationBudget budget;
    void* memory = budget.Allocate(sizeof(Effect));
    if (!memory) {
        return nullptr;
    }
    auto* instance = new (memory) Effect();
    // A failed build or a cancelled warm-up hands the partly built instance to Delete, so the
    // caller only ever gets a complete instance or null.
    if (!instance->Initialize(image, root, environment.countScale, cancel)) {
        Delete(instance);
        return nullptr;
    }
    return instance;
}

// Runs the build without warm-up and throws the instance away. nullopt means an instance can be
// made; the verdict's flag is true for a sound tree that simply has nothing to play.
std::optional<Effect::NoInstance> Effect::WhyNoInstance(Environment& environment, const Record& root,
                                                        const fxsln::Image& image)
{
    AllocationBudget budget;
    void* memory = budget.Allocate(sizeof(Effect));
    if (!memory) {
        return NoInstance{"the effect runtime gives no memory", false};
    }
    auto* instance = new (memory) Effect();
    NoInstance verdict;
    const bool built = instance->Build(image, root, environment.countScale, verdict);
    Delete(instance);
    if (built) {
        return std::nullopt;
    }
    return verdict;
}

bool Effect::Initialize(const fxsln::Image& sourceImage, const Record& root, float countScale,
                        const std::atomic<bool>* cancel)
{
    NoInstance verdict;
    // The build's verdict is dropped here; only WhyNoInstance reports it.
    return Build(sourceImage, root, countScale, verdict) && RunWarmUp(cancel);
}

bool Effect::Build(const fxsln::Image& sourceImage, const Record& root, float countScale, NoInstance& verdict)
{
    const auto fail = [&verdict](const char* reason) {
        verdict = NoInstance{reason, false};
        return false;
    };
    // A sound tree with no emitter in it: nothing to build, nothing wrong.
    const auto nothingPlays = [&verdict](const char* reason) {
        verdict = NoInstance{reason, true};
        return false;
    };
    // One budget for all child blocks and buffers of this build, so budget.exceeded tells running
    // over the byte limit from other failures.
    AllocationBudget budget;
    EffectBuilder builder(budget, countScale);
    builder.sortsImage(sourceImage.SortByDepth());
    // Set before construction, because AllocateGroup picks the root's arrays by it.
    isRoot = 1;
    image = &sourceImage;
    record = &root;
    // Layout and construction: the root needs a child with an object.
    if (!builder.BuildGroupChildren(*this) || !childBlock) {
        return budget.exceeded ? fail("its nodes pass the bytes one instance may take")
                               : nothingPlays("its root has no group, emitter or nested effect under it");
    }
    // The root runs one generator and trunc(countScale) slots: scale 3.7 gives 3 slots, while 0.5
    // gives 0 and fails.
    generatorCapacity = 1;
    const std::optional<std::int64_t> rootSlots = obj::SaturatingTrunc(countScale, INT32_MAX);
    if (!rootSlots || *rootSlots <= 0) {
        return fail("the count scale leaves the root no slot");
    }
    slotCapacity = static_cast<std::int32_t>(*rootSlots);
    // The largest end frame returned is ignored here; only a failure counts.
    if (!builder.InitChildren(*image, ChildrenOf(*image, *record), childBlock, childOffsets, slotCapacity)) {
        return fail("a node's generator fields give no capacity (a burst period or curve length of 0 that its "
                    "capacity divides by, or a count past 2^31)");
    }
    // Summed in 64 bits across every emitter, so many large capacities cannot wrap before the
    // limit check.
    std::int64_t pooled = 0;
    ForEachEmitter(*this, [&](Emitter& emitter) { pooled += emitter.primitiveCapacity; });
    if (pooled > kMaxInstancePrimitives) {
        return fail("its emitters hold more primitives than one instance may (16,384)");
    }
    // exceeded is checked even when every allocation returned memory.
    if (!builder.AllocateGroup(*this) || budget.exceeded) {
        return fail("its buffers pass the bytes one instance may take");
    }
    // Non-null here: the root has at least one slot and AllocateGroup succeeded.
    SpawnSlot& slot0 = *Slot0();
    slot0.image = image;
    slot0.countScale = countScale;
    // 1 unless the image declares straight alpha.
    slot0.premultiplied = image->StraightAlpha() ? 0 : 1;
    VertexManagerInterface* manager = Environment::Get().vertexManager;
    // Without a vertex manager the instance assumes one vertex buffer.
    slot0.vertexBufferCount = manager ? manager->GetBufferCount() : 1;
    slot0.endFrame = image->EndFrame();
    slot0.time = 0;

    std::int32_t emitters = 0;
    std::int64_t totalCapacity = 0;
    ForEachEmitter(*this, [&](Emitter& emitter) {
        ++emitters;
        totalCapacity += emitter.primitiveCapacity;
    });
    // Possible when the tree holds only groups, modifiers or unbound nested effects.
    if (emitters == 0) {
        return nothingPlays("it holds no emitter");
    }
    if (!slot0.AllocateNodeTable(emitters)) {
        return fail("its node table cannot be allocated");
    }
    // Entries are filled in walk order and then ordered by draw order with a sort that is not
    // stable.
    std::int32_t next = 0;
    ForEachEmitter(*this, [&](Emitter& emitter) {
        slot0.nodeTable[next++] = NodeTableEntry{emitter.image->FloatField(*emitter.record, fxsln::kDrawOrderField),
                                                 emitter.image->Field(*emitter.record, fxsln::kDrawKindField),
                                                 emitter.record, &emitter, emitter.image};
    });
    // Equal draw orders keep no particular order.
    std::sort(slot0.nodeTable, slot0.nodeTable + emitters,
              [](const NodeTableEntry& a, const NodeTableEntry& b) { return a.drawOrder < b.drawOrder; });
    // The counters come from AllocateBlock, not from the builder's budget: one int32 pair per
    // emitter.
    slot0.counterA = static_cast<std::int32_t*>(AllocateBlock(std::int64_t{emitters} * 4));
    slot0.counterB = static_cast<std::int32_t*>(AllocateBlock(std::int64_t{emitters} * 4));
    if (!slot0.counterA || !slot0.counterB) {
        return fail("its counters cannot be allocated");
    }
    slot0.counterCount = emitters;
    std::fill(slot0.counterA, slot0.counterA + emitters, 0);
    std::fill(slot0.counterB, slot0.counterB + emitters, 0);
    // Sorting draw lists are sized from the total primitive capacity, and only when the image
    // sorts by depth.
    if (image->SortByDepth() && !slot0.AllocateDrawLists(totalCapacity)) {
        return fail("its depth-sorting lists cannot be allocated");
    }
    // Creation runs the reset's first steps; a missing draw list fails the build.
    if (!ResetToStart()) {
        return fail("its emitters' draw lists cannot be allocated");
    }

    // Node draw table, sized from the capacities.
    AccumulateCounts();
    std::vector<std::int32_t> strides(static_cast<std::size_t>(emitters));
    for (std::int32_t i = 0; i < emitters; ++i) {
        // Indexed in node-table (draw) order, so stride i belongs to entry i.
        const Emitter& emitter = *slot0.nodeTable[i].emitter;
        // The texture-layer mode sets the vertex stride.
        const fxsln::KindLayout* layout = fxsln::FindKindLayout(emitter.kind);
        // A kind with no layout, or a layout with no layer-mode field, uses mode 0.
        const std::uint32_t field = layout ? layout->layerMode : 0;
        strides[static_cast<std::size_t>(i)] =
            NodeDrawTable::StrideForLayerMode(field ? emitter.image->Field(*emitter.record, field) : 0);
    }
    if (!slot0.drawTable.Build(slot0.vertexBufferCount, slot0.nodeTable, emitters, record, slot0.counterA,
                               slot0.counterB, strides.data())) {
        return fail("its vertices cannot fit one vertex buffer");
    }
    if (!CreateGpuParticleStates(slot0.drawTable)) {
        return fail("its device particle states cannot be made");
    }
    // The first frame starts from zeroed counters rather than the sizing counts.
    ClearFrameCounters();
    return true;
}

namespace {

// Field offsets in a record: the seed mode at 100 and its seed value at 104.
constexpr std::uint32_t kGroupSeedMode = 100;
// A nested effect whose byte here is 0 has its emitters' counters cleared after each of its
// updates.
constexpr std::uint32_t kCountVertices = 44;

// The children of a group (or of a nested effect's referenced root) that have objects, with
// their kinds; a nested effect inside a nested effect has none.
template <class Visit>
void ForEachChild(const fxsln::Image& image, const Record& record, std::uint8_t* block, const std::int16_t* offsets,
                  Visit&& visit)
{
    // A null block visits nothing, so a group without a child block, or one released, has no
    // children to walk.
    const ChildList children = ChildrenOf(image, record);
    for (std::size_t i = 0; block && i < children.size(); ++i) {
        if (offsets[i] >= 0) {
            visit(children[i].kind, static_cast<void*>(block + offsets[i]));
        }
    }
}

template <class Visit>
void ForEachChild(Effect& group, Visit&& visit)
{
    // ReleaseBuffers clears record, so a released group is never walked again.
    if (group.image && group.record) {
        ForEachChild(*group.image, *group.record, group.childBlock, group.childOffsets, visit);
    }
}

template <class Visit>
void ForEachChild(FxslnReference& reference, Visit&& visit)
{
    // Nested effects inside a nested effect are filtered out; an unbound one has no children.
    if (reference.referencedImage) {
        ForEachChild(*reference.referencedImage, *reference.referencedRoot, reference.childBlock,
                     reference.childOffsets, [&visit](std::int32_t kind, void* object) {
                         if (kind != fxsln::kReference) {
                             visit(kind, object);
                         }
                     });
    }
}

// The children with objects by kind: groups, emitters and nested effects.
template <class Container, class OnGroup, class OnEmitter, class OnReference>
void ForEachNode(Container& container, OnGroup&& onGroup, OnEmitter&& onEmitter, OnReference&& onReference)
{
    ForEachChild(container,
                 [&](std::int32_t kind, void* object) { VisitObject(kind, object, onGroup, onEmitter, onReference); });
}

// The per-kind operations shared by groups and nested effects (whose own nested children are
// skipped by ForEachChild).
template <class Container>
bool ResetNodes(Container& container, SpawnSlot* instance)
{
    // ok is evaluated last, so every child is still reset after an earlier failure.
    bool ok = true;
    ForEachNode(
        container, [&](Effect& group) { ok = group.ResetAsChild(instance) && ok; },
        [&](Emitter& emitter) { ok = emitter.Reset(instance) && ok; },
        [&](FxslnReference& reference) { ok = reference.Reset(instance) && ok; });
    return ok;
}

template <class Container>
void ActivateNodes(Container& container, SpawnTransform* slot)
{
    // Nested effects pass the slot on to their own children.
    ForEachNode(
        container, [slot](Effect& group) { group.AddGenerator(slot); },
        [slot](Emitter& emitter) { emitter.AddGenerator(slot); },
        [slot](FxslnReference& reference) { reference.AddGenerators(slot); });
}

template <class Container>
void UpdateNodes(Container& container, const UpdateInfo& info)
{
    ForEachNode(
        container, [&info](Effect& group) { group.UpdateAsChild(info); },
        [&info](Emitter& emitter) { emitter.Update(info); },
        [&info](FxslnReference& reference) {
            reference.Update(info);
            // Checked after the nested effect's update, so the counters it just produced are
            // zeroed.
            if (reference.image->ByteField(*reference.record, kCountVertices) == 0) {
                reference.ResetCounts();
            }
        });
}

template <class Container>
void WriteNodeVertices(Container& container, const DrawInfo& pass)
{
    ForEachNode(
        container, [&pass](Effect& group) { group.WriteNullChildVertices(pass); },
        [&pass](Emitter& emitter) { emitter.WriteVertices(pass); },
        [&pass](FxslnReference& reference) { reference.WriteVertices(pass); });
}

template <class Container>
void AccumulateNodeCounts(Container& container)
{
    // Nested effects add the counts of their children directly.
    ForEachNode(
        container, [](Effect& group) { group.AccumulateCounts(); }, [](Emitter& emitter) { emitter.AddCounts(); },
        [](FxslnReference& reference) { AccumulateNodeCounts(reference); });
}

template <class Container>
bool NodesFinished(Container& container)
{
    // Once false, later children are no longer read; a container without children counts as
    // finished.
    bool all = true;
    ForEachNode(
        container, [&all](Effect& group) { all = all && group.finished; },
        [&all](Emitter& emitter) { all = all && emitter.finished; },
        [&all](FxslnReference& reference) { all = all && NodesFinished(reference); });
    return all;
}

// Counters of every emitter of a subtree to 0.
void ClearCounts(SpawnSlot& instance, std::int32_t kind, void* object)
{
    // Recurses through groups; nested effects below are left alone.
    VisitObject(
        kind, object,
        [&instance](Effect& group) {
            ForEachChild(group, [&instance](std::int32_t k, void* o) { ClearCounts(instance, k, o); });
        },
        [&instance](const Emitter& emitter) {
            // Emitters without a valid node index (outside [0, counterCount)) are skipped.
            if (emitter.nodeIndex >= 0 && emitter.nodeIndex < instance.counterCount) {
                instance.counterA[emitter.nodeIndex] = 0;
                instance.counterB[emitter.nodeIndex] = 0;
            }
        },
        [](FxslnReference&) {});
}

}  // namespace

std::int32_t Effect::Time() const
{
    const SpawnSlot* slot0 = Slot0();
    // 0 for any group that is not the root.
    return slot0 ? slot0->time : 0;
}

void Effect::SeedRandom()
{
    std::uint32_t used = 0;
    // The value written to used is discarded.
    random.SeedByMode(image->Field(*record, kGroupSeedMode), static_cast<std::uint32_t>(image->Field(*record, kGroupSeedMode + 4)),
                      used);
}

// Clears the group's generator and slot bookkeeping, resets the children, then reseeds, so
// InitSlots draws from a freshly seeded generator.
bool Effect::ResetChildren(SpawnSlot* instance)
{
    instanceData = instance;
    generatorWriteIndex = 0;
    activeGenerators = 0;
    filledSlots = 0;
    liveSlotCount = 0;
    slotWriteIndex = 0;
    emissionAccumulator = 0.0f;
    const bool ok = ResetNodes(*this, instance);
    SeedRandom();
    return ok;
}

bool Effect::ResetAsChild(SpawnSlot* instance) { return ResetChildren(instance); }

void Effect::AddChildGenerators(SpawnTransform* slot) { ActivateNodes(*this, slot); }

void Effect::UpdateChildren(const UpdateInfo& info) { UpdateNodes(*this, info); }

// The instance is kept because ResetCounts needs it later.
bool FxslnReference::Reset(SpawnSlot* instance)
{
    instanceData = instance;
    return ResetNodes(*this, instance);
}

void FxslnReference::Update(const UpdateInfo& info) { UpdateNodes(*this, info); }

void FxslnReference::AddGenerators(SpawnTransform* slot) { ActivateNodes(*this, slot); }

// The walkers take non-const containers; nothing is changed through the cast.
bool FxslnReference::IsFinished() const { return NodesFinished(*const_cast<FxslnReference*>(this)); }

void FxslnReference::ResetCounts()
{
    // A no-op before the first reset.
    if (!instanceData) {
        return;
    }
    ForEachChild(*this, [this](std::int32_t kind, void* object) { ClearCounts(*instanceData, kind, object); });
}

void Effect::InitSlots()
{
    // Only the first state, slot 0's, is initialised.
    if (slotStates) {
        auto& state = *reinterpret_cast<prim::null::Primitive*>(slotStates);
        prim::null::InitializeRootSlot(state, *image, *record, random);
    }
    // Slot 0's blocks are initialised though the root never lists a slot to apply them to.
    if (modifierStateSize > 0 && slotModifierStates) {
        // Only slot 0's block, the first modifierStateSize bytes, is zeroed before the modifiers'
        // initial run.
        std::memset(slotModifierStates, 0, static_cast<std::size_t>(modifierStateSize));
        obj::modifier::InitRun(obj::modifier::Children(*image, *record), slotModifierStates, random);
    }
}

// Assumes slot 0 exists; Build calls it only after allocation, and Reset checks first. Order: time
// back to 0, children reset and reseeded, slot 0 initialised, then slot 0 given to the children as
// a generator.
bool Effect::ResetToStart()
{
    SpawnSlot* slot0 = Slot0();
    slot0->endFrame = image->EndFrame();
    slot0->time = 0;
    if (!ResetChildren(slot0)) {
        return false;
    }
    InitSlots();
    AddChildGenerators(slot0);
    return true;
}

bool Effect::RunWarmUp(const std::atomic<bool>* cancel)
{
    // The count comes from the file: a hostile one would stall creation for hours, so it is
    // bounded; once frozen, a step only clears the frame counters again, so the rest are skipped.
    // A long warm-up still takes seconds, so whoever waits for the build may call it off between
    // two steps.
    const std::int32_t warmUp = std::min(image->WarmUpSteps(), kMaxWarmUpSteps);
    // Built once; every warm-up step uses the same info.
    const UpdateInfo info(1.0f, 65536, 1.0f);
    for (std::int32_t i = 0; i < warmUp; ++i) {
        // Polled before each step, so a flag set before the call stops it before any step; false
        // makes Create discard the instance.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            return false;
        }
        Update(info);
        // Checked after the step, so the step that reaches the end frame still runs.
        if (IsFrozen()) {
            break;
        }
    }
    return true;
}

void Effect::ClearFrameCounters()
{
    SpawnSlot* slot0 = Slot0();
    if (slot0 && slot0->counterA && slot0->counterB) {
        // Zeroes all counterCount entries of both arrays.
        std::fill(slot0->counterA, slot0->counterA + slot0->counterCount, 0);
        std::fill(slot0->counterB, slot0->counterB + slot0->counterCount, 0);
    }
}

void Effect::AccumulateCounts() { AccumulateNodeCounts(*this); }

// Without slot 0 or an image there is nothing to reset, which counts as success.
bool Effect::Reset(const std::atomic<bool>* cancel)
{
    SpawnSlot* slot0 = Slot0();
    if (!slot0 || !image) {
        return true;
    }
    // Draw lists exist from creation on, so a reset cannot fail.
    ForEachGpuParticleState(slot0->drawTable, [](GpuParticleState& state) {
        GpuParticleState* one = &state;
        ResetMassParticleNodes(&one, 1);
    });
    // Its result is ignored; draw lists exist from creation on.
    ResetToStart();
    return RunWarmUp(cancel);
}

bool Effect::IsFrozen() const
{
    const SpawnSlot* slot0 = Slot0();
    // An end frame of 0 never freezes.
    if (!slot0 || slot0->endFrame == 0) {
        return false;
    }
    // End frame x 65536 as a signed 32-bit value, as the time is.
    return math::WrapMul(slot0->endFrame, 65536) < slot0->time;
}

void Effect::Update(const UpdateInfo& info)
{
    SpawnSlot* slot0 = Slot0();
    if (!slot0 || !image) {
        return;
    }
    // Counters are cleared every frame, frozen or not.
    ClearFrameCounters();
    if (!IsFrozen()) {
        // The time stops advancing once frozen.
        slot0->time = math::WrapAdd(slot0->time, info.timeStep);
    }
    // Checked again after advancing, so the step that crosses the end frame updates no child.
    if (IsFrozen() || finished) {
        return;
    }
    // The root never fills a slot: of its group phases only slot 0's scale is refreshed.
    slot0->worldScale = math::Matrix::GetScale(slot0->worldMatrix);
    UpdateChildren(info);
}

bool Effect::IsFinished() const
{
    // An instance without child objects counts as finished.
    return !childBlock || NodesFinished(*const_cast<Effect*>(this));
}

void Effect::SetWorldMatrix(const float* matrix)
{
    SpawnSlot* slot0 = Slot0();
    if (!slot0) {
        return;
    }
    // matrix must hold at least sizeof(m) bytes; birth and world matrices start equal and both
    // scales are recomputed.
    std::memcpy(slot0->birthMatrix.m, matrix, sizeof(slot0->birthMatrix.m));
    std::memcpy(slot0->worldMatrix.m, matrix, sizeof(slot0->worldMatrix.m));
    slot0->birthScale = math::Matrix::GetScale(slot0->birthMatrix);
    slot0->worldScale = math::Matrix::GetScale(slot0->worldMatrix);
}

void Effect::WriteVertices(const void* pass)
{
    SpawnSlot* slot0 = Slot0();
    if (!slot0 || !image) {
        return;
    }
    // With depth sorting the lists are emptied before any child writes and merged only after every
    // child has written.
    const bool sorts = image->SortByDepth();
    if (sorts) {
        slot0->ClearDrawLists();
    }
    VertexManagerInterface* manager = Environment::Get().vertexManager;
    slot0->currentBufferIndex = manager ? manager->GetWriteBufferIndex() : 0;
    // Vertex space is reserved per node from the current counters before any child writes.
    AllocateNodeVertices(slot0->drawTable, slot0->currentBufferIndex, pass, slot0->counterA, slot0->counterB);
    static const DrawInfo kNoCamera;
    // A null pass still goes to the vertex manager as is; only the children get a default DrawInfo
    // in its place.
    WriteChildVertices(pass ? *static_cast<const DrawInfo*>(pass) : kNoCamera);
    NodeDrawTable& table = slot0->drawTable;
    // The finishing call is skipped without a manager, rows or a buffer index inside [0,
    // rowCount).
    if (table.rows && manager && slot0->currentBufferIndex >= 0 && slot0->currentBufferIndex < table.rowCount) {
        NodeDrawRow& row = table.rows[slot0->currentBufferIndex];
        VertexRequest request;
        request.byteCount = 0;
        // Only the row's largest allocation and row word are passed; byteCount stays 0.
        request.largestAllocation = static_cast<std::int32_t>(row.largestBytes);
        request.rowWord = row.rowWord;
        manager->FinishAllocate(pass, request);
    }
    if (sorts) {
        slot0->MergeDrawLists();
    }
}

void Effect::Draw(const DrawInfo& info)
{
    // The draw below takes both from here.
    const Environment& environment = Environment::Get();
    RenderContext& context = RenderContext::Get();
    context.ApplyDefaultStates(info);
    math::Matrix::MakeIdentity(context.world);
    // The camera direction is the camera matrix's third row.
    context.cameraDir = {info.cameraMatrix.At(2, 0), info.cameraMatrix.At(2, 1), info.cameraMatrix.At(2, 2),
                         info.cameraMatrix.At(2, 3)};
    // The draw below picks these marks up, so the matrix and camera direction are resent.
    context.dirtyBits |= dirty::kMatrices | dirty::kCameraDir;
    DrawNodes(info, environment, context);
    context.RestoreRenderStates(info);
    // The device pointer is cleared after every draw.
    context.device = nullptr;
}

void Effect::DrawNodes(const DrawInfo& info, const Environment& environment, RenderContext& context)
{
    SpawnSlot* slot0 = Slot0();
    if (!slot0 || !image) {
        return;
    }
    VertexManagerInterface* manager = environment.vertexManager;
    // Drawing reads the manager's draw buffer index, while WriteVertices uses its write index.
    slot0->currentBufferIndex = manager ? manager->GetDrawBufferIndex() : 0;
    if (image->SortByDepth()) {
        // With depth sorting and no merge, nothing is drawn.
        if (slot0->currentMerge) {
            DrawNodesSorted(info, *slot0->currentMerge, slot0->drawTable, slot0->currentBufferIndex, *image, *slot0,
                            environment, context);
        }
    } else {
        DrawNodesInTreeOrder(slot0->currentBufferIndex, slot0->drawTable, info, *image, *slot0, environment, context);
    }
}

void Effect::WriteChildVertices(const DrawInfo& pass) { WriteNodeVertices(*this, pass); }

void Effect::WriteNullChildVertices(const DrawInfo& pass) { WriteChildVertices(pass); }

void FxslnReference::WriteVertices(const DrawInfo& pass) { WriteNodeVertices(*this, pass); }

void Effect::ReleaseDeviceObjects()
{
    if (SpawnSlot* slot0 = Slot0()) {
        ForEachGpuParticleState(slot0->drawTable, [](GpuParticleState& state) { state.ReleaseDeviceObjects(); });
    }
}

void Effect::RestoreDeviceObjects(IDirect3DDevice9* device)
{
    if (SpawnSlot* slot0 = Slot0()) {
        ForEachGpuParticleState(slot0->drawTable, [device](GpuParticleState& state) {
            GpuParticleState* one = &state;
            RestoreMassParticleNodes(device, &one, 1);
        });
    }
}

void Effect::FreeSlotArrays()
{
    // Each pointer is reset after freeing, so a later call does not pass a freed pointer again.
    FreeBlock(rootSlots);
    FreeBlock(slots);
    FreeBlock(slotStates);
    FreeBlock(liveSlots);
    FreeBlock(slotModifierStates);
    rootSlots = nullptr;
    slots = nullptr;
    slotStates = nullptr;
    liveSlots = nullptr;
    slotModifierStates = nullptr;
}

void Effect::FreeCounterArrays()
{
    // Frees the generator arrays and activating-slot pointers, then resets the pointers.
    FreeBlock(rootGenerators);
    FreeBlock(generators);
    FreeBlock(activatingSlots);
    rootGenerators = nullptr;
    generators = nullptr;
    activatingSlots = nullptr;
}

namespace {

// Declared ahead because DestroyNodes and DestroyNestedChildren call each other.
void DestroyNestedChildren(FxslnReference& reference);

// Child objects destroyed in place by kind (groups release their own arrays first).
template <class Container>
void DestroyNodes(Container& container)
{
    ForEachNode(
        container,
        [](Effect& group) {
            // A group frees its buffers and subtree before its destructor runs; emitters only have
            // their destructor run here.
            Effect::ReleaseBuffers(group);
            group.~Effect();
        },
        [](Emitter& emitter) { emitter.~Base(); }, [](FxslnReference& reference) { DestroyNestedChildren(reference); });
}

void DestroyNestedChildren(FxslnReference& reference)
{
    DestroyNodes(reference);
    FreeBlock(reference.childBlock);
    reference.childBlock = nullptr;
    // The referenced pointers are cleared, so later walks of the nested effect visit nothing.
    reference.referencedImage = nullptr;
    reference.referencedRoot = nullptr;
}

}  // namespace

void Effect::DestroyChildren()
{
    // Children are destroyed before the block that holds them is freed.
    DestroyNodes(*this);
    FreeBlock(childBlock);
    childBlock = nullptr;
}

void Effect::ReleaseBuffers(Effect& node)
{
    // A cleared record marks a released node, so a second call does nothing.
    if (!node.record) {
        return;
    }
    node.DestroyChildren();
    node.FreeSlotArrays();
    node.FreeCounterArrays();
    node.record = nullptr;
    node.childCount = 0;
}

void Effect::Cleanup(Effect& instance)
{
    // Without slot arrays (a build that stopped early) there is no slot 0 to work on.
    if (SpawnSlot* slot0 = instance.Slot0(); slot0 && instance.record) {
        // Counters are cleared and accumulated afresh right before the rows are finished.
        instance.ClearFrameCounters();
        instance.AccumulateCounts();
        slot0->drawTable.FinishRows();
        // The device particle states go before the table that lists them is freed.
        DeleteGpuParticleStates(slot0->drawTable);
        slot0->drawTable.Free();
        slot0->ReleaseResources();
    }
    // Runs whether or not slot 0 existed, so a build that stopped early still frees what it made.
    ReleaseBuffers(instance);
}

void Effect::Delete(Effect* instance)
{
    if (!instance) {
        return;
    }
    Cleanup(*instance);
    // Cleanup has already released the buffers, so this call returns at once on the cleared
    // record.
    ReleaseBuffers(*instance);
    instance->~Effect();
    // The instance's memory is returned after its destructor runs.
    FreeBlock(instance);
}

// The same as Delete.
void Effect::Destroy(Effect* instance) { Delete(instance); }

}  // namespace pfx
