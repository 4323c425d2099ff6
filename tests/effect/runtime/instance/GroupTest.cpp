/*
 * Tests of group (null-kind) instances built from generated files. Each test writes an Fxb tree,
 * turns it into an Effect through the fixture's Create, steps it with default UpdateInfo and reads
 * slots, slot states and emitter fields through the static helpers. The helpers cast a child
 * object by its index with no kind check, so the caller must know what sits at that index.
 * Instances are deleted in the fixture's TearDown, so references taken in a test body stay valid
 * until the body ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "InstanceFixture.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Emitter.h"
#include "tools/fxbfile/FxbRecipes.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;
namespace Q = Fxb::QuadField;
using Testing::InstancesFixture;
using Emitter = obj::emitter::Base;

// Group record fields (the Quad's transform fields sit 20 bytes earlier in a group).
constexpr std::uint32_t kLifeMode = 72;
constexpr std::uint32_t kColourInheritance = 92;
constexpr std::uint32_t kColour = 588;
constexpr std::uint32_t kAlpha = 636;
constexpr std::uint32_t kAlphaMode = 632;
constexpr std::uint32_t kAlphaCurveKeys = 648;
constexpr std::int32_t kDelta = Q::kGroupDelta;
// Moves a Quad field offset to the same field in a group record by adding kDelta; the sum is taken
// in int32 so that a negative delta subtracts.
constexpr std::uint32_t At(std::uint32_t quadField) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(quadField) + kDelta); }

// A group spawning one slot on its first step, white and opaque, living `life` frames.
Fxb::Node Group(std::int32_t life, std::int32_t lifeMode = 0)
{
    // One burst of one slot with no repeat, so the group makes exactly one slot on its first step.
    Fxb::Node group(Fxb::kNull);
    group.Life(life).EmissionMode(0).BurstCount(1).BurstLength(1).BurstRepeat(1).Seed(1, 9);
    // Scale is a transform field and so goes through At; colour and alpha are written at their
    // group offsets directly.
    group.Word(kLifeMode, lifeMode).Vector(At(Q::kScale), 1, 1, 1).Vector(kColour, 1, 1, 1).Float(kAlpha, 1.0f);
    return group;
}

// A Quad emitting one primitive a step for its whole life.
Fxb::Node Stream(std::int32_t life)
{
    // Endless bursts of one give one new primitive on each step while the life lasts: three steps
    // of Stream(20) give three live primitives.
    Fxb::Node quad(Fxb::kQuad);
    quad.Life(life).EmissionMode(0).BurstCount(1).BurstLength(1).EndlessBursts(true).Seed(1, 3);
    quad.Vector(Q::kScale, 1, 1, 1);
    return quad;
}

class GroupTest : public InstancesFixture {
protected:
    // Each helper assumes the child at that index is of the cast type; a wrong index or kind is
    // not detected.
    static Effect& GroupAt(Effect& parent, int child) { return *static_cast<Effect*>(parent.ChildObject(child)); }
    static Emitter& EmitterAt(Effect& parent, int child) { return *static_cast<Emitter*>(parent.ChildObject(child)); }
    static SpawnTransform& SlotOf(Effect& group, int i) { return static_cast<SpawnTransform*>(group.slots)[i]; }
    static prim::null::Primitive& StateOf(Effect& group, int i)
    {
        // slotStates is read as an array of null-kind primitives, one per slot, in the same order
        // as slots.
        return reinterpret_cast<prim::null::Primitive*>(group.slotStates)[i];
    }
    static void Step(Effect& instance, int steps = 1)
    {
        for (int i = 0; i < steps; ++i) {
            instance.Update(UpdateInfo());
        }
    }

    // Handles registered in effectNames_ for nested references; members of this class are
    // destroyed after TearDown has already deleted the instances.
    std::vector<std::unique_ptr<Testing::ImageHandle>> handles_;
};

TEST_F(GroupTest, TheRootActivatesItsEmitterOncePerReset)
{
    Fxb::File file;
    file.root.Add(Stream(10));
    Effect* instance = Create(file);
    ASSERT_NE(instance, nullptr);
    Emitter& emitter = EmitterAt(*instance, 0);
    EXPECT_EQ(emitter.activeGenerators, 1);
    Step(*instance, 3);
    // Repeated resets must not stack activations: the emitter keeps exactly one active generator,
    // and that generator stays tied to the root slot.
    for (int reset = 0; reset < 3; ++reset) {
        instance->Reset();
        EXPECT_EQ(emitter.activeGenerators, 1) << "reset " << reset;
        EXPECT_EQ(emitter.generators[0].parentSlot, instance->Slot0());
    }
}

TEST_F(GroupTest, AModifierUnderTheRootChangesNothing)
{
    // The same stream is run with and without a Gravity node beside it, and every expected value
    // is the same in both runs.
    for (const bool withModifier : {false, true}) {
        Fxb::File file;
        file.root.Add(Stream(10).Vector(Q::kVelocity, 1, 0, 0).Word(Q::kPositionMode, 1));
        if (withModifier) {
            file.root.Add(Fxb::Node(Fxb::kGravity).Byte(44, 1).Float(64, 5.0f).Vector(80, 0, 1, 0));
        }
        Effect* instance = Create(file);
        ASSERT_NE(instance, nullptr);
        Step(*instance, 4);
        const auto& p = *reinterpret_cast<const prim::quad::Primitive*>(EmitterAt(*instance, 0).primitives);
        // Born on step 1 and then moved by velocity 1 on steps 2 to 4 gives x = 3.
        EXPECT_FLOAT_EQ(p.position.x, 3.0f) << withModifier;
        EXPECT_FLOAT_EQ(p.modifierOffset.y, 0.0f) << withModifier;
        EXPECT_FLOAT_EQ(instance->Slot0()->worldMatrix.m[13], 0.0f) << withModifier;
    }
}

TEST_F(GroupTest, LifeMode0SlotsDieWithTheirParentAndTheirPrimitivesInTheSameStep)
{
    Fxb::File file;
    Fxb::Node outer = Group(3);
    Fxb::Node inner = Group(100, 0);
    inner.Add(Stream(100));
    outer.Add(std::move(inner));
    file.root.Add(std::move(outer));
    Effect* instance = Create(file);
    ASSERT_NE(instance, nullptr);
    Effect& a = GroupAt(*instance, 0);
    Effect& b = GroupAt(a, 0);
    Emitter& quads = EmitterAt(b, 0);
    int died = -1;
    // The loop breaks on the first step that finds the outer slot dead; before that, the inner
    // slot and its primitives must still be alive.
    for (int step = 1; step <= 6; ++step) {
        Step(*instance);
        if (!SlotOf(a, 0).alive) {
            died = step;
            break;
        }
        EXPECT_TRUE(SlotOf(b, 0).alive) << "step " << step;
        EXPECT_GT(quads.liveCount, 0) << "step " << step;
    }
    ASSERT_EQ(died, 4) << "a 3-frame slot lives three steps";
    EXPECT_FALSE(SlotOf(b, 0).alive) << "cleared in the parent's step of death";
    EXPECT_EQ(b.liveSlotCount, 0);
    EXPECT_EQ(quads.liveCount, 0) << "the primitives vanish in the same step";
    // Once the chain has died, the root slot's first counter is back to 0.
    EXPECT_EQ(instance->Slot0()->counterA[0], 0);
}

TEST_F(GroupTest, LifeMode1SlotsFreezeWithTheirParentButTheirChildrenRunOn)
{
    // The outer group's first 3-frame slot dies long before its next burst; endless bursts keep
    // the outer group stepping. The inner group's first slot sits in that first slot.
    Fxb::File file;
    Fxb::Node outer = Group(3);
    outer.EndlessBursts(true).BurstWait(50);
    Fxb::Node inner = Group(100, 1);
    inner.Word(At(Q::kPositionMode), 1).Vector(At(Q::kVelocity), 1, 0, 0);
    inner.Add(Stream(100));
    outer.Add(std::move(inner));
    file.root.Add(std::move(outer));
    Effect* instance = Create(file);
    ASSERT_NE(instance, nullptr);
    Effect& a = GroupAt(*instance, 0);
    Effect& b = GroupAt(a, 0);
    Emitter& quads = EmitterAt(b, 0);
    // After four steps the outer slot, with a life of 3, has died, while its next burst is still
    // 50 steps away.
    Step(*instance, 4);
    ASSERT_FALSE(SlotOf(a, 0).alive);
    const float frozenX = SlotOf(b, 0).worldMatrix.m[12];
    Step(*instance, 5);
    EXPECT_TRUE(SlotOf(b, 0).alive);
    EXPECT_EQ(SlotOf(b, 0).worldMatrix.m[12], frozenX) << "its matrix froze";
    EXPECT_EQ(quads.generators[0].parentSlot, &SlotOf(b, 0));
    // Nine steps in all, one primitive each, give 9: the emitter kept running while the slot it
    // sits in was frozen.
    EXPECT_EQ(quads.generators[0].alive, 9) << "its emitter kept emitting";
}

TEST_F(GroupTest, ColourInheritanceOneGivesTheParentsColour)
{
    Fxb::File file;
    Fxb::Node outer = Group(50);
    outer.Vector(kColour, 0.25f, 0.5f, 0.75f);
    Fxb::Node inner = Group(50);
    // Inheritance 1 must override the inner group's own red with the outer colour.
    inner.Vector(kColour, 1, 0, 0).Float(kColourInheritance, 1.0f).Add(Stream(10));
    outer.Add(std::move(inner));
    file.root.Add(std::move(outer));
    Effect* instance = Create(file);
    ASSERT_NE(instance, nullptr);
    Step(*instance, 3);
    const math::Vector& c = SlotOf(GroupAt(GroupAt(*instance, 0), 0), 0).colour;
    EXPECT_FLOAT_EQ(c.x, 0.25f);
    EXPECT_FLOAT_EQ(c.y, 0.5f);
    EXPECT_FLOAT_EQ(c.z, 0.75f);
}

TEST_F(GroupTest, ThePremultipliedFlagPicksTheRotationOrder)
{
    math::Matrix turned[2];
    for (const bool straight : {false, true}) {
        Fxb::File file;
        // Only the file's straightAlpha flag differs between the two runs, so any difference in
        // the matrices comes from that flag.
        file.straightAlpha = straight;
        Fxb::Node group = Group(50);
        // With z 0 both orders are x then y; a turn about z shows the order.
        group.Vector(At(Q::kRotation), 90, 0, 90).Add(Stream(10));
        file.root.Add(std::move(group));
        Effect* instance = Create(file);
        ASSERT_NE(instance, nullptr);
        Step(*instance, 2);
        turned[straight ? 1 : 0] = SlotOf(GroupAt(*instance, 0), 0).worldMatrix;
    }
    float difference = 0.0f;
    for (int i = 0; i < 9; ++i) {
        // i + i / 3 walks the upper-left 3x3 block of the row-major matrix and skips the fourth
        // column: i = 0..8 reads m[0,1,2,4,5,6,8,9,10].
        difference = std::max(difference, std::fabs(turned[0].m[i + i / 3] - turned[1].m[i + i / 3]));
    }
    // Two 90-degree turns applied in different orders put unit entries in different places, so at
    // least one entry differs by about 1.
    EXPECT_GT(difference, 0.5f);
}

TEST_F(GroupTest, AGroupThatNeverSpawnsIsNeverFinishedAndOneThatDidFinishes)
{
    // With 0 bursts the group never spawns and so must never report finished; with 1 burst the
    // single slot (life 5) and its one-step stream end well within 50 steps.
    for (const std::int32_t bursts : {0, 1}) {
        Fxb::File file;
        Fxb::Node group = Group(5);
        group.BurstCount(bursts);
        group.Add(Stream(1).EndlessBursts(false).BurstRepeat(1));
        file.root.Add(std::move(group));
        Effect* instance = Create(file);
        ASSERT_NE(instance, nullptr);
        Step(*instance, 50);
        EXPECT_EQ(instance->IsFinished(), bursts == 1) << bursts << " bursts";
    }
}

TEST_F(GroupTest, SlotMotionByChannel)
{
    // set writes the fields of the case into the group; check sees the slot state after each of
    // steps 1 to 4.
    struct Case {
        const char* name;
        std::function<void(Fxb::Node&)> set;
        std::function<void(const prim::null::Primitive&, int step)> check;
    };
    // Builds a vector curve key with only its value set; every other field keeps its default.
    const auto vectorKey = [](float x, float y, float z) {
        Fxb::VectorKey key;
        key.value[0] = x;
        key.value[1] = y;
        key.value[2] = z;
        return key;
    };
    std::vector<float> ys;
    const Case cases[] = {
        {"acceleration moves -1, -2, -3",
         [](Fxb::Node& g) { g.Word(At(Q::kPositionMode), 1).Vector(At(Q::kAcceleration), 0, -1, 0); },
         [&ys](const prim::null::Primitive& s, int) { ys.push_back(s.position.y); }},
        {"a rotation key of 180 gives pi",
         [&](Fxb::Node& g) { g.Word(At(Q::kRotationMode), 2).VectorCurve(At(Q::kRotationCurve), {vectorKey(180, 0, 0)}); },
         [](const prim::null::Primitive& s, int step) {
             if (step > 1) {
                 // 180 degrees must come out as exactly the float nearest to pi, in radians.
                 EXPECT_EQ(s.rotation.x, 3.1415927f);
             }
         }},
        {"a negative scale curve gives 0",
         [&](Fxb::Node& g) { g.Word(At(Q::kScaleMode), 2).VectorCurve(At(Q::kScaleCurve), {vectorKey(-2, 3, -1)}); },
         [](const prim::null::Primitive& s, int step) {
             // Step 1 is the slot's birth, so the curve values are checked only from step 2 on.
             if (step > 1) {
                 // Negative curve values are clamped to 0, each component on its own, while the
                 // positive y value of 3 passes through.
                 EXPECT_EQ(s.scale.x, 0.0f);
                 EXPECT_EQ(s.scale.y, 3.0f);
                 EXPECT_EQ(s.scale.z, 0.0f);
             }
         }},
        {"an alpha curve above 1 gives 1 and the colour stays",
         [](Fxb::Node& g) {
             // An alpha curve with a single key holding 1.5, so the clamp to 1 shows in colour.w.
             g.Vector(kColour, 0.5f, 0.25f, 1).Word(kAlphaMode, 1).Curve(kAlphaCurveKeys, {Fxb::FloatKey{0, 0, 0, 1.5f, 0}});
         },
         [](const prim::null::Primitive& s, int step) {
             if (step > 1) {
                 EXPECT_EQ(s.colour.w, 1.0f);
                 EXPECT_EQ(s.colour.x, 0.5f);
                 EXPECT_EQ(s.colour.y, 0.25f);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fxb::File file;
        // Each case gets a fresh file and instance, so no state carries over from one case to the
        // next.
        Fxb::Node group = Group(50);
        c.set(group);
        group.Add(Stream(10));
        file.root.Add(std::move(group));
        Effect* instance = Create(file);
        ASSERT_NE(instance, nullptr);
        for (int step = 1; step <= 4; ++step) {
            Step(*instance);
            c.check(StateOf(GroupAt(*instance, 0), 0), step);
        }
    }
    // Born on step 1 (no motion yet), then -1, -3, -6: steps of -1, -2, -3.
    ASSERT_EQ(ys.size(), 4u);
    // Exact comparisons hold because -1, -3 and -6 are all exactly representable as floats.
    EXPECT_EQ(ys[1] - ys[0], -1.0f);
    EXPECT_EQ(ys[2] - ys[1], -2.0f);
    EXPECT_EQ(ys[3] - ys[2], -3.0f);
}

TEST_F(GroupTest, AGoalUnderAGroupPullsItsSlots)
{
    Fxb::File file;
    Fxb::Node group = Group(10);
    group.Add(Fxb::Node(Fxb::kGoal).Byte(45, 1).Float(144, 0.0f).Float(148, 0.5f).Vector(156, 8, 0, 0));
    group.Add(Stream(10));
    file.root.Add(std::move(group));
    Effect* instance = Create(file);
    ASSERT_NE(instance, nullptr);
    Effect& g = GroupAt(*instance, 0);
    Step(*instance, 6);
    // After six steps the goal's pull has carried the slot all the way to x = 8, and the matrix
    // keeps 1 in its last element.
    EXPECT_NEAR(SlotOf(g, 0).worldMatrix.m[12], 8.0f, 1e-5f) << "past the end: on the goal";
    EXPECT_EQ(SlotOf(g, 0).worldMatrix.m[15], 1.0f);
}

// Children past the stated child count are relocated but take no part: a group's modifier
// block holds only the stated modifiers, and a Goal or Drag after them neither moves a slot nor
// writes a block (none was made for it).
TEST_F(GroupTest, ModifiersPastTheStatedChildCountTakeNoPart)
{
    // Each call creates its own instance, which the fixture holds in instances_; the returned
    // reference stays valid until TearDown.
    const auto build = [&](bool extra) -> Effect& {
        Fxb::File file;
        Fxb::Node group = Group(10);
        group.Word(At(Q::kPositionMode), 1).Vector(At(Q::kVelocity), 1, 0, 0);
        group.Add(Stream(10));
        group.Add(Fxb::Node(Fxb::kDrag).Byte(44, 1).Float(64, 0.5f));
        if (extra) {
            group.Add(Fxb::Node(Fxb::kGoal).Byte(45, 1).Float(144, 0.0f).Float(148, 0.5f).Vector(156, 8, 0, 0));
            group.Add(Fxb::Node(Fxb::kDrag).Byte(44, 1).Float(64, 1.0f));
            // Stated child count 2 covers only the stream and the first Drag; the Goal and the
            // second Drag come after it.
            group.childCount = 2;
        }
        file.root.Add(std::move(group));
        Effect* instance = Create(file);
        // ASSERT_NE cannot be used in a lambda that returns a reference, so a null instance is
        // only recorded as a failure here.
        EXPECT_NE(instance, nullptr);
        return GroupAt(*instance, 0);
    };
    Effect& stated = build(false);
    Effect& more = build(true);
    EXPECT_EQ(more.modifierStateSize, stated.modifierStateSize);
    // One Drag block is 20 bytes; the size is the same with or without the extra nodes.
    EXPECT_EQ(more.modifierStateSize, 20) << "one Drag block";
    for (int step = 1; step <= 8; ++step) {
        // instances_[0] is the instance built with build(false) and instances_[1] the one built
        // with build(true), in call order; both are stepped in lockstep.
        Step(*instances_[0]);
        Step(*instances_[1]);
        ASSERT_EQ(more.liveSlotCount, stated.liveSlotCount) << "step " << step;
        // Elements 12 to 14 are the translation, which must match at every step.
        for (int m = 12; m < 15; ++m) {
            EXPECT_EQ(SlotOf(more, 0).worldMatrix.m[m], SlotOf(stated, 0).worldMatrix.m[m]) << "step " << step;
        }
    }
    EXPECT_NE(SlotOf(stated, 0).worldMatrix.m[12], 0.0f) << "the slot moved under its velocity and Drag";
}

TEST_F(GroupTest, ANestedEffectWithoutVertexCountsRunsWithCountersAt0)
{
    Fxb::File child;
    child.root.Add(Stream(20));
    // Image and handle outlive the instances, which are deleted after the test body.
    images_.push_back(std::make_unique<fxsln::Image>(Fxb::Write(child).bytes));
    ASSERT_TRUE(images_.back()->Relocate());
    handles_.push_back(std::make_unique<Testing::ImageHandle>(*images_.back()));
    // The handle is cast to HandleBase before it becomes an integer, so the hash stores the
    // address of the base subobject.
    effectNames_.Add(u"child", reinterpret_cast<std::uintptr_t>(static_cast<fxsln::HandleBase*>(handles_.back().get())));
    // The nested reference is built with the count flag 1 and then 0; the nested emitter simulates
    // in both runs.
    for (const std::uint8_t countVertices : {1, 0}) {
        Fxb::File parent;
        Fxb::Node reference(Fxb::kReference);
        reference.Reference(u"child").Byte(44, countVertices);
        parent.root.Add(std::move(reference));
        Effect* instance = Create(parent);
        ASSERT_NE(instance, nullptr);
        Step(*instance, 3);
        auto& nested = *static_cast<FxslnReference*>(instance->ChildObject(0));
        const Emitter& emitter = *static_cast<Emitter*>(nested.ChildObject(0));
        EXPECT_EQ(emitter.liveCount, 3) << "simulated";
        // Only the run with the flag set adds the nested primitives, 3 after three steps, to the
        // root slot's first counter.
        EXPECT_EQ(instance->Slot0()->counterA[0], countVertices ? 3 : 0);
        EXPECT_FALSE(nested.IsFinished());
    }
}

// Every modifier kind under a Quad and under a moving group, stepped, written and reset: the
// drawn positions stay finite.
TEST_F(GroupTest, TheGroupsAndModifiersRecipeStaysFinite)
{
    // The recipe is created directly, not through Create, and pushed to instances_ so that
    // TearDown still deletes it.
    images_.push_back(std::make_unique<fxsln::Image>(Fxb::MakeRecipe("groups-and-modifiers")));
    ASSERT_TRUE(images_.back()->Relocate());
    Effect* instance = Effect::Create(Environment::Get(), images_.back()->Root(), *images_.back());
    ASSERT_NE(instance, nullptr);
    instances_.push_back(instance);
    Emitter& quads = EmitterAt(GroupAt(GroupAt(*instance, 0), 0), 0);
    DrawInfo pass;
    // The second round runs after Reset, so the finiteness check also covers a restarted instance.
    for (int round = 0; round < 2; ++round) {
        int mostLive = 0;
        for (int step = 0; step < 80; ++step) {
            instance->Update(UpdateInfo());
            instance->WriteVertices(&pass);
            mostLive = std::max(mostLive, quads.liveCount);
            const auto* pool = reinterpret_cast<const prim::quad::Primitive*>(quads.primitives);
            for (int k = 0; k < quads.liveCount; ++k) {
                // Only the live primitives, reached through liveList indices, are checked; pool
                // entries outside it may hold stale data.
                const prim::quad::Primitive& p = pool[quads.liveList[k]];
                ASSERT_TRUE(std::isfinite(p.position.x + p.modifierOffset.x + p.position.y + p.modifierOffset.y +
                                          p.position.z + p.modifierOffset.z))
                    << "round " << round << " step " << step;
            }
        }
        EXPECT_GT(mostLive, 0) << "round " << round;
        instance->Reset();
    }
}

}  // namespace
}  // namespace pfx
