/*
 * Tests the modifier appliers both directly and through instances. The direct tests run each
 * modifier kind through its InitState, optional UpdateState and Apply on a Scene holding one
 * primitive under an identity parent. Apply writes into the primitive's modifierOffset while its
 * position stays its own, and the drawn point is the sum of the two. The instance tests build quad
 * emitters with modifier children. They check how per-primitive state blocks lie back to back in
 * modifierStates, which children get blocks, how the emitter's random generator shares draws
 * across a batch, and that child order changes the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "InstanceFixture.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/Random.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/ModifierChildren.h"
#include "effect/runtime/instance/Modifiers.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;
namespace Q = Fxb::QuadField;
namespace mod = obj::modifier;
using math::Vector;
using Testing::InstancesFixture;
using Emitter = obj::emitter::Base;

// A point at the origin with w 1. Offsets, velocities and state vectors are reset to it.
constexpr Vector kZeroPoint{0, 0, 0, 1};

// A target of the appliers: one primitive under an identity parent.
struct Scene {
    prim::Common target;
    float remaining;  // of the target's life block
    math::Matrix parent;  // identity
    math::Matrix world;  // E1 and E2

    Scene(Vector position, float remaining = 1.0f) : remaining(remaining)
    {
        target.position = position;
        target.scale = Vector{1, 1, 1, 1};
        target.velocity = kZeroPoint;
        target.modifierOffset = kZeroPoint;
    }
    // The drawn point, position plus modifier offset with w 1, is what the appliers' results are
    // checked against.
    Vector Drawn() const
    {
        return Vector{target.position.x + target.modifierOffset.x, target.position.y + target.modifierOffset.y,
                      target.position.z + target.modifierOffset.z, 1};
    }
};

void ExpectNear(const Vector& v, float x, float y, float z, const std::string& what, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
}

TEST(ModifierTest, GravityTravelsTheTriangularNumbersScaledByTheParent)
{
    res::Acceleration node;
    node.enabled = 1;
    node.acceleration = 0.5f;
    node.direction = Vector{0, -2, 0, 1};
    mod::Acceleration::State state{};
    state.direction = kZeroPoint;
    // The direction (0, -2, 0) must come out normalised.
    mod::InitState_Type9(node, state);
    ExpectNear(state.direction, 0, -1, 0, "normalised at birth");
    math::Matrix parent;
    math::Matrix::SetScale3x3(parent, 1, 3, 1);
    // Each unit UpdateState adds the acceleration 0.5 to the rate and then the rate to the value.
    // After n steps the rate is 0.5n and the value is 0.5 * n(n+1)/2. Apply scales the value by
    // the parent's y scale of 3 along the direction, so n = 2 gives -3 * 1.5 = -4.5.
    for (int n = 1; n <= 5; ++n) {
        mod::UpdateState_Type9(node, state, 1.0f, 0.0f);
        Vector offset = kZeroPoint;
        mod::Apply_Type9(parent, offset, state, node);
        EXPECT_FLOAT_EQ(state.rate, 0.5f * n);
        EXPECT_FLOAT_EQ(state.value, 0.5f * n * (n + 1) / 2);
        EXPECT_FLOAT_EQ(offset.y, -3.0f * 0.5f * n * (n + 1) / 2) << "scaled by the parent's row 1";
    }
    // A selector other than 0, 1, 4, 5 writes nothing.
    node.accelerationSource = 2;
    // Every field starts at 7, so any write by InitState would show.
    mod::Acceleration::State untouched{7, 7, {7, 7, 7, 7}};
    mod::InitState_Type9(node, untouched);
    EXPECT_EQ(untouched.value, 7.0f);
    EXPECT_EQ(untouched.direction.y, 7.0f);
}

TEST(ModifierTest, ForceFieldRegionBoundsAreInclusiveAndTheVelocityKeepsDrifting)
{
    res::ForceField node;
    node.enabled = 1;
    node.regionSource = 1;
    node.halfExtent = Vector{1, 1, 1, 1};
    node.strength = 1.0f;
    node.direction = Vector{1, 0, 0, 1};
    struct Case {
        const char* name;
        Vector position;
        float firstOffset;  // after step 1
        float secondOffset;  // after step 2
    };
    // Apply writes the field's running total, so each step's offset is the sum so far. A push adds
    // the strength 1 to the kept velocity, which then adds to the total. The point (1, 0, 0) is
    // pushed to velocity 1 and offset 1; it then lies at x 2, outside, so the kept velocity alone
    // gives 2. The point (0, -1, 1) sits at (1, -1, 1) after one step, still inside, so its
    // velocity becomes 2 and its offset 1 + 2 = 3. The tiny excess past 1 is outside from the
    // start.
    const Case cases[] = {
        {"on the +x face: pushed, then outside drifting", {1, 0, 0, 1}, 1.0f, 2.0f},
        {"on the -y and +z faces: pushed twice (still on the +x face after one)", {0, -1, 1, 1}, 1.0f, 3.0f},
        {"just outside: never pushed", {1.0000001f, 0, 0, 1}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Scene scene(c.position);
        mod::ForceField::State state{};
        Random random;
        mod::InitState_Type10(random, node, state);
        float offsets[2];
        for (float& offset : offsets) {
            scene.target.modifierOffset = kZeroPoint;
            mod::Apply_Type10(scene.parent, scene.target.modifierOffset, state, node, scene.target, 1.0f, scene.world);
            offset = scene.target.modifierOffset.x;
        }
        EXPECT_FLOAT_EQ(offsets[0], c.firstOffset) << c.name;
        EXPECT_FLOAT_EQ(offsets[1], c.secondOffset) << c.name;
    }
}

TEST(ModifierTest, ForceFieldDividedByAZeroSizeDoesNotPush)
{
    res::ForceField node;
    node.enabled = 1;
    node.divideBySize = 1;
    node.strength = 4.0f;
    node.direction = Vector{0, 1, 0, 1};
    Random random;
    // With divideBySize, the strength 4 is divided by the scale x, so a size of 2 pushes by 2. A
    // size of 0 must push nothing and leave the velocity finite.
    for (const float size : {2.0f, 0.0f}) {
        Scene scene({0, 0, 0, 1});
        scene.target.scale.x = size;
        mod::ForceField::State state{};
        mod::InitState_Type10(random, node, state);
        mod::Apply_Type10(scene.parent, scene.target.modifierOffset, state, node, scene.target, 1.0f, scene.world);
        EXPECT_FLOAT_EQ(scene.target.modifierOffset.y, size == 0.0f ? 0.0f : 2.0f) << "size " << size;
        EXPECT_TRUE(std::isfinite(state.velocity.y));
    }
}

TEST(ModifierTest, VortexTurnsAQuarterAndRepeatsItsLastStepOnTheAxis)
{
    res::Vortex node;
    node.enabled = 1;
    node.axis = Vector{0, 1, 0, 1};
    node.angle = std::numbers::pi_v<float> / 2;
    Random random;
    Scene scene({1, 0, 0, 1});
    mod::Vortex::State state{};
    // The state vectors start at the origin point, so only InitState's writes shape them.
    state.axis = state.centre = state.offset = state.velocity = kZeroPoint;
    mod::InitState_Type11(random, node, state);
    // A quarter turn about +y takes (1, 0, 0) to x 0 with |z| 1. The step taken is kept in the
    // state's velocity and then reused below.
    mod::Apply_Type11(scene.parent, scene.target.modifierOffset, state, node, scene.target, 1.0f - scene.remaining,
                      1.0f, scene.world);
    const Vector turned = scene.Drawn();
    EXPECT_NEAR(std::hypot(turned.x, turned.z), 1.0f, 1e-6f) << "still one unit from the axis";
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f) << "a quarter turn";
    EXPECT_NEAR(std::fabs(turned.z), 1.0f, 1e-6f);
    const Vector step = state.velocity;

    // Put the target on the axis: the last step is repeated.
    scene.target.position = Vector{-state.offset.x, 3, -state.offset.z, 1};
    scene.target.modifierOffset = kZeroPoint;
    mod::Apply_Type11(scene.parent, scene.target.modifierOffset, state, node, scene.target, 1.0f - scene.remaining,
                      1.0f, scene.world);
    ExpectNear(state.velocity, step.x, step.y, step.z, "velocity kept on the axis");
    ExpectNear(state.offset, 2 * step.x, 2 * step.y, 2 * step.z, "offset grows by the last step");

    // On the axis from the start: it never turned, so it never moves.
    Scene onAxis({0, 5, 0, 1});
    mod::Vortex::State fresh{};
    fresh.axis = fresh.centre = fresh.offset = fresh.velocity = kZeroPoint;
    mod::InitState_Type11(random, node, fresh);
    mod::Apply_Type11(onAxis.parent, onAxis.target.modifierOffset, fresh, node, onAxis.target,
                      1.0f - onAxis.remaining, 1.0f, onAxis.world);
    ExpectNear(onAxis.target.modifierOffset, 0, 0, 0, "never turned");
}

TEST(ModifierTest, RadialForceNeverPassesThePointAndStopsAtTheRadius)
{
    struct Case {
        const char* name;
        float strength;
        std::int32_t radiusSource;
        float radius;
        std::int32_t integration;
        float drawnX;  // target at x 2, point at the origin
    };
    const Case cases[] = {
        {"-5 at 2 units lands on the point", -5.0f, 0, 0.0f, 0, 0.0f},
        {"+1 pushes away", 1.0f, 0, 0.0f, 0, 3.0f},
        {"-1 through a velocity", -1.0f, 0, 0.0f, 1, 1.0f},
        {"outside the radius: not moved", -5.0f, 1, 2.0f, 0, 2.0f},
        {"inside the radius: moved", -5.0f, 1, 2.5f, 0, 0.0f},
        {"an unknown integration adds nothing", -1.0f, 0, 0.0f, 7, 2.0f},
    };
    for (const Case& c : cases) {
        res::RadialForce node;
        node.enabled = 1;
        node.strength = c.strength;
        node.radiusSource = c.radiusSource;
        node.radius = c.radius;
        node.integration = c.integration;
        Scene scene({2, 0, 0, 1});
        mod::RadialForce::State state{};
        mod::InitState_Type12(node, state);
        mod::Apply_Type12(scene.parent, scene.target.modifierOffset, state, node, scene.target, scene.world);
        ExpectNear(scene.Drawn(), c.drawnX, 0, 0, c.name);
    }
}

TEST(ModifierTest, DampingWeightOneFreezesTheDrawnPosition)
{
    res::Damping node;
    node.enabled = 1;
    node.strength = 1.0f;
    Scene scene({1, 2, 3, 1});
    scene.target.velocity = Vector{0.5f, -1, 2, 1};
    mod::Damping::State state{};
    mod::InitState_Type13(node, state);
    // Each step adds the velocity to the position first. Apply with weight 1 then cancels all
    // movement since birth, so the drawn point stays at (1, 2, 3) while the position reaches x 1 +
    // 6 * 0.5 = 4.
    for (int step = 0; step < 6; ++step) {
        math::Add3InPlace(scene.target.position, scene.target.velocity);
        mod::UpdateState_Type13(node, state, 1.0f, 0.0f);
        scene.target.modifierOffset = kZeroPoint;
        mod::Apply_Type13(scene.parent, scene.target.modifierOffset, state, node, scene.target, 1.0f);
        ExpectNear(scene.Drawn(), 1, 2, 3, "step " + std::to_string(step));
    }
    EXPECT_FLOAT_EQ(scene.target.position.x, 4.0f) << "its own position keeps integrating";
    // A rate of 0.5 approaches 1 and never passes it.
    node.strength = 0.5f;
    mod::InitState_Type13(node, state);
    for (int step = 0; step < 40; ++step) {
        mod::UpdateState_Type13(node, state, 1.0f, 0.0f);
        EXPECT_LE(state.weight, 1.0f);
    }
}

TEST(ModifierTest, GoalBlendsBetweenStartAndEnd)
{
    struct Case {
        const char* name;
        float start, end, remaining;
        float drawnX;  // from x 0 toward the goal at x 10
    };
    // The age is 1 - remaining. With start 0.5 and end 1, age 0.75 gives a blend of (0.75 - 0.5) /
    // (1 - 0.5) = 0.5, which is x 5 toward the goal at 10. Age 0.5 and younger are not moved. Age
    // 0.75 is past an end of 0.5 and sits on the goal. When start equals end at that age, the
    // point also sits on the goal with a finite offset.
    const Case cases[] = {
        {"age 0.75 is halfway", 0.5f, 1.0f, 0.25f, 5.0f},
        {"age 0.5 is not moved", 0.5f, 1.0f, 0.5f, 0.0f},
        {"before start", 0.5f, 1.0f, 0.9f, 0.0f},
        {"past the end sits on the goal", 0.25f, 0.5f, 0.25f, 10.0f},
        {"start = end at that age sits on the goal", 0.5f, 0.5f, 0.5f, 10.0f},
    };
    for (const Case& c : cases) {
        res::Goal node;
        node.enabled = 1;
        node.start = c.start;
        node.end = c.end;
        node.target = Vector{10, 0, 0, 1};
        Random random;
        mod::Goal::State state{kZeroPoint, kZeroPoint};
        mod::InitState_Type15(random, node, state);
        Scene scene({0, 0, 0, 1}, c.remaining);
        mod::Apply_Type15(scene.parent, scene.target.modifierOffset, state, node, scene.target, 1.0f - scene.remaining,
                          scene.world);
        ExpectNear(scene.Drawn(), c.drawnX, 0, 0, c.name);
        EXPECT_TRUE(std::isfinite(scene.target.modifierOffset.x)) << c.name;
    }
}

TEST(ModifierTest, ADisabledModifierKeepsItsBlockAndAddsNothing)
{
    res::ForceField node;
    node.enabled = 0;
    node.strength = 1;
    node.direction = Vector{1, 0, 0, 1};
    Random random;
    mod::ForceField::State state{};
    mod::InitState_Type10(random, node, state);
    // A byte copy taken before Apply shows that a disabled modifier writes neither its state block
    // nor the offset.
    const mod::ForceField::State before = state;
    Scene scene({1, 1, 1, 1});
    mod::Apply_Type10(scene.parent, scene.target.modifierOffset, state, node, scene.target, 1.0f, scene.world);
    EXPECT_EQ(std::memcmp(&before, &state, sizeof(state)), 0);
    ExpectNear(scene.target.modifierOffset, 0, 0, 0, "nothing added");
}

TEST(ModifierTest, InitialisationRules)
{
    Random random;
    // A zero range still takes one draw and leaves the strength exact.
    res::ForceField force;
    force.strength = 0.1f;
    mod::ForceField::State forceState{};
    // Stepping a copy of the generator once and comparing shows that InitState took exactly one
    // draw, even though the zero range leaves the strength at exactly 0.1.
    const Random before = random;
    mod::InitState_Type10(random, force, forceState);
    EXPECT_EQ(forceState.strength, 0.1f);
    Random once = before;
    once.Step();
    EXPECT_EQ(random.w, once.w) << "one draw";

    // An axis of (0, 0, 0, 1) is not normalised.
    res::Vortex vortex;
    vortex.axis = kZeroPoint;
    mod::Vortex::State vortexState{};
    mod::InitState_Type11(random, vortex, vortexState);
    EXPECT_TRUE(math::Equal4(vortexState.axis, kZeroPoint));

    // targetSource 2: the target stays (0, 0, 0, 1) without the shape point.
    res::Goal goal;
    goal.targetSource = 2;
    goal.target = Vector{5, 5, 5, 1};
    goal.shape.mode = 1;
    goal.shape.size = Vector{1, 1, 1, 1};
    mod::Goal::State goalState{kZeroPoint, kZeroPoint};
    mod::InitState_Type15(random, goal, goalState);
    EXPECT_TRUE(math::Equal4(goalState.target, kZeroPoint));

    // A box shell with inner ratio 1 lies on a face of the box.
    goal.targetSource = 0;
    goal.shape.innerRatio = 1.0f;
    goal.shape.size = Vector{2, 3, 4, 1};
    // An inner ratio of 1 leaves no inside to the shell. For every draw, the largest coordinate
    // measured against the sizes 2, 3 and 4 is 1, and the target is the node's target plus the
    // shape offset.
    for (int i = 0; i < 50; ++i) {
        mod::Goal::State s{kZeroPoint, kZeroPoint};
        mod::InitState_Type15(random, goal, s);
        const float faces = std::max({std::fabs(s.shapeOffset.x) / 2, std::fabs(s.shapeOffset.y) / 3,
                                      std::fabs(s.shapeOffset.z) / 4});
        EXPECT_NEAR(faces, 1.0f, 1e-5f) << "draw " << i;
        ExpectNear(s.target, 5 + s.shapeOffset.x, 5 + s.shapeOffset.y, 5 + s.shapeOffset.z, "target + shape");
    }
}

class ModifierInstanceTest : public InstancesFixture {
protected:
    Emitter& Build(Fxb::Node quad)
    {
        Fxb::File file;
        file.root.Add(std::move(quad));
        instance_ = Create(file);
        EXPECT_NE(instance_, nullptr);
        return *static_cast<Emitter*>(instance_->ChildObject(0));
    }

    // A quad node that emits count primitives in a single burst, each with life 100 and unit
    // scale.
    static Fxb::Node Quads(std::int32_t count)
    {
        Fxb::Node quad(Fxb::kQuad);
        quad.Life(100).EmissionMode(0).BurstCount(count).BurstLength(1).BurstRepeat(1).Seed(1, 3);
        quad.Vector(Q::kScale, 1, 1, 1);
        return quad;
    }

    // Views the emitter's storage as quad records and returns the i-th.
    static const prim::quad::Primitive& At(const Emitter& emitter, int i)
    {
        return reinterpret_cast<const prim::quad::Primitive*>(emitter.primitives)[i];
    }

    Effect* instance_ = nullptr;
};

TEST_F(ModifierInstanceTest, AGravityChildMovesTheDrawnQuadByTheTriangularNumbers)
{
    Fxb::Node quad = Quads(1);
    Fxb::Node gravity(Fxb::kGravity);
    gravity.Byte(44, 1).Float(64, 0.25f).Vector(80, 0, -1, 0);
    quad.Add(std::move(gravity));
    Emitter& emitter = Build(std::move(quad));
    // One Gravity child gives a 24-byte block per primitive. The offset follows -0.25 * n(n+1)/2,
    // for example -1.5 at n = 3, and the position is never touched.
    EXPECT_EQ(emitter.modifierStateSize, 24);
    for (int n = 1; n <= 6; ++n) {
        instance_->Update(UpdateInfo());
        ASSERT_EQ(emitter.liveCount, 1);
        EXPECT_FLOAT_EQ(At(emitter, 0).modifierOffset.y, -0.25f * n * (n + 1) / 2) << "step " << n;
        EXPECT_FLOAT_EQ(At(emitter, 0).position.y, 0.0f) << "its own position stays";
    }
}

// A Gravity record whose direction source is none of 0 and 1 (a damaged or hostile file) sets
// nothing at birth: the direction stays (0, 0, 0, 1) and the quad is not moved, whatever the
// value, including those whose selector would overflow or wrap round to a known one.
struct UnknownDirectionSource {
    const char* name;
    std::int32_t source;
};

class GravityDirectionSourceTest : public ModifierInstanceTest,
                                   public ::testing::WithParamInterface<UnknownDirectionSource> {};

TEST_P(GravityDirectionSourceTest, AnUnknownDirectionSourceLeavesTheQuadWhereItIs)
{
    Fxb::Node quad = Quads(1);
    quad.Add(Fxb::Node(Fxb::kGravity).Byte(44, 1).Float(64, 0.25f).Word(76, GetParam().source).Vector(80, 0, -1, 0));
    Emitter& emitter = Build(std::move(quad));
    ASSERT_EQ(emitter.modifierStateSize, 24);
    for (int n = 1; n <= 3; ++n) {
        instance_->Update(UpdateInfo());
        ASSERT_EQ(emitter.liveCount, 1);
        // BlockAt reads the Acceleration block at byte 0 of the first primitive's run.
        ExpectNear(mod::BlockAt<mod::Acceleration::State>(emitter.modifierStates, 0).direction, 0, 0, 0,
                   "direction, step " + std::to_string(n));
        ExpectNear(At(emitter, 0).modifierOffset, 0, 0, 0, "offset, step " + std::to_string(n));
    }
}

// Each label becomes a test name, so it must stay a plain identifier.
INSTANTIATE_TEST_SUITE_P(
    Sources, GravityDirectionSourceTest,
    ::testing::Values(UnknownDirectionSource{"two", 2}, UnknownDirectionSource{"minus_one", -1},
                      UnknownDirectionSource{"quarter_of_the_range", 0x40000000},
                      UnknownDirectionSource{"quarter_of_the_range_plus_one", 0x40000001},
                      UnknownDirectionSource{"found_by_the_fuzzer", 846595818},
                      UnknownDirectionSource{"lowest", INT32_MIN}, UnknownDirectionSource{"highest", INT32_MAX}),
    [](const ::testing::TestParamInfo<UnknownDirectionSource>& info) { return std::string(info.param.name); });

TEST_F(ModifierInstanceTest, RunsHoldOneBlockPerModifierChildBackToBack)
{
    Fxb::Node quad = Quads(2);
    quad.Add(Fxb::Node(Fxb::kGravity).Byte(44, 1).Vector(80, 0, 0, 3));
    quad.Add(Fxb::Node(Fxb::kGoal).Byte(45, 1).Vector(156, 7, 8, 9).Float(144, 2.0f).Float(148, 3.0f));
    Emitter& emitter = Build(std::move(quad));
    // Blocks follow the child order: Gravity's 24 bytes at offset 0, then Goal's 32 at offset 24.
    // Primitive i's run starts at i * modifierStateSize, which is 56.
    ASSERT_EQ(emitter.modifierStateSize, 24 + 32);
    instance_->Update(UpdateInfo());
    ASSERT_EQ(emitter.liveCount, 2);
    for (int i = 0; i < 2; ++i) {
        std::uint8_t* run = emitter.modifierStates + i * emitter.modifierStateSize;
        ExpectNear(mod::BlockAt<mod::Acceleration::State>(run, 0).direction, 0, 0, 1, "gravity direction");
        ExpectNear(mod::BlockAt<mod::Goal::State>(run, 24).target, 7, 8, 9, "goal target");
    }
}

TEST_F(ModifierInstanceTest, The65thChildIsIgnored)
{
    Fxb::Node quad = Quads(1);
    for (int i = 0; i < 64; ++i) {
        quad.Add(Fxb::Node(Fxb::kDrag));
    }
    quad.Add(Fxb::Node(Fxb::kGoal).Byte(45, 1).Vector(156, 50, 0, 0));
    Emitter& emitter = Build(std::move(quad));
    // Only the first 64 children get blocks, here 64 Drag blocks of 20 bytes each. The Goal added
    // 65th gets none and does not move the quad.
    EXPECT_EQ(emitter.modifierStateSize, 64 * 20);
    instance_->Update(UpdateInfo());
    ASSERT_EQ(emitter.liveCount, 1);
    ExpectNear(At(emitter, 0).modifierOffset, 0, 0, 0, "the goal after the 64th child does nothing");
}

TEST_F(ModifierInstanceTest, ChildrenPastTheStatedCountAreIgnored)
{
    Fxb::Node quad = Quads(1);
    quad.Add(Fxb::Node(Fxb::kGravity).Byte(44, 1).Float(64, 0.25f).Vector(80, 0, -1, 0));
    quad.Add(Fxb::Node(Fxb::kGoal).Byte(45, 1).Vector(156, 50, 0, 0));
    // A childCount of 1 limits the emitter to the first child, so the stored Goal is dropped.
    quad.childCount = 1;
    Emitter& emitter = Build(std::move(quad));
    EXPECT_EQ(emitter.modifierStateSize, 24) << "the Gravity block alone";
    instance_->Update(UpdateInfo());
    ASSERT_EQ(emitter.liveCount, 1);
    ExpectNear(At(emitter, 0).modifierOffset, 0, -0.25f, 0, "only the stated Gravity moves it");
}

TEST_F(ModifierInstanceTest, ADisabledGeneratorGivesEveryPrimitiveOfABatchTheSameRandomParts)
{
    for (const bool enabled : {true, false}) {
        Fxb::Node quad = Quads(3);
        quad.Add(Fxb::Node(Fxb::kDirectionalForce).Float(100, 1.0f).Float(184, 0.5f).Vector(144, 1, 0, 0));
        Emitter& emitter = Build(std::move(quad));
        // The flag is set after Create and before the first Update, so it governs the birth draws.
        // Each strength is drawn within 1 ± 0.5. With the flag on the three strengths differ; with
        // it off all three are equal.
        emitter.random.enabled = enabled ? 1 : 0;
        instance_->Update(UpdateInfo());
        ASSERT_EQ(emitter.liveCount, 3);
        float strengths[3];
        for (int i = 0; i < 3; ++i) {
            std::uint8_t* run = emitter.modifierStates + i * emitter.modifierStateSize;
            strengths[i] = mod::BlockAt<mod::ForceField::State>(run, 0).strength;
            EXPECT_GE(strengths[i], 0.5f);
            EXPECT_LT(strengths[i], 1.5f);
        }
        if (enabled) {
            EXPECT_FALSE(strengths[0] == strengths[1] && strengths[1] == strengths[2]) << "draws differ";
        } else {
            EXPECT_EQ(strengths[0], strengths[1]);
            EXPECT_EQ(strengths[1], strengths[2]);
        }
    }
}

TEST_F(ModifierInstanceTest, ModifierOrderMatters)
{
    // A force field pushing +x by 1 a step and a goal pulling to the origin from age 0 to 0.01.
    const auto build = [&](bool goalFirst) -> Emitter& {
        Fxb::Node quad = Quads(1);
        quad.Word(Q::kPositionMode, 0).Vector(Q::kPosition, 3, 0, 0);
        Fxb::Node force(Fxb::kDirectionalForce);
        force.Byte(45, 1).Float(100, 1.0f).Vector(144, 1, 0, 0);
        Fxb::Node goal(Fxb::kGoal);
        goal.Byte(45, 1).Float(144, 0.0f).Float(148, 0.01f).Vector(156, 0, 0, 0);
        if (goalFirst) {
            quad.Add(std::move(goal)).Add(std::move(force));
        } else {
            quad.Add(std::move(force)).Add(std::move(goal));
        }
        return Build(std::move(quad));
    };
    // Each instance is kept by pointer right away, since the next Build overwrites instance_.
    Emitter& forceFirst = build(false);
    Effect* first = instance_;
    Emitter& goalFirst = build(true);
    Effect* second = instance_;
    for (int step = 0; step < 3; ++step) {
        first->Update(UpdateInfo());
        second->Update(UpdateInfo());
    }
    // With the force first, its offset grows each step and the goal, already past its end age of
    // 0.01, pulls the drawn point back to the origin. With the goal first, the point is pulled to
    // 0 and the force's total is then added on top.
    const auto drawnX = [](const Emitter& e) { return At(e, 0).position.x + At(e, 0).modifierOffset.x; };
    EXPECT_NEAR(drawnX(forceFirst), 0.0f, 1e-5f) << "pulled onto the goal";
    EXPECT_NEAR(drawnX(goalFirst), 6.0f, 1e-5f) << "offset again by the force field (1 + 2 + 3)";
}

}  // namespace
}  // namespace pfx
