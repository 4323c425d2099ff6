/*
 * Builds one-node effects through the instance fixture and drives them with Update and
 * WriteVertices to check Quad behaviour step by step. The areas covered are life and ageing,
 * motion that starts after the birth step, alpha and size curves, cell and frame animation of
 * texture layers, and the order of generator draws. The vertex output is checked sorted and
 * unsorted, and a collision child is checked too. Build makes an effect from a file holding one
 * Quad and returns its first child as the emitter, and First reads slot 0 of the primitive pool.
 * Each Build repoints instance_, so later updates drive only the newest effect.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "InstanceFixture.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/NodeDrawTable.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/PrimitiveInit.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Emitter.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;
namespace Q = Fxb::QuadField;
using Testing::InstancesFixture;
using Emitter = obj::emitter::Base;

// One Quad emitting one primitive on the first step only.
Fxb::Node OneShot(std::int32_t life, std::int32_t lifeSpread = 0)
{
    // Emission mode 0 with a burst of one, one step long and repeated once, yields a single
    // primitive on the first update; the fixed seed keeps draws repeatable.
    Fxb::Node quad(Fxb::kQuad);
    quad.Life(life, lifeSpread).EmissionMode(0).BurstCount(1).BurstLength(1).BurstRepeat(1).Seed(1, 3);
    return quad;
}

class QuadStepTest : public InstancesFixture {
protected:
    // ChildObject(0) is cast to the emitter base, so the Quad must be the root's only child.
    Emitter& Build(Fxb::Node quad)
    {
        Fxb::File file;
        file.root.Add(std::move(quad));
        instance_ = Create(file);
        EXPECT_NE(instance_, nullptr);
        return *static_cast<Emitter*>(instance_->ChildObject(0));
    }

    // Slot 0 is the only primitive under OneShot; with several live, slot order is not live order
    // and tests go through liveList instead.
    static const prim::quad::Primitive& First(const Emitter& emitter)
    {
        return *reinterpret_cast<const prim::quad::Primitive*>(emitter.primitives);
    }

    Effect* instance_ = nullptr;
};

// A life of 1 is live on its birth step only, and the birth step does not move it, so x stays 0
// even after it dies.
TEST_F(QuadStepTest, AOneStepLifeIsLiveOnceAndNeverMoves)
{
    Fxb::Node quad = OneShot(1);
    quad.Word(Q::kPositionMode, 1).Vector(Q::kVelocity, 1, 0, 0);
    Emitter& emitter = Build(quad);
    instance_->Update(UpdateInfo());
    EXPECT_EQ(emitter.liveCount, 1);
    EXPECT_EQ(First(emitter).position.x, 0.0f);
    instance_->Update(UpdateInfo());
    EXPECT_EQ(emitter.liveCount, 0);
    EXPECT_EQ(First(emitter).position.x, 0.0f);
}

TEST_F(QuadStepTest, LiveWhileAgeIsAtMostLifeAndMovingAfterBirth)
{
    Fxb::Node quad = OneShot(3);
    quad.Word(Q::kPositionMode, 1).Vector(Q::kVelocity, 1, 0, 0).Vector(Q::kAcceleration, 0, -1, 0);
    Emitter& emitter = Build(quad);
    const float expectedX[] = {0, 1, 2};
    // Velocity gains the acceleration before it moves the position: y is 0 at birth, then velocity
    // -1 gives -1, then velocity -2 gives -3.
    const float expectedY[] = {0, -1, -3};
    for (int step = 0; step < 3; ++step) {
        instance_->Update(UpdateInfo());
        EXPECT_EQ(emitter.liveCount, 1) << step;
        EXPECT_EQ(First(emitter).position.x, expectedX[step]) << step;
        EXPECT_EQ(First(emitter).position.y, expectedY[step]) << step;
    }
    // The fourth update takes age past the life of 3, so the primitive is no longer counted.
    instance_->Update(UpdateInfo());
    EXPECT_EQ(emitter.liveCount, 0);
}

// With life 4 the birth step is already sampled at t = 1 × 0.25, so a linear 0-to-1 alpha curve
// gives 0.25 rather than 0, and corner 2 carries the same alpha.
TEST_F(QuadStepTest, CurvesSeeTheAgeOfTheBirthStep)
{
    Fxb::Node quad = OneShot(4);
    quad.Word(Q::kAlphaMode, 1).Curve(Q::kAlphaCurve, {{1, 0, 0, 0.0f, 0.0f}, {1, 0, 0, 1.0f, 1.0f}});
    Emitter& emitter = Build(quad);
    instance_->Update(UpdateInfo());
    const prim::quad::Primitive& p = First(emitter);
    EXPECT_EQ(emitter.lives[0].inverseLife, 0.25f);
    EXPECT_EQ(p.alpha, 0.25f);
    EXPECT_EQ(p.cornerColour[2].w, 0.25f);
}

// Two frames held for interval 2 each: looping wraps to frame 0 on step 5, holding stays on the
// last frame.
TEST_F(QuadStepTest, FrameTablesHoldOrLoop)
{
    for (const bool loop : {false, true}) {
        Fxb::Node quad = OneShot(20);
        quad.Word(Q::kTextureLayerMode, 0);
        quad.Word(Q::kTextureLayer + Q::kUvMode, 3).Word(Q::kTextureLayer + Q::kUvInterval, 2);
        quad.UvFrames(0, loop, {Fxb::UvFrame{1, 0, 0, 0.5f, 1}, Fxb::UvFrame{1, 0.5f, 0, 0.5f, 1}});
        Emitter& emitter = Build(quad);
        std::vector<int> frames;
        for (int step = 0; step < 8; ++step) {
            instance_->Update(UpdateInfo());
            frames.push_back(First(emitter).uvState[0].index);
        }
        EXPECT_EQ(frames, loop ? (std::vector<int>{0, 0, 1, 1, 0, 0, 1, 1}) : (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 1}));
    }
}

// Mode 1 with interval 1 and no random flag counts cells up by one each step from 0.
TEST_F(QuadStepTest, PatternCellsCountUpAndRandomPicksStepTheEmitter)
{
    Fxb::Node counting = OneShot(20);
    counting.Word(Q::kTextureLayer + Q::kUvMode, 1).Word(Q::kTextureLayer + Q::kUvInterval, 1);
    Emitter& emitter = Build(counting);
    std::vector<int> cells;
    for (int step = 0; step < 5; ++step) {
        instance_->Update(UpdateInfo());
        cells.push_back(First(emitter).uvState[0].index);
    }
    EXPECT_EQ(cells, (std::vector<int>{0, 1, 2, 3, 4}));

    Fxb::Node random = OneShot(20);
    random.Word(Q::kTextureLayer + Q::kUvMode, 1).Word(Q::kTextureLayer + Q::kUvInterval, 1);
    // With the random flag and 4 cells each step's cell comes from the emitter's own generator as
    // w % 4.
    random.Byte(Q::kTextureLayer + Q::kUvRandom, 1).Word(Q::kTextureLayer + Q::kUvCellCount, 4);
    Emitter& picking = Build(random);
    // One update first so the primitive exists; each loop then predicts the pick by stepping a
    // copy of the generator once.
    instance_->Update(UpdateInfo());
    for (int step = 0; step < 5; ++step) {
        Random expected = picking.random;
        expected.Step();
        instance_->Update(UpdateInfo());
        EXPECT_EQ(picking.random.w, expected.w) << step;
        EXPECT_EQ(First(picking).uvState[0].index, static_cast<std::int32_t>(expected.w % 4)) << step;
    }
}

// Forty primitives (several step blocks) with two texture layers: the picks come from the
// emitter's generator primitive by primitive in live-list order, layer 0 before layer 1,
// whether one layer draws or both.
TEST_F(QuadStepTest, LayerPicksFollowTheLiveListLayerByLayerWithinAPrimitive)
{
    struct Layer {
        std::int32_t mode;
        bool random;
        std::int32_t count;  // cells, or frames of the table
    };
    // Each pair mixes random and counting layers, cells and frame tables, so the draw order is
    // checked when one layer draws or both.
    const std::pair<Layer, Layer> cases[] = {
        {{1, true, 5}, {1, true, 7}}, {{1, true, 5}, {3, true, 3}}, {{1, true, 5}, {1, false, 7}}, {{3, false, 3}, {1, true, 7}}};
    for (const auto& [first, second] : cases) {
        SCOPED_TRACE(testing::Message() << first.mode << first.random << " " << second.mode << second.random);
        Fxb::Node quad(Fxb::kQuad);
        quad.Life(20).EmissionMode(0).BurstCount(40).BurstLength(1).BurstRepeat(1).Seed(1, 3);
        quad.Word(Q::kTextureLayerMode, 1);
        const Layer layers[2] = {first, second};
        for (std::uint32_t l = 0; l < 2; ++l) {
            const std::uint32_t at = Q::kTextureLayer + l * Q::kTextureLayerBytes;
            quad.Word(at + Q::kUvMode, layers[l].mode).Word(at + Q::kUvInterval, 1).Byte(at + Q::kUvRandom, layers[l].random);
            quad.Word(at + Q::kUvCellCount, layers[l].count);
            if (layers[l].mode == 3) {
                // Frame-table layers get three looping frames, matching the count of 3 used for
                // their wrap.
                quad.UvFrames(static_cast<int>(l), true, std::vector<Fxb::UvFrame>(3, Fxb::UvFrame{1, 0, 0, 1, 1}));
            }
        }
        Emitter& emitter = Build(quad);
        instance_->Update(UpdateInfo());
        ASSERT_EQ(emitter.liveCount, 40);
        const auto* pool = reinterpret_cast<const prim::quad::Primitive*>(emitter.primitives);
        for (int step = 0; step < 3; ++step) {
            // The prediction walks liveList in order, layer 0 before layer 1, stepping the copied
            // generator once for each random layer; counting layers add 1, and frame tables wrap
            // modulo their frame count.
            Random expected = emitter.random;
            std::vector<std::int32_t> want;
            for (std::int32_t k = 0; k < emitter.liveCount; ++k) {
                for (int l = 0; l < 2; ++l) {
                    const std::int32_t index = pool[emitter.liveList[k]].uvState[l].index;
                    if (layers[l].random) {
                        expected.Step();
                        want.push_back(static_cast<std::int32_t>(expected.w % static_cast<std::uint32_t>(layers[l].count)));
                    } else {
                        want.push_back(layers[l].mode == 3 ? (index + 1) % layers[l].count : index + 1);
                    }
                }
            }
            instance_->Update(UpdateInfo());
            std::vector<std::int32_t> got;
            for (std::int32_t k = 0; k < emitter.liveCount; ++k) {
                got.push_back(pool[emitter.liveList[k]].uvState[0].index);
                got.push_back(pool[emitter.liveList[k]].uvState[1].index);
            }
            EXPECT_EQ(got, want) << step;
            // Matching generator state proves the step made no draws beyond those predicted.
            EXPECT_EQ(emitter.random.w, expected.w) << step;
        }
    }
}

// An interval of 0 advances one cell or frame per step; the looping three-frame table wraps from 2
// back to 0.
TEST_F(QuadStepTest, ANonPositiveIntervalAdvancesOncePerStep)
{
    for (const std::int32_t mode : {1, 3}) {
        Fxb::Node quad = OneShot(20);
        quad.Word(Q::kTextureLayer + Q::kUvMode, mode).Word(Q::kTextureLayer + Q::kUvInterval, 0);
        quad.UvFrames(0, true, {Fxb::UvFrame{1, 0, 0, 1, 1}, Fxb::UvFrame{1, 0, 0, 1, 1}, Fxb::UvFrame{1, 0, 0, 1, 1}});
        Emitter& emitter = Build(quad);
        std::vector<int> indices;
        for (int step = 0; step < 4; ++step) {
            instance_->Update(UpdateInfo());
            indices.push_back(First(emitter).uvState[0].index);
        }
        EXPECT_EQ(indices, mode == 1 ? (std::vector<int>{0, 1, 2, 3}) : (std::vector<int>{0, 1, 2, 0})) << mode;
    }
}

// At any rate every step ages a primitive as the one-primitive life step does (age, remaining
// life bits, newborn flag, live count) and moves it only after its birth step, by rate.
TEST_F(QuadStepTest, EveryRateAgesAsTheLifeStepAndMovesByTheRate)
{
    struct Case {
        float rate;
        std::int32_t timeStep;
    };
    // timeStep is the rate in 16.16 fixed point: 0.3 × 65536 is 19660.8, rounded to 19661.
    for (const Case c : {Case{1.0f, 65536}, Case{0.5f, 32768}, Case{0.3f, 19661}, Case{2.0f, 131072}}) {
        SCOPED_TRACE(c.rate);
        Fxb::Node quad = OneShot(4);
        quad.Word(Q::kPositionMode, 1).Vector(Q::kVelocity, 1, 0, 0);
        Emitter& emitter = Build(quad);
        const UpdateInfo info(c.rate, c.timeStep, 1.0f);
        int step = 0;
        // At low rates birth may take several updates, so up to 8 are given before the primitive
        // must be live.
        while (emitter.liveCount == 0 && step++ < 8) {
            instance_->Update(info);
        }
        ASSERT_EQ(emitter.liveCount, 1);
        // A copy of the life is aged with AgeAndTestLive alongside the emitter, and both must
        // agree on every field after each update.
        prim::Life expected = emitter.lives[0];
        float x = First(emitter).position.x;
        EXPECT_EQ(x, 0.0f) << "moved in its birth step";
        for (int more = 0; more < 12; ++more) {
            SCOPED_TRACE(more);
            instance_->Update(info);
            const bool live = prim::AgeAndTestLive(expected, c.timeStep, c.rate);
            const prim::Life& got = emitter.lives[0];
            EXPECT_EQ(got.age, expected.age);
            // remaining is compared bit for bit, so even a differing sign of zero or NaN payload
            // would fail.
            EXPECT_EQ(std::memcmp(&got.remaining, &expected.remaining, sizeof(float)), 0);
            EXPECT_EQ(got.newborn, expected.newborn);
            EXPECT_EQ(emitter.liveCount, live ? 1 : 0);
            if (live) {
                // While live the position advances by velocity 1 times the rate; once dead it
                // stays where it was.
                x += 1.0f * c.rate;
            }
            EXPECT_EQ(First(emitter).position.x, x);
        }
    }
}

TEST_F(QuadStepTest, ALifeOfZeroNeverLives)
{
    Fxb::Node quad = OneShot(0);
    quad.BurstRepeat(10);
    Emitter& emitter = Build(quad);
    for (int step = 0; step < 10; ++step) {
        instance_->Update(UpdateInfo());
        EXPECT_EQ(emitter.liveCount, 0);
    }
    // Primitives were emitted, yet a life of 0 never shows in liveCount.
    EXPECT_GT(emitter.generators[0].timing.emitted, 0);
}

TEST_F(QuadStepTest, ColoursCornersAndSizesFollowTheirModes)
{
    Fxb::Node quad = OneShot(4);
    // Single-colour mode with alpha 1.5: the stored alpha must keep the value above 1.
    quad.Word(Q::kColourMode, 0).Byte(Q::kSingleColour, 1).Word(Q::kAlphaMode, 0).Float(Q::kAlpha, 1.5f);
    quad.Vector(Q::kCornerColour, 0.25f, 0.5f, 2.0f, 0.0f);
    quad.Word(Q::kCornerMode, 1);
    Fxb::VectorKey small;
    small.value[0] = 1.0f;
    small.value[1] = 2.0f;
    Fxb::VectorKey large = small;
    large.interpolation[0] = large.interpolation[1] = 1;
    // Both keys use interpolation 1 on x and y; x goes from 1 to 3 and y stays 2.
    small.interpolation[0] = small.interpolation[1] = 1;
    large.value[0] = 3.0f;
    large.time = 1.0f;
    quad.VectorCurve(Q::kSizeCurve, {small, large});
    Emitter& emitter = Build(quad);
    instance_->Update(UpdateInfo());
    const prim::quad::Primitive& p = First(emitter);
    EXPECT_EQ(p.alpha, 1.5f) << "the base alpha is kept unclamped";
    for (const math::Vector& c : p.cornerColour) {
        EXPECT_EQ(c.x, 0.25f);
        EXPECT_EQ(c.y, 0.5f);
        // The corner's z written as 2 reads 1, and w reads 1, not the 0 written.
        EXPECT_EQ(c.z, 1.0f);
        EXPECT_EQ(c.w, 1.0f);
    }
    // t = 0.25: half width 1.5, half height 2.
    EXPECT_EQ(p.corners[0].x, -1.5f);
    EXPECT_EQ(p.corners[0].y, 2.0f);
    EXPECT_EQ(p.corners[3].x, 1.5f);
    EXPECT_EQ(p.corners[3].y, -2.0f);
}

TEST_F(QuadStepTest, TheVertexPassWritesLiveQuadsIntoTheNodeSpace)
{
    for (const bool sorted : {false, true}) {
        Fxb::File file;
        file.sortByDepth = sorted;
        file.straightAlpha = true;  // the straight mode-0 writer
        Fxb::Node quad = OneShot(10);
        // Half size 1 with scale 1 puts each corner 1 from the centre on x.
        quad.BurstRepeat(3).Visible(true).Float(Q::kHalfSize, 1.0f).Float(Q::kHalfSize + 4, 1.0f);
        quad.Word(Q::kPositionMode, 1).Vector(Q::kVelocity, 1, 0, 1).Vector(Q::kScale, 1, 1, 1);
        file.root.Add(std::move(quad));
        Effect* instance = Create(file);
        ASSERT_NE(instance, nullptr);
        Emitter& emitter = *static_cast<Emitter*>(instance->ChildObject(0));
        for (int step = 0; step < 3; ++step) {
            instance->Update(UpdateInfo());
        }
        ASSERT_EQ(emitter.liveCount, 3);
        std::fill(vertices_.buffer.begin(), vertices_.buffer.end(), 0xEE);
        DrawInfo pass;
        instance->WriteVertices(&pass);
        // Three quads of 24-byte vertices; unsorted the oldest (moved twice) first, at x 2 - 1;
        // sorted the nearest (the newest, unmoved) first.
        float x;
        std::memcpy(&x, vertices_.buffer.data(), 4);

        // Unsorted, the oldest quad moved twice to x 2, so its first vertex is at 2 - 1; sorted,
        // the newest at x 0 comes first, at -1.
        EXPECT_EQ(x, sorted ? -1.0f : 1.0f) << sorted;
        // Three quads of six 24-byte vertices end at byte 432; that byte keeps the fill.
        EXPECT_EQ(vertices_.buffer[3 * 6 * 24], 0xEE) << "nothing past the reserved quads";
        EXPECT_EQ(emitter.drawList.count, sorted ? 3 : 0);

        // Without vertex space nothing is written and no entry appended.
        vertices_.refuse = true;
        std::fill(vertices_.buffer.begin(), vertices_.buffer.end(), 0xEE);
        instance->WriteVertices(&pass);
        EXPECT_EQ(vertices_.buffer[0], 0xEE);
        EXPECT_EQ(emitter.drawList.count, 0);
        vertices_.refuse = false;
    }
}

// The vertex pass's edge cases, one table: three quads born on steps 1-3 moving along +x and +z
// (older ones farther and to the right), then one vertex pass.
TEST_F(QuadStepTest, VertexPassEdgeCases)
{
    struct Case {
        const char* name;
        bool sortByDepth;
        std::uint8_t sortByte;
        bool visible;
        std::int32_t startDelay;
        bool written;
        float firstX;  // x of the first vertex written
        std::int32_t entries;
        std::int32_t advancedBytes;  // how far the node's write position moved
    };
    // The sort byte alone orders by depth without appending entries; a start delay of 10 leaves
    // nothing born after 3 updates; an invisible node still reserves its 432 bytes.
    const Case cases[] = {
        {"unsorted: oldest first", false, 0, true, 0, true, 1.0f, 0, 3 * 6 * 24},
        {"sorted: nearest first, one entry each", true, 0, true, 0, true, -1.0f, 3, 3 * 6 * 24},
        {"sort byte alone: depth order, no entry", false, 1, true, 0, true, -1.0f, 0, 3 * 6 * 24},
        {"nothing live: nothing written, no entry", true, 0, true, 10, false, 0, 0, 0},
        {"invisible: nothing written, space still taken", false, 0, false, 0, false, 0, 0, 3 * 6 * 24},
    };
    for (const Case& c : cases) {
        Fxb::File file;
        file.sortByDepth = c.sortByDepth;
        file.straightAlpha = true;
        Fxb::Node quad = OneShot(10);
        // Byte 80 holds the per-node sort flag that the third case sets.
        quad.BurstRepeat(3).Visible(c.visible).StartDelay(c.startDelay).Byte(80, c.sortByte);
        quad.Float(Q::kHalfSize, 1.0f).Float(Q::kHalfSize + 4, 1.0f);
        quad.Word(Q::kPositionMode, 1).Vector(Q::kVelocity, 1, 0, 1).Vector(Q::kScale, 1, 1, 1);
        file.root.Add(std::move(quad));
        Effect* instance = Create(file);
        ASSERT_NE(instance, nullptr);
        Emitter& emitter = *static_cast<Emitter*>(instance->ChildObject(0));
        for (int step = 0; step < 3; ++step) {
            instance->Update(UpdateInfo());
        }
        std::fill(vertices_.buffer.begin(), vertices_.buffer.end(), 0xEE);
        DrawInfo pass;
        instance->WriteVertices(&pass);
        if (c.written) {
            float x;
            std::memcpy(&x, vertices_.buffer.data(), 4);
            EXPECT_EQ(x, c.firstX) << c.name;
            EXPECT_EQ(vertices_.buffer[3 * 6 * 24], 0xEE) << c.name << ": nothing past the reserved quads";
        } else {
            EXPECT_TRUE(std::all_of(vertices_.buffer.begin(), vertices_.buffer.end(),
                                    [](std::uint8_t b) { return b == 0xEE; }))
                << c.name;
        }
        EXPECT_EQ(emitter.drawList.count, c.entries) << c.name;
        // The node's draw record keeps where its vertices start; the copy's distance from that
        // start is the number of bytes the pass reserved.
        const NodeDrawRecord& node = instance->Slot0()->drawTable.rows[0].records[0];
        if (c.advancedBytes > 0) {
            ASSERT_NE(node.firstVertex, nullptr) << c.name;
            EXPECT_EQ(static_cast<std::uint8_t*>(node.firstVertexCopy) - static_cast<std::uint8_t*>(node.firstVertex),
                      c.advancedBytes)
                << c.name;
        }
    }
}

// A collision child turns a falling quad back at the plane y = 0: the drawn position (position
// plus modifier offset) never goes below it and the velocity is reflected.
TEST_F(QuadStepTest, ACollisionPlaneBouncesAFallingQuad)
{
    Fxb::File file;
    file.straightAlpha = true;
    Fxb::Node quad = OneShot(40);
    quad.Visible(true).Float(Q::kHalfSize, 0.1f).Float(Q::kHalfSize + 4, 0.1f).Vector(Q::kScale, 1, 1, 1);
    // The quad starts 2.5 above the plane, falling at 1 per step, so it reaches the plane within
    // three steps.
    quad.Word(Q::kPositionMode, 1).Vector(Q::kPosition, 0, 2.5f, 0).Vector(Q::kVelocity, 0, -1, 0);
    Fxb::Node plane(Fxb::kCollision);
    // Collision child fields set by raw offset, as the vertex-pass tests of the Particle also
    // write them.
    plane.Word(64, 0).Word(68, 2).Vector(112, 0, 0, 0).Vector(164, 1, 1, 1);
    quad.Add(std::move(plane));
    file.root.Add(std::move(quad));
    Effect* instance = Create(file);
    ASSERT_NE(instance, nullptr);
    Emitter& emitter = *static_cast<Emitter*>(instance->ChildObject(0));
    const prim::quad::Primitive& p = First(emitter);
    std::vector<float> drawn;
    DrawInfo pass;
    for (int step = 0; step < 8; ++step) {
        instance->Update(UpdateInfo());
        instance->WriteVertices(&pass);
        ASSERT_EQ(emitter.liveCount, 1);
        // The drawn height adds the modifier offset that the collision child writes to the
        // position.
        const float y = p.position.y + p.modifierOffset.y;
        drawn.push_back(y);
        EXPECT_GE(y, -1e-5f) << "step " << step;
    }
    EXPECT_GT(p.velocity.y, 0.0f) << "reflected";
    // After the bounce the drawn height at the last step must exceed the one at step 3.
    EXPECT_GT(drawn.back(), drawn[3]) << "moving up again";
}

}  // namespace
}  // namespace pfx
