/*
 * Tests that build an Effect from an in-memory Fxb file and advance it one default Update at a
 * time, checking emitter and instance state after each step. The state covered is burst timing,
 * ring capacity, per-slot counters, freezing at the end frame, replay after Reset, parent-matrix
 * inheritance and buffer release. StepTest reaches the first emitter by casting ChildObject(0).
 * EmissionSteps turns a run of steps into the list of steps on which the first generator emitted.
 * Tests must check Build's result against nullptr before using these helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "InstanceFixture.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Emitter.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;
using Testing::InstancesFixture;
using Emitter = obj::emitter::Base;

class StepTest : public InstancesFixture {
protected:
    Effect* Build(const Fxb::File& file) { return Create(file); }

    static Emitter& EmitterAt(Effect& instance, int child)
    {
        // The cast is unchecked, so the child at this index must be an emitter; every caller
        // passes 0 on a file whose root gets its quad node first.
        return *static_cast<Emitter*>(instance.ChildObject(child));
    }

    // Steps (1-based) on which the emitter's first generator emitted.
    static std::vector<int> EmissionSteps(Effect& instance, int steps)
    {
        Emitter& emitter = EmitterAt(instance, 0);
        std::vector<int> out;
        for (int step = 1; step <= steps; ++step) {
            // A step counts when the emitted counter changes at all, so a step that emits several
            // primitives appears once in the list.
            const std::int32_t before = emitter.generators[0].timing.emitted;
            instance.Update(UpdateInfo());
            if (emitter.generators[0].timing.emitted != before) {
                out.push_back(step);
            }
        }
        return out;
    }
};

// The seed is fixed at (1, 5), so two instances built from the same arguments draw the same random
// values; emission mode 0 is the burst setup these tests use.
Fxb::Node Bursts(std::int32_t count, std::int32_t length, std::int32_t repeat, std::int32_t wait, std::int32_t life = 100)
{
    Fxb::Node quad(Fxb::kQuad);
    quad.Life(life).EmissionMode(0).BurstCount(count).BurstLength(length).BurstRepeat(repeat).BurstWait(wait).Seed(1, 5);
    return quad;
}

TEST_F(StepTest, IntervalBurstsEmitOnEveryOtherStep)
{
    Fxb::File file;
    file.root.Add(Bursts(3, 6, 2, 0));
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    const obj::Generator& timing = EmitterAt(*instance, 0).generators[0].timing;
    // The accumulator starts one rate short of 1.0, and the expected list shows the first emission
    // on step 1, then one every second step.
    EXPECT_EQ(timing.burstRate, 0.500001f);
    EXPECT_EQ(timing.accumulator, 1.0f - 0.500001f);
    // Twenty steps run well past the sixth emission on step 11, so the list also shows nothing is
    // emitted once total reaches 6.
    EXPECT_EQ(EmissionSteps(*instance, 20), (std::vector<int>{1, 3, 5, 7, 9, 11}));
    EXPECT_EQ(timing.total, 6);
}

TEST_F(StepTest, EmissionTimingCases)
{
    struct Case {
        const char* name;
        Fxb::Node node;
        bool straightAlpha;
        std::vector<int> steps;
    };
    // Flags(1) sets bit 0, which the first case expects to stop every emission.
    Fxb::Node noAgeing = Bursts(1, 1, 5, 0);
    noAgeing.Flags(1);
    Fxb::Node delayed = Bursts(1, 1, 2, 0);
    delayed.StartDelay(10);
    // Between emissions the spacing is two steps, and a wait of 5 stretches a gap to 7. With
    // straight alpha every gap is stretched (1, 8, 15, …). With premultiplied alpha only the gap
    // after each group of three is stretched (1, 3, 5, then 12, 14, 16).
    const Case cases[] = {
        {"flags bit 0 never emits", noAgeing, false, {}},
        {"start delay 10 asks first on step 11", delayed, false, {11, 12}},
        {"straight alpha waits after every emission", Bursts(3, 6, 2, 5), true, {1, 8, 15, 22, 29, 36}},
        {"premultiplied waits only after a whole burst", Bursts(3, 6, 2, 5), false, {1, 3, 5, 12, 14, 16}},
        {"burst length 0 emits nothing", Bursts(3, 0, 2, 1), false, {}},
    };
    // Each case gets a fresh file and instance, so no timing state carries from one case to the
    // next.
    for (const Case& c : cases) {
        Fxb::File file;
        file.straightAlpha = c.straightAlpha;
        file.root.Add(c.node);
        Effect* instance = Build(file);
        ASSERT_NE(instance, nullptr) << c.name;
        SCOPED_TRACE(c.name);
        // Forty steps cover the longest expected list, which ends on step 36.
        EXPECT_EQ(EmissionSteps(*instance, 40), c.steps) << c.name;
    }
}

TEST_F(StepTest, AFullRingWritesAtMostItsCapacity)
{
    Fxb::File file;
    file.root.Add(Bursts(6, 1, 1, 0));
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    Emitter& emitter = EmitterAt(*instance, 0);
    // A burst count of 6 gives the emitter a ring of 6 places per generator, the baseline the
    // shrink below departs from.
    ASSERT_EQ(emitter.perGeneratorCapacity, 6);
    // A smaller ring over the same pool: six new primitives in one step take the four places.
    emitter.perGeneratorCapacity = 4;
    // Reset comes after the capacity change; the expectations show the next step lays out a range
    // of 4 places, not 6, and fills all of them.
    instance->Reset();
    instance->Update(UpdateInfo());
    const obj::EmitterGenerator& g = emitter.generators[0];
    EXPECT_EQ(g.rangeEnd, 4);
    EXPECT_EQ(g.filled, 4);
    // The write position has wrapped back to the start of the 4-place range.
    EXPECT_EQ(g.writePosition, 0);
    EXPECT_EQ(emitter.liveCount, 4);
}

TEST_F(StepTest, CountersHoldLivePrimitivesUntilTheInstanceFreezes)
{
    Fxb::File file;
    file.endFrame = 6;
    file.root.Add(Bursts(1, 1, 10, 0, 3));
    Fxb::Node second = Bursts(2, 1, 10, 0, 2);
    second.DrawOrder(1.0f);
    file.root.Add(second);
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    const SpawnSlot& slot0 = *instance->Slot0();
    // First node: one primitive a step living 3 steps, so 1, 2, 3 and then steady at 3. Second
    // node: two a step living 2 steps, so 2, 4 and then steady at 4.
    const std::int32_t expectedA[][2] = {{1, 2}, {2, 4}, {3, 4}, {3, 4}, {3, 4}, {3, 4}};
    for (int step = 0; step < 6; ++step) {
        instance->Update(UpdateInfo());
        for (int node = 0; node < 2; ++node) {
            const Emitter& emitter = *slot0.nodeTable[node].emitter;
            // counterA mirrors each emitter's live count on every step, while counterB stays at 1
            // as long as the instance runs.
            EXPECT_EQ(slot0.counterA[node], emitter.liveCount) << step;
            EXPECT_EQ(slot0.counterA[node], expectedA[step][node]) << step << " " << node;
            EXPECT_EQ(slot0.counterB[node], 1) << step;
        }
    }
    EXPECT_FALSE(instance->IsFrozen());
    // This seventh step goes past endFrame 6; freezing clears the slot's counters.
    instance->Update(UpdateInfo());
    EXPECT_TRUE(instance->IsFrozen());
    EXPECT_EQ(slot0.counterA[0], 0);
    EXPECT_EQ(slot0.counterA[1], 0);
    EXPECT_EQ(slot0.counterB[1], 0);
}

TEST_F(StepTest, EndFrameZeroNeverFreezes)
{
    Fxb::File file;
    file.root.Add(Bursts(1, 1, 1, 0, 1));
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    for (int step = 0; step < 2000; ++step) {
        instance->Update(UpdateInfo());
    }
    EXPECT_FALSE(instance->IsFrozen());
    // Each default step advances Time by 65536, so 2000 steps give 2000 * 65536.
    EXPECT_EQ(instance->Time(), 2000 * 65536);
    // One primitive of one frame: emitted, lived, gone; the emitter is done.
    EXPECT_TRUE(instance->IsFinished());
}

TEST_F(StepTest, ADeadParentSlotEmptiesItsRangeInTheSameStep)
{
    Fxb::File file;
    file.root.Add(Bursts(1, 1, 10, 0, 20));
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    for (int step = 0; step < 3; ++step) {
        instance->Update(UpdateInfo());
    }
    Emitter& emitter = EmitterAt(*instance, 0);
    // Three steps of one primitive each, living 20 steps, leave 3 live.
    EXPECT_EQ(emitter.liveCount, 3);
    // Clearing the slot's alive flag marks the parent as dead for the next Update.
    instance->Slot0()->alive = 0;
    instance->Update(UpdateInfo());
    EXPECT_EQ(emitter.liveCount, 0);
    EXPECT_EQ(emitter.generators[0].alive, 0);
    // The range is emptied in the same Update that sees the dead slot: live count, generator alive
    // count and the slot counter are all 0 at once.
    EXPECT_EQ(instance->Slot0()->counterA[0], 0);
    // The generator still counts: the emitter is not finished.
    EXPECT_FALSE(instance->IsFinished());
}

TEST_F(StepTest, AResetReplaysTheSameStepsWithFixedSeeds)
{
    Fxb::File file;
    Fxb::Node quad = Bursts(2, 1, 20, 1, 8);
    // The spreads and shape fields make position, velocity and shape depend on random draws, so a
    // replay only matches if Reset restores the random state too.
    quad.Life(8, 3).Word(Fxb::QuadField::kPositionMode, 1);
    quad.Vector(Fxb::QuadField::kPositionSpread, 1, 2, 3).Vector(Fxb::QuadField::kVelocitySpread, 4, 5, 6);
    quad.Word(Fxb::QuadField::kShapeMode, 2).Vector(Fxb::QuadField::kShapeSize, 1, 1, 1);
    quad.Float(Fxb::QuadField::kShapeAngleA + 4, 360.0f).Float(Fxb::QuadField::kShapeAngleB + 4, 360.0f);
    file.root.Add(quad);
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    Emitter& emitter = EmitterAt(*instance, 0);
    // The live primitives, byte for byte, after every step.
    const auto run = [&] {
        std::vector<std::vector<std::uint8_t>> steps;
        for (int step = 0; step < 25; ++step) {
            instance->Update(UpdateInfo());
            std::vector<std::uint8_t>& live = steps.emplace_back();
            for (std::int32_t l = 0; l < emitter.liveCount; ++l) {
                // The pool is raw bytes indexed by primitive size. The lives array is indexed by
                // the same liveList entry, so each primitive and its Life are appended together in
                // live-list order.
                const std::uint8_t* p = emitter.primitives + sizeof(prim::quad::Primitive) * emitter.liveList[l];
                live.insert(live.end(), p, p + sizeof(prim::quad::Primitive));
                const auto* life = reinterpret_cast<const std::uint8_t*>(&emitter.lives[emitter.liveList[l]]);
                live.insert(live.end(), life, life + sizeof(prim::Life));
            }
        }
        return steps;
    };
    const auto first = run();
    instance->Reset();
    const auto second = run();
    EXPECT_TRUE(first == second);
    // The last step has live primitives, so the equality above compares real data, not two empty
    // runs.
    EXPECT_GT(first.back().size(), 0u);
}

TEST_F(StepTest, ParentTransformsFollowTheInheritanceModes)
{
    math::Matrix birth;
    math::Matrix::SetScale3x3(birth, 2, 2, 2);
    math::Matrix::SetTranslationRow(birth, 1, 2, 3);
    math::Matrix later;
    // The 3x3 part differs from birth's, and the translation is (5, 0, 0).
    math::Matrix::Set(later, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1);
    math::Matrix identityAt5;
    math::Matrix::SetTranslationRow(identityAt5, 5, 0, 0);
    const math::Matrix identity;
    math::Matrix zeroScale;
    // An all-zero 3x3 with translation (7, 8, 9); the last case expects an identity 3x3 with that
    // translation in its place.
    math::Matrix::Set(zeroScale, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 1);
    math::Matrix identityAt789;
    math::Matrix::SetTranslationRow(identityAt789, 7, 8, 9);
    struct Case {
        std::int32_t modes[3];
        const math::Matrix& second;
        const math::Matrix& expected;
    };
    // Each case gives the three inheritance modes, the world matrix set before the second step and
    // the parentMatrix expected after it. {0, 1, 1} follows the later matrix whole. {1, 2, 2}
    // keeps the birth matrix despite the change. {0, 0, 0} keeps only the later translation. {2,
    // 0, 0} ends with the identity.
    const Case cases[] = {
        {{0, 1, 1}, later, later},
        {{1, 2, 2}, later, birth},
        {{0, 0, 0}, later, identityAt5},
        {{2, 0, 0}, later, identity},
        {{0, 1, 0}, zeroScale, identityAt789},
    };
    for (const Case& c : cases) {
        Fxb::File file;
        Fxb::Node quad = Bursts(1, 1, 1, 0, 10);
        quad.Inheritance(c.modes[0], c.modes[1], c.modes[2]);
        file.root.Add(quad);
        Effect* instance = Build(file);
        ASSERT_NE(instance, nullptr);
        // The primitive is emitted on the first step under the birth matrix; the second step runs
        // under the case's second matrix.
        instance->SetWorldMatrix(birth.m);
        instance->Update(UpdateInfo());
        instance->SetWorldMatrix(c.second.m);
        instance->Update(UpdateInfo());
        Emitter& emitter = EmitterAt(*instance, 0);
        // Life 10 keeps the single primitive alive through both steps, so pool slot 0 holds it.
        ASSERT_EQ(emitter.liveCount, 1);
        const auto& p = *reinterpret_cast<const prim::quad::Primitive*>(emitter.primitives);
        for (int i = 0; i < 16; ++i) {
            EXPECT_FLOAT_EQ(p.parentMatrix->m[i], c.expected.m[i])
                << c.modes[0] << c.modes[1] << c.modes[2] << " element " << i;
        }
    }
}

TEST_F(StepTest, ReleasingTwiceMakesNoAllocatorCall)
{
    Fxb::File file;
    Fxb::Node group(Fxb::kNull);
    group.Life(5).EmissionMode(0).BurstCount(1).BurstLength(1).BurstRepeat(1);
    group.Add(Bursts(1, 1, 1, 0, 1));
    file.root.Add(Bursts(1, 1, 1, 0, 1)).Add(group);
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    instances_.clear();
    Effect::Cleanup(*instance);
    // The count is taken after Cleanup, so only calls made by ReleaseBuffers and Delete are
    // measured.
    const int frees = allocator_.frees;
    Effect::ReleaseBuffers(*instance);
    Effect::ReleaseBuffers(*instance);
    EXPECT_EQ(allocator_.frees, frees);
    Effect::Delete(instance);
    // The root holds a quad and a group with a child quad; after the buffers are released, Delete
    // is expected to free exactly one block.
    EXPECT_EQ(allocator_.frees, frees + 1) << "only the instance's own block is left";
}

}  // namespace
}  // namespace pfx
