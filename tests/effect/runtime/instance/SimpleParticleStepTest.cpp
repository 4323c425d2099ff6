/*
 * Drives SimpleParticle emitters through whole effect instances built from FXB node descriptions,
 * stepping them with Update and reading point records straight out of each emitter's primitive
 * array. The tests pin the per-step rules for point size (constant, velocity, curve, velocity
 * curve, each floored at zero), for alpha and colour, and for size and position modes that run
 * independently. They also pin the order of spawn-time random draws, the vertex pass layout with
 * and without depth sorting, and how the single point size feeds collision radius and force
 * fields. Build overwrites instance_, so tests that need two instances keep the earlier pointer
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "InstanceFixture.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/NodeDrawTable.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/Random.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Collision.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/Modifiers.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;
namespace Q = Fxb::QuadField;
namespace S = Fxb::SimpleParticleField;
using Testing::InstancesFixture;
using Emitter = obj::emitter::Base;
using Point = prim::simpleparticle::Primitive;

// One SimpleParticle emitter emitting `count` points on the first step only.
Fxb::Node OneShot(std::int32_t life, std::int32_t count = 1)
{
    // Emission mode 0 with a burst of `count`, length 1 and repeat 1 makes every point appear
    // during the first Update. That is why each test reads index 0 (or 0 to 2) right after it.
    Fxb::Node node(Fxb::kSimpleParticle);
    node.DrawKind(2).Visible(true).Life(life).EmissionMode(0).BurstCount(count).BurstLength(1).BurstRepeat(1);
    node.Seed(1, 3).Inheritance(0, 1, 1);
    return node;
}

class SimpleParticleStepTest : public InstancesFixture {
protected:
    // straightAlpha defaults to true. The vertex test passes false and expects colour bytes
    // premultiplied by alpha. The node is the root's only child, so child 0 is its emitter.
    Emitter& Build(Fxb::Node node, bool straightAlpha = true)
    {
        Fxb::File file;
        file.straightAlpha = straightAlpha;
        file.root.Add(std::move(node));
        instance_ = Create(file);
        EXPECT_NE(instance_, nullptr);
        return *static_cast<Emitter*>(instance_->ChildObject(0));
    }

    // primitives is raw storage. Indexing it as Point records is only meaningful for
    // SimpleParticle emitters, which are all these tests build.
    static const Point& At(const Emitter& emitter, int i)
    {
        return reinterpret_cast<const Point*>(emitter.primitives)[i];
    }

    Effect* instance_ = nullptr;
};

TEST_F(SimpleParticleStepTest, ANegativeSizeVelocityShrinksToZeroAndStays)
{
    Fxb::Node node = OneShot(8);
    node.Word(S::kPointSizeMode, 1).Float(S::kPointSize, 2.5f).Float(S::kPointSizeVelocity, -1.0f);
    Emitter& emitter = Build(node);
    std::vector<float> sizes;
    for (int step = 0; step < 6; ++step) {
        instance_->Update(UpdateInfo());
        sizes.push_back(At(emitter, 0).pointSize);
    }
    // The size is 2.5 at birth, then drops by 1 a step. 0.5 - 1 is stored as 0, not -0.5, and
    // stays 0 while the stored velocity keeps its -1.
    EXPECT_EQ(sizes, (std::vector<float>{2.5f, 1.5f, 0.5f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(At(emitter, 0).pointSizeVelocity, -1.0f) << "the velocity is not clamped";
}

TEST_F(SimpleParticleStepTest, ANegativeSizeCurveGivesZero)
{
    // Linear from 1 at birth to -1 at the end of a four-step life.
    Fxb::Node node = OneShot(4);
    // Point size mode 2 reads the size from this curve over the point's life.
    node.Word(S::kPointSizeMode, 2).Curve(S::kPointSizeCurve, {{1, 0, 0, 1.0f, 0.0f}, {1, 0, 0, -1.0f, 1.0f}});
    Emitter& emitter = Build(node);
    std::vector<float> sizes;
    for (int step = 0; step < 4; ++step) {
        instance_->Update(UpdateInfo());
        sizes.push_back(At(emitter, 0).pointSize);
    }
    // t = 0 at birth (not moved), then 0.5, 0.75 and 1.
    EXPECT_EQ(sizes, (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f}));

    Fxb::Node negative = OneShot(4);
    // A single key at -3 makes the curve negative everywhere, so the first stored size is already
    // floored.
    negative.Word(S::kPointSizeMode, 2).Curve(S::kPointSizeCurve, {{1, 0, 0, -3.0f, 0.0f}});
    Emitter& born = Build(negative);
    instance_->Update(UpdateInfo());
    EXPECT_EQ(At(born, 0).pointSize, 0.0f) << "already at birth";
}

TEST_F(SimpleParticleStepTest, TheAlphaCurveMovesAlphaWhileTheColourStaysAsDrawn)
{
    Fxb::Node node = OneShot(4);
    node.Word(S::kColourMode, 0).Vector(S::kColour, 0.25f, 0.5f, 0.75f, 1.0f);
    node.Word(S::kAlphaMode, 1).Curve(S::kAlphaCurve, {{1, 0, 0, 0.0f, 0.0f}, {1, 0, 0, 2.0f, 1.0f}});
    Emitter& emitter = Build(node);
    // The alpha curve runs from 0 to 2 over the life. Its first sample comes at t = 0.25, whereas
    // the size curve is read at t = 0, while red, green and blue stay as drawn.
    const float alphas[] = {0.5f, 1.0f, 1.0f, 1.0f};  // 2t clamped to 1; t = 0.25 at birth
    for (const float alpha : alphas) {
        instance_->Update(UpdateInfo());
        const Point& p = At(emitter, 0);
        EXPECT_EQ(p.colour.x, 0.25f);
        EXPECT_EQ(p.colour.y, 0.5f);
        EXPECT_EQ(p.colour.z, 0.75f);
        EXPECT_EQ(p.colour.w, alpha);
    }
}

TEST_F(SimpleParticleStepTest, AConstantAlphaIsStoredUnclampedAndShownClamped)
{
    Fxb::Node node = OneShot(4);
    node.Float(S::kAlpha, 1.75f).Vector(S::kColour, 1.5f, -0.5f, 0.5f, 1.0f);
    Emitter& emitter = Build(node);
    instance_->Update(UpdateInfo());
    const Point& p = At(emitter, 0);
    // The stored alpha keeps 1.75, while the shown colour clamps each channel to [0, 1]: 1.5
    // becomes 1, -0.5 becomes 0, and alpha shows as 1.
    EXPECT_EQ(p.alpha, 1.75f);
    EXPECT_EQ(p.colour.w, 1.0f);
    EXPECT_EQ(p.colour.x, 1.0f);
    EXPECT_EQ(p.colour.y, 0.0f);
    EXPECT_EQ(p.colour.z, 0.5f);
}

// A point whose step changes nothing but its life (fixed size, position, alpha and colour) is
// stepped without touching its record: it must stay byte for byte what the full step makes of
// the same point (here one whose size velocity of 0 sends it through the full step), shown
// alpha clamped included.
TEST_F(SimpleParticleStepTest, APointThatOnlyAgesMatchesTheFullStepByteForByte)
{
    // The alphas cover above one, below zero, in range and NaN. The check at the end expects NaN
    // to show as 0, because alpha >= 0 is false for it.
    for (const float alpha : {1.75f, -0.25f, 0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        const auto make = [&](std::int32_t sizeMode) {
            Fxb::Node node = OneShot(4, 3);
            node.Word(S::kPointSizeMode, sizeMode).Float(S::kPointSize, 2.0f);
            node.Float(S::kAlpha, alpha).Vector(S::kColour, 1.5f, -0.5f, 0.5f, 1.0f);
            Emitter& emitter = Build(node);
            return std::pair{&emitter, instance_};
        };
        // Size mode 0 keeps the size fixed, so those points only age. Mode 1 with the default size
        // velocity of 0 runs the full step to the same values.
        const auto [still, stillInstance] = make(0);
        const auto [moving, movingInstance] = make(1);
        for (int step = 0; step < 6; ++step) {
            stillInstance->Update(UpdateInfo());
            movingInstance->Update(UpdateInfo());
            ASSERT_EQ(still->liveCount, moving->liveCount) << alpha << " " << step;
            // With a life of 4, all three points are present for steps 0 to 3 and gone from step
            // 4.
            EXPECT_EQ(still->liveCount, step < 4 ? 3 : 0) << alpha << " " << step;
            for (int i = 0; i < 3; ++i) {
                // Past the parent references, which point into each instance's own slots.
                const auto* a = reinterpret_cast<const std::uint8_t*>(&At(*still, i)) + sizeof(prim::Head);
                const auto* b = reinterpret_cast<const std::uint8_t*>(&At(*moving, i)) + sizeof(prim::Head);
                EXPECT_EQ(std::memcmp(a, b, sizeof(Point) - sizeof(prim::Head)), 0) << alpha << " " << step;
                EXPECT_EQ(std::memcmp(&still->lives[i], &moving->lives[i], sizeof(prim::Life)), 0) << alpha;
                EXPECT_EQ(At(*still, i).colour.w, alpha >= 0.0f ? std::min(alpha, 1.0f) : 0.0f) << alpha;
            }
        }
    }
}

TEST_F(SimpleParticleStepTest, SizeAndPositionChannelsRunApart)
{
    struct Case {
        const char* name;
        std::int32_t sizeMode, positionMode;
        // Born with size 2, the size velocity of 1 is applied on the second and third steps,
        // giving 4. The x position moves the same way, giving 2.
        float size;  // after three steps (born with 2, size velocity 1 when its mode runs)
        float x;  // after three steps (velocity 1 along x when its mode runs)
    };
    const Case cases[] = {
        {"both run", 1, 1, 4.0f, 2.0f},
        {"size alone", 1, 0, 4.0f, 0.0f},
        {"position alone", 0, 1, 2.0f, 2.0f},
        // Combined by their bits, these would pick another combination or none.
        {"size mode 4: no size step", 4, 1, 0.0f, 2.0f},
        {"size mode 5: no size step", 5, 1, 0.0f, 2.0f},
        {"position mode 4: no translation", 1, 4, 4.0f, 0.0f},
        {"position mode 5 with size 0", 0, 5, 2.0f, 0.0f},
        {"position mode 17", 1, 17, 4.0f, 0.0f},
        {"negative modes", -1, -3, 0.0f, 0.0f},
    };
    // Each Build gives a fresh instance, so no case inherits state from the previous one.
    for (const Case& c : cases) {
        Fxb::Node node = OneShot(10);
        node.Word(S::kPointSizeMode, c.sizeMode).Float(S::kPointSize, 2.0f).Float(S::kPointSizeVelocity, 1.0f);
        node.Word(Q::kPositionMode, c.positionMode).Vector(Q::kVelocity, 1, 0, 0);
        Emitter& emitter = Build(node);
        for (int step = 0; step < 3; ++step) {
            instance_->Update(UpdateInfo());
        }
        ASSERT_EQ(emitter.liveCount, 1) << c.name;
        EXPECT_EQ(At(emitter, 0).pointSize, c.size) << c.name;
        EXPECT_EQ(At(emitter, 0).position.x, c.x) << c.name;
    }
}

TEST_F(SimpleParticleStepTest, ColourModesOutsideTheirRangeLeaveColourAndAlpha)
{
    // Colour mode 2, alpha mode 2 and colour mode -1 each fall outside their range. After two
    // steps, alpha and colour read 0 although the record asks for alpha 1 and white.
    for (const auto& [colourMode, alphaMode] : {std::pair{2, 0}, std::pair{0, 2}, std::pair{-1, 1}}) {
        Fxb::Node node = OneShot(4);
        node.Word(S::kColourMode, colourMode).Word(S::kAlphaMode, alphaMode).Float(S::kAlpha, 1.0f);
        node.Vector(S::kColour, 1, 1, 1, 1).Curve(S::kAlphaCurve, {{0, 0, 0, 1.0f, 0.0f}});
        Emitter& emitter = Build(node);
        instance_->Update(UpdateInfo());
        instance_->Update(UpdateInfo());
        const Point& p = At(emitter, 0);
        const std::string name = std::to_string(colourMode) + "/" + std::to_string(alphaMode);
        EXPECT_EQ(p.alpha, 0.0f) << name;
        EXPECT_EQ(p.colour.x, 0.0f) << name;
        EXPECT_EQ(p.colour.w, 0.0f) << name;
    }
}

TEST_F(SimpleParticleStepTest, ZeroSpreadsStillTakeTheirDraws)
{
    // Two records differing only in the point-size spread give the same draws for the fields
    // drawn after it.
    std::vector<Point> points;
    // A spread of 0 must still use its draw. Otherwise every field drawn after the point size
    // would shift by one draw and differ between the two records.
    for (const float spread : {0.0f, 0.5f}) {
        Fxb::Node node = OneShot(4);
        node.Word(S::kPointSizeMode, 1).Float(S::kPointSize, 1.0f).Float(S::kPointSizeSpread, spread);
        node.Float(S::kPointSizeVelocity, 1.0f).Float(S::kPointSizeVelocitySpread, 0.25f);
        node.Vector(Q::kPositionSpread, 1, 1, 1).Vector(S::kColour + 16, 0.5f, 0.5f, 0.5f, 0.0f);
        node.Vector(S::kColour, 0.5f, 0.5f, 0.5f, 1.0f).Float(S::kAlpha, 0.5f).Float(S::kAlphaSpread, 0.5f);
        Emitter& emitter = Build(node);
        instance_->Update(UpdateInfo());
        points.push_back(At(emitter, 0));
    }
    EXPECT_EQ(points[0].pointSize, 1.0f);
    EXPECT_NE(points[1].pointSize, 1.0f);
    EXPECT_EQ(points[0].pointSizeVelocity, points[1].pointSizeVelocity);
    // The velocity differs from its centre, so its 0.25 spread took effect. The match above is
    // therefore not two undrawn values.
    EXPECT_NE(points[0].pointSizeVelocity, 1.0f);
    EXPECT_EQ(points[0].position.x, points[1].position.x);
    EXPECT_EQ(points[0].position.z, points[1].position.z);
    EXPECT_EQ(points[0].alpha, points[1].alpha);
    EXPECT_EQ(points[0].colour.y, points[1].colour.y);
}

TEST_F(SimpleParticleStepTest, SizeVelocityCurveAtBirthThenTheSizeDraw)
{
    Fxb::Node node = OneShot(4);
    // Size mode 3 takes the size velocity from the curve. At birth (t = 0) it is 2 and the size
    // stays at its drawn 1.
    node.Word(S::kPointSizeMode, 3).Float(S::kPointSize, 1.0f);
    node.Curve(S::kPointSizeVelocityCurve, {{1, 0, 0, 2.0f, 0.0f}, {1, 0, 0, 6.0f, 1.0f}});
    Emitter& emitter = Build(node);
    instance_->Update(UpdateInfo());
    EXPECT_EQ(At(emitter, 0).pointSizeVelocity, 2.0f);
    EXPECT_EQ(At(emitter, 0).pointSize, 1.0f);
    instance_->Update(UpdateInfo());  // t 0.5: velocity 4
    EXPECT_EQ(At(emitter, 0).pointSizeVelocity, 4.0f);
    // The velocity read at t = 0.5 is applied in the same step: 1 + 4 = 5.
    EXPECT_EQ(At(emitter, 0).pointSize, 5.0f);
}

// The vertex pass: 20 bytes a point, live list order, the node's space advanced; world
// positions recorded only with a collision child.
TEST_F(SimpleParticleStepTest, TheVertexPassWritesPointsAndRecordsPositionsOnlyForCollisions)
{
    for (const bool collision : {false, true}) {
        Fxb::Node node = OneShot(10, 3);
        node.Float(S::kPointSize, 4.0f).Vector(S::kColour, 1, 0.5f, 0.25f, 1).Float(S::kAlpha, 0.5f);
        node.Word(Q::kPositionMode, 1).Vector(Q::kVelocity, 1, 2, 0);
        if (collision) {
            // A plane far below: it never touches the points.
            node.Add(Fxb::Node(Fxb::kCollision).Word(64, 0).Word(68, 2).Vector(112, 0, -100, 0));
        }
        // Passing false makes the vertex pass premultiply colour by alpha, which the 127 checks
        // rely on.
        Emitter& emitter = Build(node, false);
        instance_->Update(UpdateInfo());
        instance_->Update(UpdateInfo());
        ASSERT_EQ(emitter.liveCount, 3);
        // Filling with 0xEE makes any byte the pass did not write detectable.
        std::fill(vertices_.buffer.begin(), vertices_.buffer.end(), 0xEE);
        DrawInfo pass;
        instance_->WriteVertices(&pass);
        for (int k = 0; k < 3; ++k) {
            float v[4];
            // Each 20-byte vertex starts with four floats: x, y, z and point size. After one
            // moving step the position is (1, 2) from the velocity (1, 2, 0).
            std::memcpy(v, vertices_.buffer.data() + 20 * k, 16);
            EXPECT_EQ(v[0], 1.0f) << k;
            EXPECT_EQ(v[1], 2.0f) << k;
            EXPECT_EQ(v[3], 4.0f) << k;
            // Premultiplied: red 255 x 0.5 x 1 -> 127.
            EXPECT_EQ(vertices_.buffer[20 * k + 18], 127) << k;
            EXPECT_EQ(vertices_.buffer[20 * k + 19], 127) << k;
        }
        EXPECT_EQ(vertices_.buffer[60], 0xEE) << "nothing past the three points";
        const NodeDrawRecord& record = instance_->Slot0()->drawTable.rows[0].records[0];
        // The copy pointer sits 60 bytes past the first vertex, which is three points of 20 bytes.
        EXPECT_EQ(static_cast<std::uint8_t*>(record.firstVertexCopy) - static_cast<std::uint8_t*>(record.firstVertex), 60);
        for (int i = 0; i < 3; ++i) {
            const math::Vector& previous = At(emitter, i).previousWorldPosition;
            // The previous world position is filled only when a collision child exists. Otherwise
            // it stays zero apart from w.
            EXPECT_EQ(previous.x, collision ? 1.0f : 0.0f) << collision;
            EXPECT_EQ(previous.y, collision ? 2.0f : 0.0f) << collision;
            EXPECT_EQ(previous.w, 1.0f) << collision;
        }
    }
}

TEST_F(SimpleParticleStepTest, SortedPointsAreWrittenNearestFirstWithOneEntryEach)
{
    Fxb::File file;
    file.sortByDepth = true;
    Fxb::Node node = OneShot(10);
    // A burst repeat of 3 adds one point per step. After three steps, moving along (1, 0, 1), the
    // points sit at x = 2, 1 and 0, oldest first.
    node.BurstRepeat(3).Word(Q::kPositionMode, 1).Vector(Q::kVelocity, 1, 0, 1);
    file.root.Add(std::move(node));
    Effect* instance = Create(file);
    ASSERT_NE(instance, nullptr);
    Emitter& emitter = *static_cast<Emitter*>(instance->ChildObject(0));
    for (int step = 0; step < 3; ++step) {
        instance->Update(UpdateInfo());
    }
    ASSERT_EQ(emitter.liveCount, 3);
    DrawInfo pass;
    instance->WriteVertices(&pass);
    float x[3];
    for (int k = 0; k < 3; ++k) {
        std::memcpy(&x[k], vertices_.buffer.data() + 20 * k, 4);
    }
    // The sorted pass writes them in reverse of birth order, x 0 first. Each draw-list entry's
    // vertex position is one 20-byte vertex past the previous one.
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_EQ(x[1], 1.0f);
    EXPECT_EQ(x[2], 2.0f);
    ASSERT_EQ(emitter.drawList.count, 3);
    EXPECT_EQ(emitter.drawList.entries[1].vertexPosition - emitter.drawList.entries[0].vertexPosition, 20u);
    EXPECT_EQ(emitter.drawList.entries[2].vertexPosition - emitter.drawList.entries[1].vertexPosition, 20u);
}

// The collision radius is the single size times the largest parent scale axis.
TEST_F(SimpleParticleStepTest, TheCollisionRadiusIsTheSingleSize)
{
    Fxb::Node node = OneShot(10);
    node.Float(S::kPointSize, 3.0f);
    node.Add(Fxb::Node(Fxb::kCollision).Word(64, 0).Word(68, 2).Vector(112, 0, -100, 0));
    Emitter& emitter = Build(node);
    instance_->Update(UpdateInfo());
    ASSERT_GT(emitter.modifierStateSize, 0);
    obj::modifier::Collision::State state;
    // The collision is the only modifier child, so the first bytes of the modifier states are its
    // State.
    std::memcpy(&state, emitter.modifierStates, sizeof state);
    const math::Vector& scale = *At(emitter, 0).parentScale;
    const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    // Example: a size of 3 and a largest absolute scale component of 1 give a radius of 3. The
    // check that follows rules out an all-zero scale.
    EXPECT_EQ(state.primitiveRadius, 3.0f * largest);
    EXPECT_GT(state.primitiveRadius, 0.0f);
}

// The size-dependent appliers read the point's single size.
TEST(SimpleParticleModifierTest, AForceFieldDividesByThePointSize)
{
    res::ForceField node;
    node.enabled = 1;
    node.divideBySize = 1;
    node.strength = 4.0f;
    node.direction = math::Vector{0, 1, 0, 1};
    const math::Matrix identity;
    Random random;
    // With divideBySize set, strength 4 and one time unit, the y offset is 4 / size: 2 for size 2
    // and 8 for size 0.5. A size of 0 gives 0 instead of an infinite push.
    for (const float size : {2.0f, 0.5f, 0.0f}) {
        Point p;
        p.position = math::Vector{0, 0, 0, 1};
        p.velocity = math::Vector{0, 0, 0, 1};
        p.modifierOffset = math::Vector{0, 0, 0, 1};
        p.pointSize = size;
        obj::modifier::ForceField::State state{};
        obj::modifier::InitState_Type10(random, node, state);
        obj::modifier::Apply_Type10(identity, p.modifierOffset, state, node, p, 1.0f, identity);
        EXPECT_FLOAT_EQ(p.modifierOffset.y, size == 0.0f ? 0.0f : 4.0f / size) << size;
    }
}

}  // namespace
}  // namespace pfx
