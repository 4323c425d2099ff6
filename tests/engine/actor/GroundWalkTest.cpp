// Actors with a step height walking over a level of boxes tick by tick, as groups move them,
// from whole and fractional positions, through each way the world can sweep.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/actor/World2D.h"
#include "tests/engine/actor/ActorFixture.h"
#include "tests/support/CaseName.h"

namespace EngineTests {
namespace {

using Sweeps = Orrery::World2D::Sweeps;

constexpr std::int32_t kHero = 1;  // body 32 x 64 standing on the actor's position
constexpr float kFloorTop = 640;
constexpr float kStepHeight = 8;
constexpr float kWalk = 4;
constexpr float kFall = 0.6f;
constexpr std::int32_t kScreenEdge = 2;
// Landings put the body on the ground to float rounding.
constexpr float kTouching = 0.001f;
constexpr Sweeps kAllSweeps[] = {Sweeps::StraightWithMemo, Sweeps::Straight, Sweeps::Library};

class GroundWalkTest : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        AddMotion(kHero, {{{-16, -64, 15, -1}}, {}, {}});
        camera_->right = 1280;
        camera_->bottom = 720;
        camera_->groupLeft = kScreenEdge;
        camera_->groupRight = kScreenEdge;
    }

    std::shared_ptr<Orrery::Actor2D> Walker(float x, float y, float stepHeight = kStepHeight)
    {
        auto actor = NewActor(x, y, kHero);
        actor->collisionMask = 1 | kScreenEdge;
        actor->stepHeight = stepHeight;
        return actor;
    }
    // One tick of a group: hit fields cleared, then the move.
    void Tick(Orrery::Actor2D& actor, float vx, float vy)
    {
        actor.hitLeft = actor.hitTop = actor.hitRight = actor.hitBottom = 0;
        actor.Move(camera_.get(), vx, vy);
    }
};

std::string SweepsName(Sweeps sweeps)
{
    switch (sweeps) {
    case Sweeps::Library: return "library";
    case Sweeps::Straight: return "straight";
    case Sweeps::StraightWithMemo: return "straight with memo";
    }
    return "?";
}

TEST_F(GroundWalkTest, WalkersStayOnFlatGroundClimbStepsAndStopAtWalls)
{
    AddBox(0, kFloorTop, 1280, 720, 1);
    // A step of 6 from 560 to 720, a wall from 1000.
    AddBox(560, kFloorTop - 6, 720, kFloorTop, 1);
    AddBox(1000, 400, 1048, kFloorTop, 1);
    for (const float start : {300.0f, 300.5f, 300.01f, 300.99f, 299.99f, 983.99f}) {
        for (const float vx : {kWalk, -kWalk}) {
            for (const Sweeps sweeps : kAllSweeps) {
                SCOPED_TRACE("from " + std::to_string(start) + " by " + std::to_string(vx) + ", " + SweepsName(sweeps));
                world_->sweeps = sweeps;
                auto actor = Walker(start, kFloorTop);
                float highest = kFloorTop;
                for (int tick = 0; tick < 300; ++tick) {
                    Tick(*actor, vx, kFall);
                    const bool onStep = actor->right > 560 && actor->left < 720;
                    ASSERT_EQ(actor->hitBottom, 1) << "tick " << tick << " x " << actor->x;
                    ASSERT_EQ(actor->y, onStep ? kFloorTop - 6 : kFloorTop) << "tick " << tick << " x " << actor->x;
                    highest = std::min(highest, actor->y);
                }
                // Walking right from 300 climbs the step and ends at the wall; left from the wall
                // climbs it too.
                if (vx > 0) {
                    EXPECT_NEAR(actor->right, 1000 - 0.01f, 0.005f);
                    EXPECT_EQ(actor->hitRight, 1);
                } else {
                    EXPECT_EQ(actor->left, 0);
                }
                if ((vx > 0) == (start < 900)) {
                    EXPECT_EQ(highest, kFloorTop - 6);
                }
                actor->Release();
            }
        }
    }
}

// A box beside another's side stands on nothing: next to the step (its left side at 560, its
// top 6 above the floor) the walker stands on the floor, walking up to it or falling beside it.
TEST_F(GroundWalkTest, ABodyBesideAStepsSideStandsOnTheFloor)
{
    AddBox(0, kFloorTop, 1280, 720, 1);
    AddBox(560, kFloorTop - 6, 720, kFloorTop, 1);
    struct Case {
        const char* name;
        float x, y, vx;
    };
    const Case cases[] = {
        {"walked right up to the step", 524, kFloorTop, 1},
        {"falling beside its left side", 544, 500, 0},
        {"falling beside its right side", 736, 500, 0},
    };
    for (const Case& c : cases) {
        for (const Sweeps sweeps : kAllSweeps) {
            SCOPED_TRACE(std::string(c.name) + ", " + SweepsName(sweeps));
            world_->sweeps = sweeps;
            auto actor = Walker(c.x, c.y);
            for (int tick = 0; tick < 300; ++tick)
                Tick(*actor, tick < 20 ? c.vx : 0, kFall);
            EXPECT_EQ(actor->y, kFloorTop);
            EXPECT_EQ(actor->hitBottom, 1);
            if (c.vx > 0) {
                EXPECT_EQ(actor->right, 560);
            }
            actor->Release();
        }
    }
}

struct Box {
    float left, top, right, bottom;
};

bool Overlap(const Box& a, const Box& b)
{
    return std::min(a.right, b.right) - std::max(a.left, b.left) > kTouching &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > kTouching;
}

class RandomWalks : public GroundWalkTest, public ::testing::WithParamInterface<unsigned> {};

// Walkers of several step heights wander over floors, steps and walls of whole and fractional
// sizes at whole and fractional speeds, jumping now and then: no body ever ends a tick inside a
// box, and the three ways of sweeping keep them at the same places.
TEST_P(RandomWalks, NeverEndInsideABoxAndSweepAlike)
{
    std::mt19937 random(GetParam());
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    const auto maybeWhole = [&](float value) { return random() % 2 ? std::round(value) : value; };
    std::vector<Box> level = {{0, kFloorTop, 1280, 720}, {-40, 0, 0, 720}, {1280, 0, 1320, 720}};
    for (int i = 0; i < 12; ++i) {
        const float left = maybeWhole(uniform(40, 1200));
        const float width = maybeWhole(uniform(8, 160));
        const bool wall = random() % 3 == 0;
        const float height = maybeWhole(wall ? uniform(20, 200) : uniform(1, 12));
        level.push_back({left, kFloorTop - height, left + width, kFloorTop});
    }
    for (const Box& box : level)
        AddBox(box.left, box.top, box.right, box.bottom, 1);

    constexpr int kWalkers = 4;
    constexpr int kTicks = 2500;
    struct Walk {
        std::shared_ptr<Orrery::Actor2D> actor[3];
        float vx[kTicks];
        bool jump[kTicks];
        float vy[3] = {0, 0, 0};
    };
    std::vector<Walk> walks(kWalkers);
    for (Walk& walk : walks) {
        const float x = maybeWhole(uniform(100, 1180));
        const float stepHeight = maybeWhole(uniform(2, 12));
        const float speed = maybeWhole(uniform(0.5f, 7));
        float vx = speed;
        for (int tick = 0; tick < kTicks; ++tick) {
            if (random() % 40 == 0)
                vx = random() % 3 == 0 ? 0 : (random() % 2 ? speed : -speed);
            walk.vx[tick] = vx;
            walk.jump[tick] = random() % 60 == 0;
        }
        for (int way = 0; way < 3; ++way) {
            walk.actor[way] = Walker(x, 100, stepHeight);
            walk.actor[way]->callbackGroup = 0;  // walkers pass through each other
        }
    }
    for (int tick = 0; tick < kTicks && !HasFailure(); ++tick) {
        for (Walk& walk : walks) {
            for (int way = 0; way < 3; ++way) {
                world_->sweeps = kAllSweeps[way];
                Orrery::Actor2D& actor = *walk.actor[way];
                const bool grounded = actor.hitBottom != 0;
                float& vy = walk.vy[way];
                vy = grounded ? (walk.jump[tick] ? -12.0f : kFall) : std::min(vy + kFall, 12.0f);
                Tick(actor, walk.vx[tick], vy);
                const Box body{actor.left, actor.top, actor.right, actor.bottom};
                for (const Box& box : level)
                    ASSERT_FALSE(Overlap(body, box)) << "tick " << tick << ", " << SweepsName(kAllSweeps[way]) << ": body ("
                                                     << body.left << ", " << body.top << ") - (" << body.right << ", "
                                                     << body.bottom << ") inside (" << box.left << ", " << box.top
                                                     << ") - (" << box.right << ", " << box.bottom << ")";
            }
            for (int way = 1; way < 3; ++way) {
                ASSERT_NEAR(walk.actor[way]->x, walk.actor[0]->x, 0.01f) << "tick " << tick;
                ASSERT_NEAR(walk.actor[way]->y, walk.actor[0]->y, 0.01f) << "tick " << tick;
            }
        }
    }
    for (Walk& walk : walks)
        for (auto& actor : walk.actor)
            actor->Release();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomWalks, ::testing::Values(1u, 2u, 3u, 4u),
                         [](const ::testing::TestParamInfo<unsigned>& info) { return ::Testing::CaseName("seed", info.param); });

}  // namespace
}  // namespace EngineTests
