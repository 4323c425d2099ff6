// A sweep that does not move is skipped: the collision library's own answer for the same boxes
// must be "no hit" in every such scene, also from inside a box it would hit when moving.

#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBox2dShape.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/actor/SweepMisses.h"

namespace EngineTests {
namespace {

using Orrery::SweepHasNoMotion;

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
class StillSweeps : public ::testing::TestWithParam<unsigned> {
protected:
    StillSweeps()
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
    float Snap(float value) const { return snap_ ? std::round(value * 4) / 4 : value; }
    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random_); }
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    btBox2dShape cast_{btVector3(1, 1, 1)};
    btBox2dShape box_{btVector3(1, 1, 1)};
    btCollisionObject object_;
    std::mt19937 random_{GetParam()};
    bool snap_ = false;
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

INSTANTIATE_TEST_SUITE_P(Seeds, StillSweeps, ::testing::Values(1u, 2u, 3u));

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

}  // namespace
}  // namespace EngineTests
