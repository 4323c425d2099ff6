/*
 * Tests of stripe emitters stepped through an Effect: edge colours per stripe, edges kept equal,
 * recorded previous positions, the vertices WriteVertices lays out, and texture-layer selectors
 * read back from the record. Ribbon builds the stripe node. Slots wraps it in a group whose every
 * slot drives its own stripe generator. Build creates the instance and returns the stripe emitter,
 * directly under the root or one level down under the group's effect. Build must run before Step
 * or WriteVertices, since instance_ starts null and is only set there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "InstanceFixture.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/StripeRecord.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Emitter.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;
namespace Q = Fxb::QuadField;
namespace S = Fxb::StripeField;
using Testing::InstancesFixture;
using Emitter = obj::emitter::Base;

// A visible Stripe emitting one point a step, points living `life` steps, edge colours drawn
// around grey with a spread of 0.5.
Fxb::Node Ribbon(std::int32_t life)
{
    Fxb::Node stripe(Fxb::kStripe);
    stripe.DrawKind(5).Visible(true).Life(life).EmissionMode(0).BurstCount(1).BurstLength(1).EndlessBursts(true);
    stripe.Seed(1, 5).Inheritance(0, 1, 1);
    // Quad field offsets are shifted by kSharedDelta to reach the same fields in a stripe record.
    // The upward velocity of 1 is what puts the oldest point at y = 3 in the vertex test.
    stripe.Word(Q::kPositionMode + S::kSharedDelta, 1).Vector(Q::kVelocity + S::kSharedDelta, 0, 1, 0);
    stripe.Vector(Q::kScale + S::kScaleDelta, 1, 1, 1).Float(S::kAlpha, 1.0f);
    for (std::uint32_t edge = 0; edge < 2; ++edge) {
        // Each edge has its own colour block, kColourBlockBytes after the previous one; the spread
        // vector sits 16 bytes, one four-float vector, after the base colour.
        const std::uint32_t block = S::kEdgeColour + Q::kColourBlockBytes * edge;
        stripe.Vector(block, 0.5f, 0.5f, 0.5f, 1).Vector(block + 16, 0.5f, 0.5f, 0.5f, 0);
    }
    stripe.Word(S::kTextureLayer + Q::kUvMode, 4);
    return stripe;
}

// A group spawning `slots` slots on its first step, white and opaque: one stripe per slot.
Fxb::Node Slots(std::int32_t slots)
{
    Fxb::Node group(Fxb::kNull);
    // BurstCount(slots) with a burst length and repeat of 1 spawns every slot in a single burst on
    // the first step.
    group.Life(100).EmissionMode(0).BurstCount(slots).BurstLength(1).BurstRepeat(1).Seed(1, 9);
    group.Vector(Q::kScale + Q::kGroupDelta, 1, 1, 1).Vector(588, 1, 1, 1).Float(636, 1.0f);
    return group;
}

class StripeStepTest : public InstancesFixture {
protected:
    Emitter& Build(Fxb::Node stripe, std::int32_t slots = 0)
    {
        Fxb::File file;
        if (slots > 0) {
            Fxb::Node group = Slots(slots);
            // The stripe becomes the group's child, so each slot the group spawns gets its own
            // stripe generator.
            group.Add(std::move(stripe));
            file.root.Add(std::move(group));
        } else {
            file.root.Add(std::move(stripe));
        }
        instance_ = Create(file);
        EXPECT_NE(instance_, nullptr);
        // With a group, the emitter lives one level down: the root's first child is the group's
        // effect, whose first child is the stripe emitter.
        Effect* parent = slots > 0 ? static_cast<Effect*>(instance_->ChildObject(0)) : instance_;
        return *static_cast<Emitter*>(parent->ChildObject(0));
    }

    // Walks the generator's slice of the pool from rangeBegin for `filled` places, in slot order
    // rather than through the live list.
    static std::vector<prim::stripe::Primitive*> PointsOf(Emitter& emitter, std::int32_t generator)
    {
        std::vector<prim::stripe::Primitive*> points;
        auto* pool = reinterpret_cast<prim::stripe::Primitive*>(emitter.primitives);
        const auto& g = emitter.generators[generator];
        for (std::int32_t i = g.rangeBegin; i < g.rangeBegin + g.filled; ++i) {
            points.push_back(&pool[i]);
        }
        return points;
    }

    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            instance_->Update(UpdateInfo());
        }
    }

    Effect* instance_ = nullptr;
};

bool SameRgb(const math::Vector& a, const math::Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST_F(StripeStepTest, ColourPerStripeGivesOneStripeOneColourAndTwoStripesTwo)
{
    for (const bool perStripe : {true, false}) {
        Fxb::Node stripe = Ribbon(20);
        stripe.Byte(S::kColourPerStripe, perStripe ? 1 : 0);
        // Two slots give two stripe generators in the one emitter; after 5 steps with life 20 each
        // stripe holds at least three points.
        Emitter& emitter = Build(stripe, 2);
        Step(5);
        ASSERT_EQ(emitter.activeGenerators, 2);
        const auto first = PointsOf(emitter, 0);
        const auto second = PointsOf(emitter, 1);
        ASSERT_GE(first.size(), 3u);
        ASSERT_GE(second.size(), 3u);
        bool allEqual = true;
        // With colour per stripe, every point of the first stripe must repeat the first point's
        // two edge colours; without it, the points are expected to differ.
        for (const prim::stripe::Primitive* p : first) {
            allEqual = allEqual && SameRgb(p->edgeColour[0], first[0]->edgeColour[0]) &&
                       SameRgb(p->edgeColour[1], first[0]->edgeColour[1]);
        }
        EXPECT_EQ(allEqual, perStripe);
        // Whatever the mode, two stripes draw different colours, and the two edges of one point
        // differ.
        EXPECT_FALSE(SameRgb(first[0]->edgeColour[0], second[0]->edgeColour[0])) << perStripe;
        EXPECT_FALSE(SameRgb(first[0]->edgeColour[0], first[0]->edgeColour[1])) << "two edges, two draws";
    }
}

TEST_F(StripeStepTest, SameEdgeColoursHoldInEveryStep)
{
    for (const std::int32_t colourMode : {0, 1}) {
        Fxb::Node stripe = Ribbon(8);
        stripe.Byte(S::kSameEdgeColours, 1).Word(S::kColourMode, colourMode);
        // Different curves in the two blocks: red rising in the first, blue in the second.
        Fxb::VectorKey start, end;
        end.time = 1.0f;
        end.value[0] = 1.0f;
        // The two blocks get different curves, so equal edges can only come from the
        // same-edge-colours byte, not from equal data.
        stripe.VectorCurve(S::kEdgeColour + 36, {start, end});
        end.value[0] = 0.0f;
        end.value[2] = 1.0f;
        stripe.VectorCurve(S::kEdgeColour + Q::kColourBlockBytes + 36, {start, end});
        Emitter& emitter = Build(stripe);
        // Life 8 over 12 steps means points are both born and retired during the run, and every
        // step is checked for both colour modes.
        for (int step = 0; step < 12; ++step) {
            Step(1);
            for (const prim::stripe::Primitive* p : PointsOf(emitter, 0)) {
                const math::Vector& a = p->edgeColour[0];
                const math::Vector& b = p->edgeColour[1];
                EXPECT_TRUE(SameRgb(a, b) && a.w == b.w) << "mode " << colourMode << " step " << step;
            }
        }
    }
}

TEST_F(StripeStepTest, WithoutACollisionChildNoPositionIsRecorded)
{
    Emitter& emitter = Build(Ribbon(10));
    DrawInfo pass;
    for (int step = 0; step < 6; ++step) {
        Step(1);
        // WriteVertices runs after every step, so any recording it did would show in the points.
        instance_->WriteVertices(&pass);
    }
    for (const prim::stripe::Primitive* p : PointsOf(emitter, 0)) {
        EXPECT_EQ(p->previousWorldPosition.x, 0.0f);
        EXPECT_EQ(p->previousWorldPosition.y, 0.0f);
        EXPECT_EQ(p->previousWorldPosition.w, 1.0f);
    }
}

// Two stripes of c points each: per stripe a lead-in copy of its first vertex, 2c vertices and
// a lead-out copy of its last, then nothing.
TEST_F(StripeStepTest, AStripeWritesTwoCPlusTwoVerticesWithItsEndsDuplicated)
{
    // Life 4 over 6 steps leaves each of the two stripes capped at 4 live points.
    Emitter& emitter = Build(Ribbon(4), 2);
    Step(6);
    ASSERT_EQ(emitter.generators[0].alive, 4);
    ASSERT_EQ(emitter.generators[1].alive, 4);
    // Filling with 0xEE marks every byte, so untouched bytes can be told apart from written ones
    // after the pass.
    std::fill(vertices_.buffer.begin(), vertices_.buffer.end(), 0xEE);
    DrawInfo pass;
    instance_->WriteVertices(&pass);
    constexpr std::size_t kStride = 24;
    const auto vertex = [&](std::size_t i) { return vertices_.buffer.data() + i * kStride; };
    for (std::size_t stripe = 0; stripe < 2; ++stripe) {
        // Four points give 2 * 4 + 2 = 10 vertices per stripe, so stripe 1 starts at vertex 10.
        const std::size_t base = stripe * 10;
        EXPECT_EQ(std::memcmp(vertex(base), vertex(base + 1), kStride), 0) << stripe;
        EXPECT_EQ(std::memcmp(vertex(base + 9), vertex(base + 8), kStride), 0) << stripe;
        EXPECT_NE(std::memcmp(vertex(base + 1), vertex(base + 2), kStride), 0) << stripe;
        // The oldest point first: it has moved three steps up.
        float y;
        // The y coordinate is the float at byte 4 of the vertex.
        std::memcpy(&y, vertex(base + 1) + 4, 4);
        EXPECT_EQ(y, 3.0f) << stripe;
    }
    // Two stripes end at vertex 20; the following 256 bytes must still hold the fill, so nothing
    // is written past the last stripe.
    for (std::size_t b = 20 * kStride; b < 20 * kStride + 256; ++b) {
        ASSERT_EQ(vertices_.buffer[b], 0xEE) << "byte " << b;
    }
}

// The draw kind is a field of its own: a hostile file may give a Stripe emitter the two-word
// state block of a point draw, which has no stride word to read. Nothing is written.
TEST_F(StripeStepTest, AStripeUnderAnotherDrawKindWritesNothing)
{
    Fxb::Node stripe = Ribbon(4);
    stripe.DrawKind(2);
    Emitter& emitter = Build(std::move(stripe));
    Step(6);
    // Live points exist, so an untouched buffer shows the draw-kind check, not an empty emitter.
    ASSERT_GT(emitter.liveCount, 0);
    std::fill(vertices_.buffer.begin(), vertices_.buffer.end(), 0xEE);
    DrawInfo pass;
    instance_->WriteVertices(&pass);
    EXPECT_TRUE(std::all_of(vertices_.buffer.begin(), vertices_.buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

TEST_F(StripeStepTest, TheFrameTableSelectorsReadTheStripeLayers)
{
    Fxb::Node stripe = Ribbon(4);
    // The UV-random byte is set in the second layer, kTextureLayerBytes past the first; the
    // interval is set in the first layer.
    stripe.Byte(S::kTextureLayer + Q::kTextureLayerBytes + Q::kUvRandom, 1);
    stripe.Word(S::kTextureLayer + Q::kUvInterval, 7);
    stripe.UvFrames(1, true, {Fxb::UvFrame{2, 0.25f, 0, 0.5f, 1}});
    Emitter& emitter = Build(stripe);
    const res::Stripe record(*emitter.image, *emitter.record);
    // Each getter reads only its own layer: the random flag and frame table show up only on layer
    // 1, the interval only on layer 0.
    EXPECT_FALSE(record.GetUvRandom(0));
    EXPECT_TRUE(record.GetUvRandom(1));
    EXPECT_EQ(record.GetUvInterval(0), 7);
    EXPECT_EQ(record.GetUvFrameTable(0).count, 0);
    EXPECT_EQ(record.GetUvFrameTable(1).count, 1);
    EXPECT_EQ(record.GetUvFrameTable(1).GetOrDefault(0).u, 0.25f);
}

}  // namespace
}  // namespace pfx
