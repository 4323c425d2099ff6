/*
 * Runs the Model emitter through whole instances built from generated files. The tests cover
 * texture scrolling per step, the motion delta of a reused record, when the previous world
 * position is kept, the heading of a model that stops, and sorted draw entries. Each test builds
 * one instance through the fixture and alternates Update with WriteVertices. It then reads the
 * primitive record and the fixture's vertex buffer, whose first 16 floats are the first record's
 * world matrix with its place in the last row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "InstanceFixture.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Emitter.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;
namespace Q = Fxb::QuadField;
namespace M = Fxb::ModelField;
using Testing::InstancesFixture;
using Emitter = obj::emitter::Base;

// A visible Model emitter with one primitive living 50 steps, moving along +x by 1 a step.
Fxb::Node OneModel(std::int32_t orientationMode)
{
    Fxb::Node model(Fxb::kModel);
    model.DrawKind(4).Visible(true).Life(50).EmissionMode(0).BurstCount(1).BurstLength(1).BurstRepeat(1).Seed(1, 4);
    model.Inheritance(0, 1, 1).Word(Q::kPositionMode, 1).Vector(Q::kVelocity, 1, 0, 0).Vector(Q::kScale, 1, 1, 1);
    model.Vector(M::kColour, 1, 1, 1, 1).Float(M::kAlpha, 1.0f).Word(M::kOrientationMode, orientationMode);
    return model;
}

class ModelStepTest : public InstancesFixture {
protected:
    // Keeps the instance in instance_ so the test can keep calling Update and WriteVertices on it.
    // Returns its first child as the emitter.
    Emitter& Build(Fxb::Node model)
    {
        Fxb::File file;
        file.root.Add(std::move(model));
        instance_ = Create(file);
        EXPECT_NE(instance_, nullptr);
        return *static_cast<Emitter*>(instance_->ChildObject(0));
    }
    static prim::model::Primitive& First(Emitter& emitter)
    {
        return *reinterpret_cast<prim::model::Primitive*>(emitter.primitives);
    }

    Effect* instance_ = nullptr;
};

TEST_F(ModelStepTest, TheTextureScrollsOncePerStepWhateverTheRate)
{
    // The same check runs at rates 1, 0.5 and 2, so the scroll must grow by exactly 0.5 per live
    // step whatever the rate.
    for (const float rate : {1.0f, 0.5f, 2.0f}) {
        Fxb::Node model = OneModel(0);
        model.Float(M::kTextureScrollSpeed, 0.5f);
        Emitter& emitter = Build(model);
        // The emission timing follows the rate; the scroll counts the steps since the first
        // live one.
        int live = 0;
        for (int step = 1; step <= 12; ++step) {
            instance_->Update(UpdateInfo(rate, 65536, 1.0f));
            if (emitter.liveCount == 0) {
                ASSERT_EQ(live, 0) << rate << " " << step;
                continue;
            }
            EXPECT_EQ(First(emitter).textureScroll[0], 0.5f * static_cast<float>(live)) << rate << " " << step;
            EXPECT_EQ(First(emitter).textureScroll[1], 0.0f);
            ++live;
        }
        // Twelve steps must give at least six live ones at every rate, so the scroll is checked
        // more than once.
        EXPECT_GE(live, 6) << rate;
    }
}

TEST_F(ModelStepTest, AReusedEntryStartsWithoutMovement)
{
    Emitter& emitter = Build(OneModel(3));
    // Every byte of the record is 0x3F before the first step, so a leftover motion delta cannot
    // pass for zero. The birth step must write (0, 0, 0, 1).
    std::vector<std::uint8_t> garbage(sizeof(prim::model::Primitive), 0x3F);
    std::memcpy(emitter.primitives, garbage.data(), garbage.size());
    instance_->Update(UpdateInfo());
    const math::Vector& m = First(emitter).motionDelta;
    EXPECT_EQ(m.x, 0.0f);
    EXPECT_EQ(m.y, 0.0f);
    EXPECT_EQ(m.z, 0.0f);
    EXPECT_EQ(m.w, 1.0f);
}

TEST_F(ModelStepTest, PositionsAreRecordedForModesThreeAndFourOrWithACollisionChild)
{
    struct Case {
        std::int32_t mode;
        bool collision;
        bool records;
    };
    // Only orientation modes 3 and 4 record the previous position, and mode 5 does so only with a
    // collision child. Every other case leaves it at 0.
    const Case cases[] = {{0, false, false}, {1, false, false}, {2, false, false}, {3, false, true},
                          {4, false, true},  {5, false, false}, {5, true, true}};
    for (const Case& c : cases) {
        Fxb::Node model = OneModel(c.mode);
        if (c.collision) {
            // A plane far below: it never touches the model.
            model.Add(Fxb::Node(Fxb::kCollision).Word(64, 0).Word(68, 0).Vector(112, 0, -1000, 0));
        }
        Emitter& emitter = Build(model);
        DrawInfo pass;
        // A vertex pass follows each update, matching the trace below of a birth at 0 and two
        // moves.
        for (int step = 0; step < 3; ++step) {
            instance_->Update(UpdateInfo());
            instance_->WriteVertices(&pass);
        }
        // Born at 0, moved twice: x 2 after the third pass.
        EXPECT_EQ(First(emitter).previousWorldPosition.x, c.records ? 2.0f : 0.0f) << c.mode << " " << c.collision;
        if (c.mode == 5) {
            // No writer for mode 5: a collapsed record at the model's place.
            float world[16];
            std::memcpy(world, vertices_.buffer.data(), sizeof world);
            // Rows 0 to 2 of the matrix are all zero. The place row holds x 2 and w 1.
            for (int k = 0; k < 12; ++k) {
                EXPECT_EQ(world[k], 0.0f) << k;
            }
            EXPECT_EQ(world[12], 2.0f);
            EXPECT_EQ(world[15], 1.0f);
        }
    }
}

TEST_F(ModelStepTest, AModelThatStopsKeepsItsHeading)
{
    // x: 0 on the birth step, 0.5 on the second, 0.5 again on the third (the velocity is spent).
    Fxb::Node model = OneModel(3);
    // An acceleration of -0.5 against a velocity of 1 gives the x trace in the comment above.
    model.Vector(Q::kVelocity, 1, 0, 0).Vector(Q::kAcceleration, -0.5f, 0, 0);
    Emitter& emitter = Build(model);
    DrawInfo pass;
    for (int step = 0; step < 3; ++step) {
        instance_->Update(UpdateInfo());
        instance_->WriteVertices(&pass);
    }
    ASSERT_EQ(First(emitter).position.x, 0.5f);
    float world[16];
    std::memcpy(world, vertices_.buffer.data(), sizeof world);
    // Local +Y along the last recorded step (+x), at the model's place.
    EXPECT_NEAR(world[4], 1.0f, 1e-6f);
    EXPECT_NEAR(world[5], 0.0f, 1e-6f);
    EXPECT_EQ(world[12], 0.5f);
    EXPECT_EQ(First(emitter).motionDelta.x, 0.5f);
}

// A sorting image: the Model's records are written nearest first and listed as draw entries of
// one 92-byte record each.
TEST_F(ModelStepTest, ASortingImageListsOneEntryPerRecordNearestFirst)
{
    Fxb::File file;
    file.sortByDepth = true;
    Fxb::Node model = OneModel(1);
    // Three records with no velocity are spread in z around 5, so each has its own depth.
    model.BurstCount(3).Vector(Q::kVelocity, 0, 0, 0).Vector(Q::kPosition, 0, 0, 5).Vector(Q::kPositionSpread, 0, 0, 4);
    file.root.Add(std::move(model));
    instance_ = Create(file);
    ASSERT_NE(instance_, nullptr);
    Emitter& emitter = *static_cast<Emitter*>(instance_->ChildObject(0));
    instance_->Update(UpdateInfo());
    ASSERT_EQ(emitter.liveCount, 3);
    DrawInfo pass;
    instance_->WriteVertices(&pass);
    ASSERT_EQ(emitter.drawList.count, 3);
    float previous = -1e30f;
    for (std::int32_t i = 0; i < 3; ++i) {
        const DrawEntry& entry = emitter.drawList.entries[i];
        // Entries sit 92 bytes apart in list order and their depths never decrease. Float 14 of
        // each record must equal its entry's depth.
        EXPECT_EQ(entry.vertexPosition, static_cast<std::uint32_t>(i) * 92u);
        EXPECT_GE(entry.depth, previous);
        previous = entry.depth;
        float z;
        std::memcpy(&z, vertices_.buffer.data() + i * 92 + 14 * 4, 4);
        EXPECT_EQ(z, entry.depth) << "record " << i << " sits at its entry's depth";
    }
}

}  // namespace
}  // namespace pfx
