// A sweep that does not move is skipped: the collision library's own answer for the same boxes
// must be "no hit" in every such scene, also from inside a box it would hit when moving.

#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBox2dShape.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "engine/actor/SweepMisses.h"
#include "tests/engine/actor/SeededChoices.h"
#include "tests/support/CaseName.h"

namespace EngineTests {
namespace {

using Orrery::SweepHasNoMotion;
using Orrery::SweepLeavesBehind;

btMatrix3x3 Mirror(bool x, bool y)
{
    btMatrix3x3 basis = btMatrix3x3::getIdentity();
    if (x)
        basis[0][0] = -1;
    if (y)
        basis[1][1] = -1;
    return basis;
}

btMatrix3x3 Turned(float degrees)
{
    btMatrix3x3 basis;
    basis.setEulerZYX(0, 0, degrees * SIMD_PI / 180);
    return basis;
}

// Seeded scenes of two boxes as actors have them (half extents in the scaling, no margin): from
// overlapping deeply to apart by a few moves, near the origin and at the world's far side, on
// the quarter-pixel grid actors often keep and off it.
class StillSweeps : public ::testing::TestWithParam<unsigned>, protected SeededChoices {
protected:
    StillSweeps() : SeededChoices(GetParam(), false)
    {
        cast_.setMargin(0);
        box_.setMargin(0);
        object_.setCollisionShape(&box_);
    }

    void NextScene()
    {
        snap_ = Pick(2) == 0;
        const float z = Pick(5) == 0 ? Snap(Uniform(0.5f, 10)) : 1.0f;
        cast_.setLocalScaling(btVector3(Snap(Uniform(0.5f, 30)), Snap(Uniform(0.5f, 30)), z));
        box_.setLocalScaling(btVector3(Snap(Uniform(0.5f, 30)), Snap(Uniform(0.5f, 30)), 1));
        const float range = kRanges[Pick(3)];
        const float reach = kReaches[Pick(3)];
        const btVector3 start(Snap(Uniform(-range, range)), Snap(Uniform(-range, range)), 0);
        const btVector3& castHalf = cast_.getLocalScaling();
        const btVector3& boxHalf = box_.getLocalScaling();
        auto apart = [&](int axis) {
            const float touching = castHalf[axis] + boxHalf[axis];
            return Snap((Pick(2) ? 1.0f : -1.0f) * (touching * Uniform(0, 1) + Uniform(-1, 1) * reach));
        };
        from = btTransform(Mirror(Pick(2) == 0, Pick(10) == 0), start);
        move = btVector3(Snap(Uniform(-reach, reach)), Pick(3) == 0 ? 0 : Snap(Uniform(-reach, reach)), 0);
        object_.setWorldTransform(
            btTransform(Mirror(Pick(3) == 0, false), start + btVector3(apart(0), apart(1), Pick(10) ? 0 : Snap(Uniform(-2, 2)))));
    }

    bool LibraryHits(const btVector3& to)
    {
        const btTransform end(from.getBasis(), to);
        btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to);
        btCollisionWorld::objectQuerySingle(&cast_, from, end, &object_, &box_, object_.getWorldTransform(), callback,
                                            0.0f);
        return callback.hasHit();
    }

    btTransform from;
    btVector3 move;

private:
    static constexpr float kRanges[3] = {20, 1500, 11000};
    static constexpr float kReaches[3] = {0.25f, 1, 8};

    btBox2dShape cast_{btVector3(1, 1, 1)};
    btBox2dShape box_{btVector3(1, 1, 1)};
    btCollisionObject object_;
};

TEST_P(StillSweeps, AreMissedByTheLibraryEvenFromInsideABox)
{
    constexpr int kScenes = 5000;
    int movedHits = 0;
    for (int i = 0; i < kScenes; ++i) {
        NextScene();
        const btVector3 start = from.getOrigin();
        ASSERT_TRUE(SweepHasNoMotion(from, start));
        ASSERT_FALSE(LibraryHits(start)) << "scene " << i;
        movedHits += start + move != start && LibraryHits(start + move);
    }
    // The same scenes moved do meet the box, often from inside it.
    EXPECT_GT(movedHits, kScenes / 10);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StillSweeps, ::testing::Values(1u, 2u, 3u),
                         [](const ::testing::TestParamInfo<unsigned>& info) { return ::Testing::CaseName("seed", info.param); });

// Seeded scenes of a mover and a box behind it on the axis it moves along: well apart, touching
// exactly, a float step apart, overlapping by a hair or deeply, and resting where the library's
// own sweep stopped the mover before it turned round; now and then the box is ahead instead. The box upright, mirrored or turned; the mover
// upright or mirrored; now and then tiny; near the origin and at the world's far side; on the quarter-pixel grid
// and off it.
class PartingSweeps : public ::testing::TestWithParam<unsigned>, protected SeededChoices {
protected:
    PartingSweeps() : SeededChoices(GetParam(), false) {}

    void NextScene()
    {
        snap_ = Pick(2) == 0;
        const float smallest = Pick(6) == 0 ? 0.005f : 0.5f;
        // Shapes made afresh: scaling one again and again drifts its extents away from the scaling.
        MakeBox(cast_, Snap(Uniform(smallest, 30)), Snap(Uniform(smallest, 30)));
        MakeBox(box_, Snap(Uniform(smallest, 30)), Snap(Uniform(smallest, 30)));
        object_.setCollisionShape(&box_.value());
        const float range = kRanges[Pick(3)];
        const float reach = kReaches[Pick(3)];
        const int axis = Pick(2);
        const float sign = Pick(2) ? 1.0f : -1.0f;
        const btVector3 start(Snap(Uniform(-range, range)), Snap(Uniform(-range, range)), 0);
        from = btTransform(Mirror(Pick(2) == 0, false), start);
        const float length = Pick(4) == 0 ? Uniform(1e-4f, 0.01f) : Snap(Uniform(0.001f, reach));
        move = btVector3(0, 0, 0);
        move[axis] = sign * std::max(length, 1e-4f);
        btMatrix3x3 basis = Mirror(Pick(3) == 0, false);
        if (Pick(4) == 0)
            basis = Turned(Uniform(-180, 180));
        const btVector3 castHalf = cast_->getLocalScaling();
        const btVector3 boxHalf = box_->getLocalScaling();
        const float touching = castHalf[axis] + boxHalf[axis];
        const float gaps[4] = {0, Uniform(0, 0.002f), Uniform(-0.002f, 0), Uniform(0, 3)};
        btVector3 offset(0, 0, 0);
        // A box ahead now and then, or deep inside: a test that trusted those would be caught.
        const float side = Pick(5) == 0 ? -1.0f : 1.0f;
        const float depth = Pick(5) == 0 ? Uniform(0, touching) : 0.0f;
        offset[axis] = -sign * side * (touching + gaps[Pick(4)] - depth);
        const float across = castHalf[1 - axis] + boxHalf[1 - axis];
        offset[1 - axis] = Snap(Uniform(-across - 1, across + 1));
        object_.setWorldTransform(btTransform(basis, start + offset));
        if (Pick(3) == 0)
            RestAgainstTheBox();
    }

    // The mover sweeps towards the box as the scene has it turned round, stops where the library
    // says, and turns round again.
    void RestAgainstTheBox()
    {
        const btVector3 start = from.getOrigin();
        const btVector3 towards = -move * Uniform(1, 40);
        btCollisionWorld::ClosestConvexResultCallback callback(start, start + towards);
        btCollisionWorld::objectQuerySingle(&cast_.value(), from, btTransform(from.getBasis(), start + towards), &object_, &box_.value(),
                                            object_.getWorldTransform(), callback, 0.0f);
        if (callback.hasHit())
            from.setOrigin(start + towards * callback.m_closestHitFraction);
    }

    bool Behind()
    {
        btVector3 moverMin, moverMax, boxMin, boxMax;
        cast_->getAabb(from, moverMin, moverMax);
        box_->getAabb(object_.getWorldTransform(), boxMin, boxMax);
        const int axis = move.x() != 0 ? 0 : 1;
        gap = move[axis] > 0 ? moverMin[axis] - boxMax[axis] : boxMin[axis] - moverMax[axis];
        return SweepLeavesBehind(moverMin, moverMax, boxMin, boxMax, move);
    }

    bool LibraryHits(const btVector3& to)
    {
        btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to);
        btCollisionWorld::objectQuerySingle(&cast_.value(), from, btTransform(from.getBasis(), to), &object_, &box_.value(),
                                            object_.getWorldTransform(), callback, 0.0f);
        return callback.hasHit();
    }

    btTransform from;
    btVector3 move;
    float gap = 0;

private:
    static constexpr float kRanges[3] = {20, 1500, 11000};
    static constexpr float kReaches[3] = {0.25f, 1, 8};

    static void MakeBox(std::optional<btBox2dShape>& box, float halfWidth, float halfHeight)
    {
        box.emplace(btVector3(1, 1, 1));
        box->setMargin(0);
        box->setLocalScaling(btVector3(halfWidth, halfHeight, 1));
    }

    std::optional<btBox2dShape> cast_;
    std::optional<btBox2dShape> box_;
    btCollisionObject object_;
};

TEST_P(PartingSweeps, AreMissedByTheLibraryEvenTouching)
{
    constexpr int kScenes = 50000;
    int behind = 0;
    int touching = 0;
    int backHits = 0;
    for (int i = 0; i < kScenes; ++i) {
        NextScene();
        if (!Behind())
            continue;
        ++behind;
        touching += gap <= 0.001f;
        const btVector3 start = from.getOrigin();
        ASSERT_FALSE(LibraryHits(start + move)) << "scene " << i << " gap " << gap;
        backHits += gap <= 0.001f && LibraryHits(start - move);
    }
    // Most scenes are trusted, a good share of them touching, and those moved the other way
    // often do meet the box.
    EXPECT_GT(behind, kScenes / 3);
    EXPECT_GT(touching, kScenes / 5);
    EXPECT_GT(backHits, touching / 4);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PartingSweeps, ::testing::Values(1u, 2u, 3u, 4u),
                         [](const ::testing::TestParamInfo<unsigned>& info) { return ::Testing::CaseName("seed", info.param); });

struct MotionCase {
    const char* name;
    btMatrix3x3 basis;
    btVector3 from;
    btVector3 to;
    bool still;
};

class NoMotionTable : public ::testing::TestWithParam<MotionCase> {};

TEST_P(NoMotionTable, IsTrustedOnlyForAPlainOrMirroredBasis)
{
    const MotionCase& c = GetParam();
    EXPECT_EQ(SweepHasNoMotion(btTransform(c.basis, c.from), c.to), c.still);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, NoMotionTable,
    ::testing::Values(MotionCase{"Plain", btMatrix3x3::getIdentity(), {3, 4, 0}, {3, 4, 0}, true},
                      MotionCase{"Mirrored", Mirror(true, false), {3, 4, 0}, {3, 4, 0}, true},
                      MotionCase{"NegativeZero", btMatrix3x3::getIdentity(), {0, 4, 0}, {-0.0f, 4, 0}, true},
                      MotionCase{"Turned", Turned(30), {3, 4, 0}, {3, 4, 0}, false},
                      MotionCase{"Scaled", Mirror(false, false).scaled(btVector3(2, 1, 1)), {3, 4, 0}, {3, 4, 0}, false},
                      MotionCase{"Moved", btMatrix3x3::getIdentity(), {3, 4, 0}, {3, 4.0001f, 0}, false},
                      MotionCase{"NotANumber", btMatrix3x3::getIdentity(), {kNaN, 4, 0}, {kNaN, 4, 0}, false}),
    [](const ::testing::TestParamInfo<MotionCase>& info) { return info.param.name; });

struct PartingCase {
    const char* name;
    btVector3 moverMin, moverMax, otherMin, otherMax, move;
    bool trusted;
};

class PartingTable : public ::testing::TestWithParam<PartingCase> {};

TEST_P(PartingTable, TrustsOnlyAStraightMoveAwayFromBoundsBehind)
{
    const PartingCase& c = GetParam();
    EXPECT_EQ(SweepLeavesBehind(c.moverMin, c.moverMax, c.otherMin, c.otherMax, c.move), c.trusted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartingTable,
    ::testing::Values(PartingCase{"RightAwayFromLeft", {10, 0, -1}, {20, 10, 1}, {0, 0, -1}, {10, 10, 1}, {1, 0, 0}, true},
                      PartingCase{"LeftAwayFromRight", {10, 0, -1}, {20, 10, 1}, {20, 0, -1}, {30, 10, 1}, {-1, 0, 0}, true},
                      PartingCase{"DownAwayFromAbove", {0, 10, -1}, {10, 20, 1}, {0, 0, -1}, {10, 10, 1}, {0, 2, 0}, true},
                      PartingCase{"UpAwayFromBelow", {0, 10, -1}, {10, 20, 1}, {0, 20, -1}, {10, 30, 1}, {0, -2, 0}, true},
                      PartingCase{"Towards", {10, 0, -1}, {20, 10, 1}, {0, 0, -1}, {10, 10, 1}, {-1, 0, 0}, false},
                      PartingCase{"Touching", {10, 0, -1}, {20, 10, 1}, {0, 0, -1}, {10, 10, 1}, {0.25f, 0, 0}, true},
                      PartingCase{"OverlappingByAHair", {10, 0, -1}, {20, 10, 1}, {0, 0, -1}, {10.001f, 10, 1}, {1, 0, 0}, false},
                      PartingCase{"OverlappingUpward", {0, 10, -1}, {10, 20, 1}, {0, 19.999f, -1}, {10, 30, 1}, {0, -2, 0}, false},
                      PartingCase{"CornerToCorner", {1154.80164f, -887.001038f, -1}, {1170.71887f, -867.277649f, 1},
                                  {1170.71899f, -900.705688f, -1}, {1189.59839f, -887.001221f, 1}, {-0.148688316f, 0, 0}, false},
                      PartingCase{"BarelyAcross", {10, 0, -1}, {20, 10, 1}, {0, 9.5f, -1}, {10, 20, 1}, {1, 0, 0}, false},
                      PartingCase{"Slanted", {10, 0, -1}, {20, 10, 1}, {0, 0, -1}, {10, 10, 1}, {1, 0.001f, 0}, false},
                      PartingCase{"InDepth", {10, 0, -1}, {20, 10, 1}, {0, 0, -1}, {10, 10, 1}, {1, 0, 0.5f}, false},
                      PartingCase{"Still", {10, 0, -1}, {20, 10, 1}, {0, 0, -1}, {10, 10, 1}, {0, 0, 0}, false},
                      PartingCase{"NotANumber", {10, 0, -1}, {20, 10, 1}, {0, 0, -1}, {10, 10, 1}, {kNaN, 0, 0}, false},
                      PartingCase{"NotANumberBesideARightBox", {10, 0, -1}, {20, 10, 1}, {20, 0, -1}, {30, 10, 1}, {kNaN, 0, 0}, false}),
    [](const ::testing::TestParamInfo<PartingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace EngineTests
