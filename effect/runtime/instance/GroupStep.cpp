// The step of a Null child: its generators spawn slots inside the parent's slots, the slots
// age and move, take their world matrices and colours, go through the group's modifiers, and
// the group reports when it is finished. The root's slot 0 is placed by the world matrix
// instead and none of this runs for it.

#include <algorithm>
#include <cstring>

#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/GeneratorRecord.h"
#include "effect/runtime/data/PrimitiveInit.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Generator.h"
#include "effect/runtime/instance/Inheritance.h"
#include "effect/runtime/instance/ModifierChildren.h"
#include "effect/runtime/instance/NullSlot.h"
#include "effect/runtime/math/Convert.h"

namespace pfx {
namespace {

// Byte offsets into the group's record; the three transform inheritance values are read as
// integers, and the alpha and colour ones as float weights.
constexpr std::uint32_t kLifeMode = 72;
constexpr std::uint32_t kPositionInheritance = 76;
constexpr std::uint32_t kRotationInheritance = 80;
constexpr std::uint32_t kScaleInheritance = 84;
constexpr std::uint32_t kAlphaInheritance = 88;
constexpr std::uint32_t kColourInheritance = 92;
// The stop-request bit of the instance flags, the same bit Generator tests.
constexpr std::uint32_t kStopRequest = 1u;
constexpr math::Vector kZeroPoint{0.0f, 0.0f, 0.0f, 1.0f};

// The slot states lie in slotStates as an array parallel to slots, with entry i belonging to slot
// i.
prim::null::Primitive* States(const Effect& group)
{
    return reinterpret_cast<prim::null::Primitive*>(group.slotStates);
}

// The curve identity of a group's slot: the group's record index and the slot.
std::uint32_t SlotTarget(const Effect& group, std::int32_t slot)
{
    // The node index comes from a pointer difference, so record must point into the image's record
    // table.
    const auto node = static_cast<std::int32_t>(group.record - group.image->Records().data());
    return prim::TargetIdentity(node, slot);
}

bool Alive(const SpawnTransform* slot) { return slot && slot->alive; }

}  // namespace

void Effect::AddGenerator(SpawnTransform* parent)
{
    // Root groups, and groups without generator storage or an activatingSlots array, take no
    // generators.
    if (isRoot || generatorCapacity <= 0 || !generators || !activatingSlots) {
        return;
    }
    const std::int32_t i = generatorWriteIndex;
    obj::Generator& g = generators[i];
    // A new generator clears finished, so a group that had finished runs again.
    finished = 0;
    // These three are zeroed only while free entries remain; in interval mode Init sets them again
    // anyway.
    if (activeGenerators < generatorCapacity) {
        g.accumulator = 0.0f;
        g.emitted = 0;
        g.total = 0;
    }
    g.Init(res::ReadGenerator(*image, *record), random);
    activatingSlots[i] = parent;
    // The entries form a ring: with capacity 4, index 3 wraps to 0 and the next generator
    // overwrites the oldest, while activeGenerators stops at capacity.
    generatorWriteIndex = i + 1 == generatorCapacity ? 0 : i + 1;
    activeGenerators = std::min(activeGenerators + 1, generatorCapacity);
}

void Effect::UpdateAsChild(const UpdateInfo& info)
{
    if (isRoot || finished || !instanceData || !slots || !slotStates) {
        return;
    }
    // The order matters: the slot update rebuilds liveSlots, which the modifier, transform and
    // force steps then walk, and the forces add their offsets to the world matrices the transform
    // step has just built, before the children update.
    GenerateAsChild(info);
    UpdateSlotsAsChild(info);
    UpdateSlotModifierStatesAsChild(info);
    UpdateSlotTransformsAsChild();
    ApplySlotModifiersAsChild(info);
    UpdateChildren(info);
    finished = CheckFinishedAsChild() ? 1 : 0;
}

void Effect::GenerateAsChild(const UpdateInfo& info)
{
    const res::GeneratorFields fields = res::ReadGenerator(*image, *record);
    for (std::int32_t r = 0; r < activeGenerators; ++r) {
        obj::Generator& g = generators[r];
        g.Age(info);
        const std::int32_t n = g.EmitCount(info, *instanceData, *image, fields, random);
        // emissionAccumulator carries the fraction across steps and across all generators: 3
        // particles at countFactor 0.5 with 0.5 carried gives 2.0, so 2 slots spawn and nothing is
        // carried.
        const float x = static_cast<float>(n) * info.countFactor + emissionAccumulator;
        std::int32_t k = math::TruncToInt32(x);
        emissionAccumulator = x - static_cast<float>(k);
        if (k <= 0 || slotCapacity <= 0) {
            continue;
        }
        // Capped at capacity, so one burst touches each slot at most once.
        k = std::min(k, slotCapacity);
        const std::int32_t first = slotWriteIndex;
        const std::int32_t firstEnd = std::min(first + k, slotCapacity);
        // The range is split at the end of the ring: capacity 8, first 6 and k 5 give slots 6 and
        // 7, and then wrapped 3 covers slots 0 to 2.
        const std::int32_t wrapped = first + k - firstEnd;
        SpawnSlots(first, firstEnd, activatingSlots[r]);
        SpawnSlots(0, wrapped, activatingSlots[r]);
        // States are set even for a range that SpawnSlots skipped because of a null parent.
        InitSlotRange(first, firstEnd);
        InitSlotRange(0, wrapped);
        slotWriteIndex = first + k;
        while (slotWriteIndex >= slotCapacity) {
            slotWriteIndex -= slotCapacity;
        }
        // filledSlots saturates at capacity, which tells the update when the ring is full and must
        // be walked from slotWriteIndex.
        filledSlots = std::min(filledSlots + k, slotCapacity);
    }
}

void Effect::SpawnSlots(std::int32_t first, std::int32_t end, SpawnTransform* parent)
{
    if (!parent || first >= end) {
        return;
    }
    const std::int32_t p = image->Field(*record, kPositionInheritance);
    const std::int32_t r = image->Field(*record, kRotationInheritance);
    const std::int32_t s = image->Field(*record, kScaleInheritance);
    SpawnTransform* slot = slots;
    for (std::int32_t i = first; i < end; ++i) {
        SpawnTransform& t = slot[i];
        t.ResetTransform();
        t.parent = parent;
        t.birthMatrix = parent->worldMatrix;
        // The birth matrix is the parent's world matrix filtered by the three inheritance values;
        // the world matrix starts equal to it.
        ApplyInheritanceToMatrix(p, r, s, t.birthMatrix);
        t.birthScale = math::Matrix::GetScale(t.birthMatrix);
        t.worldScale = t.birthScale;
        t.worldMatrix = t.birthMatrix;
    }
    // Child generators are added in a second loop, after every slot in the range has its matrices
    // set.
    for (std::int32_t i = first; i < end; ++i) {
        AddChildGenerators(&slot[i]);
    }
}

void Effect::InitSlotRange(std::int32_t first, std::int32_t end)
{
    if (first >= end) {
        return;
    }
    const prim::TransformFields fields(*image, *record, prim::null::kGroupDelta);
    prim::null::Primitive* state = States(*this);
    for (std::int32_t i = first; i < end; ++i) {
        // Each state is set with the identity of this group and this slot.
        prim::null::Initialize(state[i], fields, *image, *record, random, SlotTarget(*this, i));
    }
    if (modifierStateSize <= 0 || !slotModifierStates) {
        return;
    }
    const obj::modifier::Children children(*image, *record);
    // Each slot has its own run of modifierStateSize bytes at offset i times that size, which is
    // cleared and then filled by InitRun.
    for (std::int32_t i = first; i < end; ++i) {
        // Fields no rule writes (unknown sources, the collision radius of a slot) read as 0.
        std::uint8_t* run = slotModifierStates + static_cast<std::int64_t>(i) * modifierStateSize;
        std::memset(run, 0, static_cast<std::size_t>(modifierStateSize));
        obj::modifier::InitRun(children, run, random);
    }
}

void Effect::UpdateSlotsAsChild(const UpdateInfo& info)
{
    // liveSlots is rebuilt every step and feeds the three steps after this one.
    liveSlotCount = 0;
    const std::int32_t lifeMode = image->Field(*record, kLifeMode);
    const prim::TransformFields fields(*image, *record, prim::null::kGroupDelta);
    const prim::null::ColourFields colours(*image, *record);
    SpawnTransform* slot = slots;
    prim::null::Primitive* state = States(*this);
    const auto visit = [&](std::int32_t i) {
        SpawnTransform& t = slot[i];
        prim::null::Primitive& s = state[i];
        // Under lifeMode 0 a slot dies with its parent; other modes leave it alive but unlisted
        // this step.
        if (!Alive(t.parent)) {
            if (lifeMode == 0) {
                t.alive = 0;
            }
            return;
        }
        // Read before ageing, so the first step that brings a slot into its life window still
        // skips Update.
        const bool wasNewborn = s.newborn != 0;
        // The same ageing as Generator::Age, kept per slot in its state.
        if (!s.noAgeing && s.age <= s.life) {
            s.age = math::WrapAdd(s.age, info.timeStep);
            if (0 < s.age && s.age <= s.life) {
                s.newborn = 0;
                s.remaining -= s.inverseLife * info.rate;
            }
        }
        // Outside its life window a slot dies under lifeMode 0, stays listed and updated under
        // lifeMode 1, and stays alive but unlisted under other modes.
        if (!(0 < s.age && s.age <= s.life)) {
            if (lifeMode == 0) {
                t.alive = 0;
                return;
            }
            if (lifeMode != 1) {
                return;
            }
        }
        liveSlots[liveSlotCount++] = i;
        if (!wasNewborn) {
            prim::null::Update(s, fields, colours, info.rate, SlotTarget(*this, i));
        }
    };
    // A full ring is walked from the oldest slot, so liveSlots runs from oldest to newest:
    // capacity 4 and write index 1 visit 1, 2, 3, 0.
    if (filledSlots == slotCapacity) {
        for (std::int32_t i = slotWriteIndex; i < slotCapacity; ++i) {
            visit(i);
        }
        for (std::int32_t i = 0; i < slotWriteIndex; ++i) {
            visit(i);
        }
    } else {
        for (std::int32_t i = 0; i < filledSlots; ++i) {
            visit(i);
        }
    }
}

void Effect::UpdateSlotModifierStatesAsChild(const UpdateInfo& info)
{
    if (modifierStateSize <= 0 || !slotModifierStates || liveSlotCount <= 0) {
        return;
    }
    const obj::modifier::Children children(*image, *record);
    // Steps the modifier run of every live slot with the step rate.
    obj::modifier::UpdateRuns(children, slotModifierStates, modifierStateSize, States(*this), liveSlots, liveSlotCount,
                              info.rate);
}

void Effect::UpdateSlotTransformsAsChild()
{
    const std::int32_t p = image->Field(*record, kPositionInheritance);
    const std::int32_t r = image->Field(*record, kRotationInheritance);
    const std::int32_t s = image->Field(*record, kScaleInheritance);
    const float alphaWeight = image->FloatField(*record, kAlphaInheritance);
    const float colourWeight = image->FloatField(*record, kColourInheritance);
    const prim::TransformFields fields(*image, *record, prim::null::kGroupDelta);
    // The premultiplied images turn their slots Z, X, Y; the others X, Y, Z.
    const bool zxy = instanceData->premultiplied == 1;
    SpawnTransform* slot = slots;
    prim::null::Primitive* state = States(*this);
    for (std::int32_t k = 0; k < liveSlotCount; ++k) {
        const std::int32_t i = liveSlots[k];
        SpawnTransform& t = slot[i];
        const prim::null::Primitive& st = state[i];
        const SpawnTransform& parent = *t.parent;
        // L starts as a copy of localMatrix and the builder writes into it; localMatrix itself is
        // not changed here.
        math::Matrix L = t.localMatrix;
        if (zxy) {
            prim::null::BuildLocalMatrixZXY(L, st, fields);
        } else {
            prim::null::BuildLocalMatrixXYZ(L, st, fields);
        }
        math::Matrix inherited;
        // B combines the parent's current world matrix and scale with the slot's birth matrix and
        // scale under the inheritance values.
        const math::Matrix& B = MakeInheritedMatrix(r, s, inherited, parent.worldMatrix, parent.worldScale,
                                                    t.birthMatrix, t.birthScale, p);
        // The world matrix is L times B, so the slot's own motion is applied in B's frame.
        math::Matrix::Multiply(t.worldMatrix, L, B);
        t.worldScale = math::Matrix::GetScale(t.worldMatrix);
        // The colour is a blend toward the parent's: weight 0.25 with own 1.0 and parent 0.2 gives
        // 0.8; alpha uses its own weight.
        t.colour.x = (1.0f - colourWeight) * st.colour.x + colourWeight * parent.colour.x;
        t.colour.y = (1.0f - colourWeight) * st.colour.y + colourWeight * parent.colour.y;
        t.colour.z = (1.0f - colourWeight) * st.colour.z + colourWeight * parent.colour.z;
        t.colour.w = (1.0f - alphaWeight) * st.colour.w + alphaWeight * parent.colour.w;
    }
}

void Effect::ApplySlotModifiersAsChild(const UpdateInfo& info)
{
    if (modifierStateSize <= 0 || !slotModifierStates || liveSlotCount <= 0) {
        return;
    }
    namespace mod = obj::modifier;
    using mod::BlockAt;
    const mod::Children children(*image, *record);
    const float dt = info.rate;
    // E1 and E2 are the instance's birth and world matrices, handed to the forces that take them.
    const math::Matrix& E1 = instanceData->birthMatrix;
    const math::Matrix& E2 = instanceData->worldMatrix;
    SpawnTransform* slot = slots;
    prim::null::Primitive* state = States(*this);
    for (std::int32_t k = 0; k < liveSlotCount; ++k) {
        const std::int32_t i = liveSlots[k];
        SpawnTransform& t = slot[i];
        prim::null::Primitive& s = state[i];
        std::uint8_t* run = slotModifierStates + static_cast<std::int64_t>(i) * modifierStateSize;
        // The slot's position is its own state: L x M with the identity base.
        const math::Matrix& M = t.localMatrix;
        math::Vector& A = s.modifierOffset;
        // A collects the offset of every modifier for this step and restarts at zero each step;
        // only the state blocks carry over.
        A = kZeroPoint;
        for (const mod::Child& child : children) {
            // Each modifier's state block sits at byte offset at inside the slot's run, and the
            // modifiers apply in record order, each seeing A as the earlier ones left it.
            const std::int64_t at = child.at;
            std::visit(mod::detail::Overloaded{
                           [](const std::monostate&) {},
                           [&](const res::Acceleration& node) {
                               mod::Apply_Type9(M, A, BlockAt<mod::Acceleration::State>(run, at), node);
                           },
                           [&](const res::ForceField& node) {
                               mod::Apply_Type10(M, A, BlockAt<mod::ForceField::State>(run, at), node, s, dt, E1);
                           },
                           [&](const res::Vortex& node) {
                               // 1 - remaining is the fraction of the slot's life used so far.
                               mod::Apply_Type11(M, A, BlockAt<mod::Vortex::State>(run, at), node, s,
                                                 1.0f - s.remaining, dt, E1);
                           },
                           [&](const res::RadialForce& node) {
                               mod::Apply_Type12(M, A, BlockAt<mod::RadialForce::State>(run, at), node, s, E1);
                           },
                           [&](const res::Damping& node) {
                               mod::Apply_Type13(M, A, BlockAt<mod::Damping::State>(run, at), node, s, dt);
                           },
                           [&](const res::Collision& node) {
                               auto& block = BlockAt<mod::Collision::State>(run, at);
                               // Plane, sphere and box share one state block and run in that
                               // order.
                               mod::Collision::ApplyPlane(M, A, block, node, s);
                               mod::Collision::ApplySphere(M, A, block, node, s);
                               mod::Collision::ApplyBox(M, A, block, node, s);
                               // The slot keeps its own previous position for the next step.
                               math::Vector local{s.position.x + A.x, s.position.y + A.y, s.position.z + A.z, 1.0f};
                               math::Vector world = math::TransformRow(local, M);
                               world.w = 1.0f;
                               if (!math::Equal4(world, s.previousWorldPosition)) {
                                   s.previousWorldPosition = world;
                               }
                           },
                           [&](const res::Goal& node) {
                               mod::Apply_Type15(M, A, BlockAt<mod::Goal::State>(run, at), node, s,
                                                 1.0f - s.remaining, E2);
                           },
                       },
                       child.node);
        }
        // Sums in double, as the translation row is often far from the origin.
        t.worldMatrix.m[12] = static_cast<float>(static_cast<double>(t.worldMatrix.m[12]) + A.x);
        t.worldMatrix.m[13] = static_cast<float>(static_cast<double>(t.worldMatrix.m[13]) + A.y);
        t.worldMatrix.m[14] = static_cast<float>(static_cast<double>(t.worldMatrix.m[14]) + A.z);
        // The sums above touch only the translation row, and w is set back to 1.
        t.worldMatrix.m[15] = 1.0f;
    }
}

bool Effect::CheckFinishedAsChild() const
{
    const std::int32_t lifeMode = image->Field(*record, kLifeMode);
    // Only lifeMode 0 and 1 can finish; any other mode keeps the group running.
    if (lifeMode != 0 && lifeMode != 1) {
        return false;
    }
    const bool stopped = (instanceData->flags & kStopRequest) != 0;
    const res::GeneratorFields fields = res::ReadGenerator(*image, *record);
    // Every entry up to capacity is checked, and one generator still emitting keeps the group
    // going.
    for (std::int32_t r = 0; r < generatorCapacity; ++r) {
        const obj::Generator& g = generators[r];
        bool done = false;
        // Under lifeMode 0 an interval generator is done when its life is over or its total is
        // emitted, while under lifeMode 1 only the total counts; curve generators end on life or
        // on used-up loops in the same way.
        if (fields.emissionMode == 0) {
            done = stopped || (!fields.endlessBursts &&
                               (lifeMode == 0 ? (g.life < g.age || g.emitted >= g.total) : g.total <= g.emitted));
        } else if (fields.emissionMode == 1) {
            done = stopped || (!fields.endlessCurve && (lifeMode == 0 ? g.life < g.age : g.loopsLeft == 0));
        }
        if (!done) {
            return false;
        }
    }
    if (lifeMode == 1) {
        // Under lifeMode 1 the result then comes from IsFinished.
        return IsFinished();
    }
    const prim::null::Primitive* state = States(*this);
    for (std::int32_t i = 0; i < filledSlots; ++i) {
        // Under lifeMode 0 every filled slot must be past its life.
        if (state[i].life >= state[i].age) {
            return false;
        }
    }
    // With no slot ever filled, the group is not finished.
    return filledSlots > 0;
}

}  // namespace pfx
