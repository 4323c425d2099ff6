// The actors' sweep must answer exactly as the collision library's own sweep: every narrow
// result in the same order (so the same closest hit wins a tie), with the same fraction, normal,
// point and object, over seeded worlds of boxes in the library's broadphase; also when its
// narrow tests come from a memo, sweeps being asked again as walkers ask them.

#include <gtest/gtest.h>

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBox2dShape.h>

#include <bit>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/actor/NarrowMemo.h"
#include "engine/actor/StraightSweep.h"
#include "tests/engine/actor/SeededChoices.h"

namespace EngineTests {
namespace {

using Orrery::StraightSweep;

struct NarrowResult {
    const btCollisionObject* object;
    std::uint32_t fraction;
    std::uint32_t normal[3];
    std::uint32_t point[3];
    bool operator==(const NarrowResult&) const = default;
};

std::uint32_t Bits(btScalar value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// Keeps the closest hit as the library's callback does, or none (so that every candidate is
// tested), and writes down every narrow result it is handed.
class RecordingCallback : public btCollisionWorld::ClosestConvexResultCallback {
public:
    RecordingCallback(const btVector3& from, const btVector3& to, int group, int mask, bool keep)
        : ClosestConvexResultCallback(from, to), keep_(keep)
    {
        m_collisionFilterGroup = group;
        m_collisionFilterMask = mask;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const btVector3& n = result.m_hitNormalLocal;
        const btVector3& p = result.m_hitPointLocal;
        results.push_back({result.m_hitCollisionObject,
                           Bits(result.m_hitFraction),
                           {Bits(n.x()), Bits(n.y()), Bits(n.z())},
                           {Bits(p.x()), Bits(p.y()), Bits(p.z())}});
        if (!keep_)
            return m_closestHitFraction;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

    std::vector<NarrowResult> results;

private:
    bool keep_;
};

struct WorldKind {
    const char* name;
    bool accelerated;  // the broadphase's own tree for rays, as the actors' world has it
    unsigned seed;
};

btMatrix3x3 Diagonal(float x, float y, float z)
{
    btMatrix3x3 basis = btMatrix3x3::getIdentity();
    basis[0][0] = x;
    basis[1][1] = y;
    basis[2][2] = z;
    return basis;
}

btMatrix3x3 Turned(float radians)
{
    btMatrix3x3 basis;
    basis.setEulerZYX(0, 0, radians);
    return basis;
}

// Worlds of 60 boxes as actors have them (margin 0, size in the scaling), upright, mirrored or
// turned, in filter groups of one bit, crowded into a small field near the origin or at the
// world's far side, on the quarter-pixel grid or off it; a box moves now and then, so the
// broadphase's tree changes as an actor world's does.
class StraightSweeps : public ::testing::TestWithParam<WorldKind>, protected SeededChoices {
protected:
    StraightSweeps()
        : SeededChoices(GetParam().seed, true),
          dispatcher_(&configuration_),
          broadphase_(btVector3(-2000, -2000, -100), btVector3(12000, 12000, 100), 1024, nullptr,
                      !GetParam().accelerated),
          world_(&dispatcher_, &broadphase_, &configuration_)
    {
        for (int i = 0; i < kBoxes; ++i) {
            btBox2dShape& shape = shapes_.emplace_back(btVector3(1, 1, 1));
            shape.setMargin(0);
            shape.setLocalScaling(btVector3(Snap(Uniform(0.5f, 12)), Snap(Uniform(0.5f, 12)), 1));
            btCollisionObject& object = objects_.emplace_back();
            object.setCollisionShape(&shape);
            object.setWorldTransform(btTransform(BoxBasis(), Place()));
            world_.addCollisionObject(&object, 1 << Pick(4), -1);
        }
    }

    ~StraightSweeps() override
    {
        for (btCollisionObject& object : objects_)
            world_.removeCollisionObject(&object);
    }

    void MoveABox()
    {
        btCollisionObject& object = objects_[static_cast<std::size_t>(Pick(kBoxes))];
        object.setWorldTransform(btTransform(BoxBasis(), Place()));
        world_.updateSingleAabb(&object);
    }

    // Sweeps a fresh mover both ways; true when the library found anything.
    bool SweepBoth()
    {
        snap_ = Pick(2) == 0;
        btBox2dShape mover(btVector3(1, 1, 1));
        mover.setMargin(0);
        const float smallest = Pick(8) == 0 ? 0.005f : 0.5f;
        mover.setLocalScaling(btVector3(Snap(Uniform(smallest, 16)), Snap(Uniform(smallest, 16)), 1));
        const btTransform from(MoverBasis(), Place());
        const btTransform to(Pick(20) == 0 ? Turned(Uniform(-1, 1)) : from.getBasis(), from.getOrigin() + Move());
        if (Pick(2) == 0)
            PutABoxAtTheEnd(mover, to);
        const int mask = Pick(5) == 0 ? -1 : 1 << Pick(4);
        bool met = Compare(mover, from, to, mask, Pick(4) != 0);
        // Asked again: the same, a shorter move from the same place, or with a box moved where
        // the move ends, or by a mover of another size; the memo must tell these apart.
        switch (Pick(4)) {
        case 0:
            met |= Compare(mover, from, to, mask, Pick(4) != 0);
            break;
        case 1:
            met |= Compare(mover, from, btTransform(to.getBasis(), from.getOrigin() + (to.getOrigin() - from.getOrigin()) * 0.5f),
                           mask, Pick(4) != 0);
            break;
        case 2:
            PutABoxAtTheEnd(mover, to);
            met |= Compare(mover, from, to, mask, Pick(4) != 0);
            break;
        default: {
            btBox2dShape other(btVector3(1, 1, 1));
            other.setMargin(0);
            other.setLocalScaling(mover.getLocalScaling() + btVector3(Snap(Uniform(-0.25f, 0.25f)), 0, 0));
            met |= Compare(other, from, to, mask, Pick(4) != 0);
        }
        }
        return met;
    }

    Orrery::NarrowMemo memo;

private:
    bool Compare(const btBox2dShape& mover, const btTransform& from, const btTransform& to, int mask, bool keep)
    {
        RecordingCallback library(from.getOrigin(), to.getOrigin(), -1, mask, keep);
        world_.convexSweepTest(&mover, from, to, library, 0.0f);
        RecordingCallback ours(from.getOrigin(), to.getOrigin(), -1, mask, keep);
        StraightSweep(world_, mover, from, to, ours, 0.0f, Pick(5) == 0 ? nullptr : &memo);

        EXPECT_EQ(ours.results, library.results);
        EXPECT_EQ(ours.m_hitCollisionObject, library.m_hitCollisionObject);
        EXPECT_EQ(Bits(ours.m_closestHitFraction), Bits(library.m_closestHitFraction));
        // (left unset without a hit)
        for (int i = 0; i < 3 && library.hasHit(); ++i) {
            EXPECT_EQ(Bits(ours.m_hitNormalWorld[i]), Bits(library.m_hitNormalWorld[i]));
            EXPECT_EQ(Bits(ours.m_hitPointWorld[i]), Bits(library.m_hitPointWorld[i]));
        }
        return !library.results.empty();
    }

    static constexpr int kBoxes = 60;

    // A box just where the move ends, along the move's main axis: touching the mover there, a
    // float step or a hair either side of that, or a little beyond; across, anywhere from
    // overlapping wholly to corner to corner. The broadphase's ray and bounds meet it at their
    // very ends.
    void PutABoxAtTheEnd(const btBox2dShape& mover, const btTransform& to)
    {
        btCollisionObject& object = objects_[static_cast<std::size_t>(Pick(kBoxes))];
        const btVector3 half = static_cast<const btBox2dShape*>(object.getCollisionShape())->getLocalScaling();
        const btVector3 moverHalf = mover.getLocalScaling();
        const int axis = Pick(2);
        const float sign = Pick(2) ? 1.0f : -1.0f;
        const float touching = half[axis] + moverHalf[axis];
        const float gaps[5] = {0, 1e-3f, -1e-3f, Uniform(-1e-5f, 1e-5f), Uniform(0, 0.5f)};
        btVector3 offset(0, 0, 0);
        offset[axis] = sign * (touching + gaps[Pick(5)]);
        const float across = half[1 - axis] + moverHalf[1 - axis];
        offset[1 - axis] = Pick(3) == 0 ? (Pick(2) ? across : -across) : Snap(Uniform(-across, across));
        object.setWorldTransform(btTransform(Pick(3) == 0 ? Diagonal(-1, 1, 1) : btMatrix3x3::getIdentity(),
                                             to.getOrigin() + offset));
        world_.updateSingleAabb(&object);
    }

    btVector3 Place()
    {
        const float field = 40;
        return corner_ + btVector3(Snap(Uniform(0, field)), Snap(Uniform(0, field)), Pick(10) == 0 ? Snap(Uniform(-2, 2)) : 0);
    }

    // Straight along an axis (mostly), slanted, in depth, still, shorter than the library's
    // smallest direction, or long.
    btVector3 Move()
    {
        const float reach = kReaches[Pick(4)];
        btVector3 move(0, 0, 0);
        switch (Pick(8)) {
        case 0:
            move = btVector3(Snap(Uniform(-reach, reach)), Snap(Uniform(-reach, reach)), 0);
            break;
        case 1:
            move = btVector3(Snap(Uniform(-reach, reach)), 0, Uniform(-1, 1));
            break;
        case 2:
            break;
        case 3:
            move[Pick(2)] = Uniform(-1e-4f, 1e-4f);
            break;
        default:
            move[Pick(2)] = Snap(Uniform(-reach, reach));
        }
        return move;
    }

    btMatrix3x3 MoverBasis()
    {
        switch (Pick(8)) {
        case 0:
            return Diagonal(-1, 1, 1);
        case 1:
            return Diagonal(1, -1, 1);
        case 2:
            return Diagonal(-1, -1, 1);
        case 3:
            return Diagonal(-1, -1, -1);
        case 4:
            return Turned(Uniform(-3.2f, 3.2f));
        default:
            return btMatrix3x3::getIdentity();
        }
    }

    btMatrix3x3 BoxBasis()
    {
        const int kind = Pick(4);
        return kind == 0 ? Turned(Uniform(-3.2f, 3.2f)) : kind == 1 ? Diagonal(-1, 1, 1) : btMatrix3x3::getIdentity();
    }

    static constexpr float kReaches[4] = {0.25f, 1, 8, 40};

    btVector3 corner_ = GetParam().seed % 2 ? btVector3(10900, 10900, 0) : btVector3(-20, -20, 0);
    btDefaultCollisionConfiguration configuration_;
    btCollisionDispatcher dispatcher_;
    btAxisSweep3 broadphase_;
    btCollisionWorld world_;
    std::deque<btBox2dShape> shapes_;
    std::deque<btCollisionObject> objects_;
};

TEST_P(StraightSweeps, AnswerAsTheLibrary)
{
    constexpr int kSweeps = 20000;
    int met = 0;
    for (int i = 0; i < kSweeps && !HasFailure(); ++i) {
        if (i % 4 == 0)
            MoveABox();
        met += SweepBoth();
        if (HasFailure())
            ADD_FAILURE() << "sweep " << i;
    }
    // Most sweeps meet boxes: the comparisons are not of empty answers; and many narrow tests
    // asked again come from the memo.
    EXPECT_GT(met, kSweeps / 3);
    EXPECT_GT(memo.recalled, memo.tested / 4);
}

// A memo whose questions never come back lets the next windows through to the library, then
// keeps answers again; every answer stays the library's own either way.
TEST(NarrowMemoTest, AMemoWhoseQuestionsNeverComeBackRestsAndLooksAgain)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btAxisSweep3 broadphase(btVector3(-2000, -2000, -100), btVector3(12000, 12000, 100), 16, nullptr, false);
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btBox2dShape wallShape(btVector3(1, 1, 1));
    wallShape.setMargin(0);
    wallShape.setLocalScaling(btVector3(8, 400, 1));
    btCollisionObject wall;
    wall.setCollisionShape(&wallShape);
    wall.setWorldTransform(btTransform(btMatrix3x3::getIdentity(), btVector3(100, 0, 0)));
    world.addCollisionObject(&wall, 1, -1);
    btBox2dShape mover(btVector3(1, 1, 1));
    mover.setMargin(0);
    mover.setLocalScaling(btVector3(4, 4, 1));

    Orrery::NarrowMemo memo;
    // Asks toward the wall from height y; true when the memo's answer is the library's.
    const auto ask = [&](float y) {
        const btTransform from(btMatrix3x3::getIdentity(), btVector3(0, y, 0));
        const btTransform to(btMatrix3x3::getIdentity(), btVector3(200, y, 0));
        RecordingCallback library(from.getOrigin(), to.getOrigin(), -1, -1, true);
        btCollisionWorld::objectQuerySingle(&mover, from, to, &wall, &wallShape, wall.getWorldTransform(), library, 0);
        RecordingCallback ours(from.getOrigin(), to.getOrigin(), -1, -1, true);
        memo.Query(mover, from, to, wall, ours, 0);
        return !library.results.empty() && ours.results == library.results;
    };
    constexpr std::uint32_t kWindow = Orrery::NarrowMemo::kWindow;
    constexpr std::uint32_t kResting = kWindow * Orrery::NarrowMemo::kRestingWindows;
    float y = -300;
    const auto fresh = [&] { return y += 1.0f / 64; };
    for (std::uint32_t i = 0; i < kWindow; ++i)
        ASSERT_TRUE(ask(fresh()));
    EXPECT_EQ(memo.tested, kWindow);
    // Resting: even a question asked again goes to the library, and nothing is kept.
    const float again = y;
    for (std::uint32_t i = 0; i < kResting; ++i)
        ASSERT_TRUE(ask(i % 2 == 0 ? again : fresh()));
    EXPECT_EQ(memo.passed, kResting);
    EXPECT_EQ(memo.recalled, 0u);
    EXPECT_EQ(memo.tested, kWindow);
    // Looking again: a question that comes back is answered from the slots, and a window that
    // answers enough of them keeps the memo awake.
    for (std::uint32_t i = 0; i < 2 * kWindow; ++i)
        ASSERT_TRUE(ask(i % 2 == 0 ? again : fresh()));
    EXPECT_EQ(memo.passed, kResting);
    EXPECT_GE(memo.recalled, kWindow - 1);
    EXPECT_EQ(memo.recalled + memo.tested + memo.passed, 3 * kWindow + kResting);
}

INSTANTIATE_TEST_SUITE_P(Worlds, StraightSweeps,
                         ::testing::Values(WorldKind{"RayTreeNear", true, 1}, WorldKind{"RayTreeFar", true, 2},
                                           WorldKind{"RayTreeNearAgain", true, 3}, WorldKind{"HandleListNear", false, 4},
                                           WorldKind{"HandleListFar", false, 5}),
                         [](const ::testing::TestParamInfo<WorldKind>& info) { return info.param.name; });

}  // namespace
}  // namespace EngineTests
