// The move step of an actor: camera clamps, the plain sweep and the ground sweep against boxes
// built by the test.

#include <gtest/gtest.h>

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cmath>
#include <functional>

#include "core/script/ScriptErrorLog.h"
#include "engine/actor/World2D.h"
#include "engine/animation/AnimationControllerBase.h"
#include "tests/engine/actor/ActorFixture.h"

namespace EngineTests {
namespace {

using Orrery::Actor2D;

constexpr std::int32_t kMover = 1;       // body 10 x 10 at the actor's position
constexpr std::int32_t kSelfBlocker = 2;  // the same, with a second-list box ahead of the body
constexpr float kStep = 4.0f;

class Actor2DSweepTest : public ActorFixture {
public:
    std::shared_ptr<Orrery::ActorCollisionData> Box(float l, float t, float r, float b, std::int32_t group,
                                                    std::int32_t kind = 1, std::int32_t index = 0)
    {
        return AddBox(l, t, r, b, group, kind, index);
    }
    void CameraLeft(std::int32_t mask) { camera_->groupLeft = mask; }
    // A box reaching 10 deep on both sides of the actors' plane, so that a body's corner meets
    // one of its faces rather than an edge.
    std::shared_ptr<Orrery::ActorCollisionData> DeepBox(float l, float t, float r, float b, std::int32_t group)
    {
        auto box = Box(l, t, r, b, group);
        box->shape->setLocalScaling(btVector3((r - l) / 2, (b - t) / 2, 10));
        world_->World()->updateSingleAabb(&box->object);
        return box;
    }
    // A deep box of thickness 4 whose top face runs from `from` for `length` at `degrees`
    // (rising to the right).
    void Ramp(btVector3 from, float degrees, float length, std::int32_t group)
    {
        const float angle = degrees * SIMD_PI / 180;
        const btVector3 along(std::cos(angle), -std::sin(angle), 0);
        const btVector3 down(std::sin(angle), std::cos(angle), 0);
        auto ramp = DeepBox(-length / 2, -2, length / 2, 2, group);
        btMatrix3x3 basis;
        basis.setEulerZYX(0, 0, -angle);
        ramp->object.setWorldTransform(btTransform(basis, from + along * (length / 2) + down * 2));
        world_->World()->updateSingleAabb(&ramp->object);
    }

protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        AddMotion(kMover, {{{0, 0, 9, 9}}, {}, {}});
        AddMotion(kSelfBlocker, {{{0, 0, 9, 9}}, {}, {{20, 0, 29, 9}}});
    }
};

struct SweepCase {
    const char* name;
    // Boxes and camera settings of the case.
    std::function<void(Actor2DSweepTest&)> scene;
    float x, y;
    std::int32_t motion;
    std::int32_t collisionMask;
    float stepHeight;
    float dx, dy;
    float expectX, expectY;
    float tolerance;
    std::int32_t hitLeft, hitTop, hitRight, hitBottom;
    float normalY;  // ground normal y after the move
};

class SweepTable : public Actor2DSweepTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweepTable, MovesAsFarAsTheWorldAllows)
{
    const SweepCase& c = GetParam();
    if (c.scene)
        c.scene(*this);
    // Every way the world can sweep moves alike (a mover's body blocks nobody, so each way
    // gets an actor of its own in the same world).
    using Sweeps = Orrery::World2D::Sweeps;
    for (const Sweeps sweeps : {Sweeps::StraightWithMemo, Sweeps::Straight, Sweeps::Library}) {
        SCOPED_TRACE(static_cast<int>(sweeps));
        world_->sweeps = sweeps;
        auto actor = NewActor(c.x, c.y, c.motion);
        ASSERT_NE(actor, nullptr);
        actor->collisionMask = c.collisionMask;
        actor->stepHeight = c.stepHeight;
        actor->Move(camera_.get(), c.dx, c.dy);
        EXPECT_NEAR(actor->x, c.expectX, c.tolerance);
        EXPECT_NEAR(actor->y, c.expectY, c.tolerance);
        EXPECT_EQ(actor->hitLeft, c.hitLeft);
        EXPECT_EQ(actor->hitTop, c.hitTop);
        EXPECT_EQ(actor->hitRight, c.hitRight);
        EXPECT_EQ(actor->hitBottom, c.hitBottom);
        EXPECT_NEAR(actor->groundNormal[1], c.normalY, 1e-4f);
        // The bounds follow the body box.
        EXPECT_NEAR(actor->left, actor->x, 1e-3f);
        EXPECT_NEAR(actor->bottom, actor->y + 10, 1e-3f);
    }
}

void Floor(Actor2DSweepTest& t, float top, std::int32_t group = 0x10)
{
    t.Box(-200, top, 400, top + 20, group);
}

const SweepCase kSweepCases[] = {
    {"NoMaskMovesExactlyOffCamera", nullptr, 995, 5, kMover, 0, 0, 20, -30, 1015, -25, 0, 0, 0, 0, 0, -1},
    {"CameraLeftClamps",
     [](Actor2DSweepTest& t) { t.CameraLeft(1); }, 10, 50, kMover, 1, 0, -15, 0, 0, 50, 0, 1, 0, 0, 0, -1},
    {"CameraSideWithoutMaskBitPasses",
     [](Actor2DSweepTest& t) { t.CameraLeft(2); }, 10, 50, kMover, 1, 0, -15, 0, -5, 50, 0, 0, 0, 0, 0, -1},
    {"WallHalfwayHalvesTheMove",
     [](Actor2DSweepTest& t) { t.Box(30, 0, 40, 100, 0x0002); }, 0, 50, kMover, -1, 0, 40, 0, 20, 50, 0.05f,
     0, 0, 2, 0, -1},
    {"HitWordIsSignExtended",
     [](Actor2DSweepTest& t) { t.Box(30, 0, 40, 100, 0x8000); }, 0, 50, kMover, -1, 0, 40, 0, 20, 50, 0.05f,
     0, 0, -32768, 0, -1},
    {"StandingInsideAWallIsNoHit",
     [](Actor2DSweepTest& t) { t.Box(-5, 40, 20, 70, 0x0002); }, 0, 50, kMover, -1, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, -1},
    {"WallOutsideTheMaskPasses",
     [](Actor2DSweepTest& t) { t.Box(30, 0, 40, 100, 0x0002); }, 0, 50, kMover, 0x0001, 0, 40, 0, 40, 50, 0,
     0, 0, 0, 0, -1},
    {"FlatGroundIsLandedOn", [](Actor2DSweepTest& t) { Floor(t, 100); }, 0, 90, kMover, -1, kStep, 3, 1, 3, 90, 0.02f,
     0, 0, 0, 0x10, -1},
    {"FallingThroughNothingKeepsDy", nullptr, 0, 90, kMover, -1, kStep, 0, 5, 0, 95, 0, 0, 0, 0, 0, -1},
    {"TinyDyIsNotAGroundHit", [](Actor2DSweepTest& t) { Floor(t, 100); }, 0, 90, kMover, -1, kStep, 0, 0.005f, 0, 90.005f,
     1e-4f, 0, 0, 0, 0, -1},
    {"HalfAStepIsClimbed",
     [](Actor2DSweepTest& t) {
         Floor(t, 100);
         t.Box(15, 98, 60, 100, 0x20);
     },
     0, 90, kMover, -1, kStep, 10, 1, 10, 88, 0.02f, 0, 0, 0, 0x20, -1},
    {"AWallAboveTheStepStopsShort",
     [](Actor2DSweepTest& t) {
         Floor(t, 100);
         t.Box(20, 0, 30, 100, 0x40);
     },
     0, 90, kMover, -1, kStep, 15, 0, 9.99f, 90, 0.005f, 0, 0, 0x40, 0, -1},
    {"OneWayBlocksFromAbove",
     [](Actor2DSweepTest& t) { t.Box(-100, 50, 100, 52, 0x1, 7, 5); }, 0, 30, kMover, -1, 0, 0, 20, 0, 40,
     0.02f, 0, 0, 0, 1, -1},
    {"OneWayLetsThroughFromBelow",
     [](Actor2DSweepTest& t) { t.Box(-100, 50, 100, 52, 0x1, 7, 5); }, 0, 60, kMover, -1, 0, 0, -40, 0, 20, 0,
     0, 0, 0, 0, -1},
    {"OtherKindsBlockFromBelow",
     [](Actor2DSweepTest& t) { t.Box(-100, 50, 100, 52, 0x1, 7, 4); }, 0, 60, kMover, -1, 0, 0, -40, 0, 52,
     0.02f, 0, 1, 0, 0, -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, SweepTable, ::testing::ValuesIn(kSweepCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Actor2DSweepTest, AGroundHitKeepsTheGroundsNormal)
{
    // A floor turned by 45 degrees: its top faces up and to the left.
    auto floor = Box(-50, 100, 50, 120, 0x10);
    btTransform turned = floor->object.getWorldTransform();
    btMatrix3x3 basis;
    basis.setEulerZYX(0, 0, SIMD_PI / 4);
    turned.setBasis(basis);
    floor->object.setWorldTransform(turned);
    world_->World()->updateSingleAabb(&floor->object);
    auto actor = NewActor(-5, 40, kMover);
    actor->collisionMask = -1;
    actor->stepHeight = kStep;
    actor->Move(camera_.get(), 0, 60);
    EXPECT_EQ(actor->hitBottom, 0x10);
    EXPECT_NEAR(actor->groundNormal[0], 0.7071f, 0.01f);
    EXPECT_NEAR(actor->groundNormal[1], -0.7071f, 0.01f);
    // Falling on from nothing resets it.
    actor->Move(camera_.get(), 0, -30);
    EXPECT_NEAR(actor->groundNormal[1], -1.0f, 1e-6f);
}

TEST_F(Actor2DSweepTest, OwnBoxesNeverBlock)
{
    auto actor = NewActor(0, 50, kSelfBlocker);
    actor->callbackGroup = -1;
    actor->collisionMask = -1;
    actor->Warp(0, 50);
    ASSERT_EQ(actor->registeredCount, 1);
    actor->Move(camera_.get(), 40, 0);
    EXPECT_EQ(actor->x, 40.0f);
    EXPECT_EQ(actor->hitRight, 0);
    // Another actor's box of the same list does block.
    auto other = NewActor(0, 50, kMover);
    other->collisionMask = -1;
    other->Move(camera_.get(), 60, 0);
    EXPECT_NEAR(other->x, 50.0f, 0.05f);
    EXPECT_EQ(other->hitRight, -1);
}

TEST_F(Actor2DSweepTest, AnInactiveActorLeavesTheWorldAtItsNextCollisionUpdate)
{
    AddMotion(3, {{{0, 0, 9, 9}}, {}, {{0, 0, 9, 9}}});
    auto actor = NewActor(40, 0, 3);
    actor->callbackGroup = 4;
    actor->Warp(40, 0);
    EXPECT_EQ(actor->registeredCount, 1);
    EXPECT_TRUE(world_->RayTest(nullptr, D3DXVECTOR3{0, 5, 0}, D3DXVECTOR3{100, 5, 0}, 4));
    actor->isActive = false;
    EXPECT_TRUE(world_->RayTest(nullptr, D3DXVECTOR3{0, 5, 0}, D3DXVECTOR3{100, 5, 0}, 4));
    actor->UpdateCollision();
    EXPECT_EQ(actor->registeredCount, 0);
    EXPECT_FALSE(world_->RayTest(nullptr, D3DXVECTOR3{0, 5, 0}, D3DXVECTOR3{100, 5, 0}, 4));
}

// The world keeps the bounds a registered box had until the box changes: a standing actor's box
// that grows about its centre at a key frame (only the shape's scaling changes) and one the
// actor turns round are seen where they are now.
TEST_F(Actor2DSweepTest, AStandingActorsBoxIsSeenAfterItGrowsOrTurns)
{
    MotionBoxes boxes{{{0, 0, 9, 9}}, {}, {{20, 0, 29, 9}}};
    boxes.keyFrames = 2;
    boxes.laterSecond = {{15, -5, 34, 14}};
    AddMotion(3, boxes);
    auto actor = NewActor(100, 100, 3);
    actor->callbackGroup = 4;
    actor->Warp(100, 100);
    const auto rightHit = [&](float y) {
        return world_->RayTest(nullptr, D3DXVECTOR3{100, y, 0}, D3DXVECTOR3{200, y, 0}, 4);
    };
    const auto leftHit = [&](float y) {
        return world_->RayTest(nullptr, D3DXVECTOR3{0, y, 0}, D3DXVECTOR3{100, y, 0}, 4);
    };
    ASSERT_TRUE(rightHit(105));
    EXPECT_FALSE(rightHit(112));

    actor->Update();  // second key frame: the box grows by 5 on every side
    actor->Move(camera_.get(), 0, 0);
    EXPECT_TRUE(rightHit(112));
    EXPECT_FALSE(leftHit(105));

    actor->direction = -1;
    actor->Move(camera_.get(), 0, 0);
    EXPECT_TRUE(leftHit(105));
    EXPECT_FALSE(rightHit(105));

    // A world step takes the bounds from what the box holds at that moment, here a place the
    // actor never put it; the next collision update puts them back.
    Orrery::ActorCollisionData& box = *actor->controller->secondEntries.front();
    const btTransform placed = box.object.getWorldTransform();
    box.object.setWorldTransform(btTransform(placed.getBasis(), placed.getOrigin() + btVector3(0, 100, 0)));
    world_->Update();
    box.object.setWorldTransform(placed);
    EXPECT_FALSE(leftHit(105));
    actor->Move(camera_.get(), 0, 0);
    EXPECT_TRUE(leftHit(105));
}

TEST_F(Actor2DSweepTest, WithoutWorldOrCameraAMaskedMoveSkipsSweepAndClamps)
{
    Box(30, 0, 40, 100, 0x0002);
    CameraLeft(1);
    auto actor = NewActor(10, 50, kMover);
    actor->collisionMask = -1;
    actor->Move(nullptr, -15, 0);
    EXPECT_EQ(actor->x, -5.0f);
    actor->world.reset();
    actor->Move(camera_.get(), 60, 0);
    EXPECT_EQ(actor->x, 55.0f);
    EXPECT_EQ(actor->hitRight, 0);
}

TEST_F(Actor2DSweepTest, ActorsDropRegistrationsOfAReleasedOrRebuiltWorld)
{
    AddMotion(3, {{{0, 0, 9, 9}}, {}, {{0, 0, 9, 9}}});
    auto actor = NewActor(40, 0, 3);
    EXPECT_EQ(actor->registeredCount, 1);
    world_->Init();  // a second Init releases the first world's objects
    actor->Warp(41, 0);
    EXPECT_EQ(actor->registeredCount, 1);
    EXPECT_EQ(world_->World()->getNumCollisionObjects(), 1);
    world_->Release();
    actor->Warp(42, 0);
    EXPECT_EQ(actor->registeredCount, 0);
    actor->Release();
}

// The broadphase's handle table has a fixed size: an actor whose boxes would not fit is refused
// whole with a script error, and registers once there is room again.
TEST_F(Actor2DSweepTest, BoxesPastTheWorldsHandleTableAreRefusedWithAScriptError)
{
    constexpr int kBoxesPerActor = 127;
    constexpr int kActorsThatFit = Orrery::World2D::kMaxObjects / kBoxesPerActor;
    static_assert(kActorsThatFit * kBoxesPerActor == Orrery::World2D::kMaxObjects);
    // A diagonal of boxes an actor, the actors in rows 200 apart: no box meets another, which
    // would make the broadphase pair every box with every other.
    MotionBoxes boxes{{{0, 0, 1, 1}}, {}, {}};
    for (int i = 0; i < kBoxesPerActor; ++i)
        boxes.second.push_back({i * 2, i * 2, i * 2, i * 2});
    AddMotion(3, boxes);
    std::vector<std::shared_ptr<Actor2D>> actors;
    for (int i = 0; i < kActorsThatFit; ++i) {
        const auto x = static_cast<float>(-1900 + i % 64 * 200);
        actors.push_back(NewActor(x, static_cast<float>(-1900 + i / 64 * 200), 3));
        ASSERT_EQ(actors.back()->registeredCount, kBoxesPerActor) << i;
    }
    ASSERT_EQ(world_->World()->getNumCollisionObjects(), Orrery::World2D::kMaxObjects);
    EXPECT_FALSE(world_->HasRoomFor(1));

    ::testing::internal::CaptureStderr();
    auto refused = NewActor(11000, 11000, 3);
    refused->callbackGroup = 1;
    refused->Warp(11000, 11000);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused->registeredCount, 0);
    EXPECT_EQ(world_->World()->getNumCollisionObjects(), Orrery::World2D::kMaxObjects);
    EXPECT_NE(errors.find("vireo: Actor2D collision update failed: a World2D holds at most 16383 collision boxes: "
                          "an actor's 127 are left out"),
              std::string::npos)
        << errors;
    // Its move still sweeps through the world that holds the others.
    refused->collisionMask = -1;
    refused->Move(camera_.get(), 0, 0);

    actors.back()->Release();
    EXPECT_TRUE(world_->HasRoomFor(kBoxesPerActor));
    refused->Warp(11000, 11000);
    EXPECT_EQ(refused->registeredCount, kBoxesPerActor);
    EXPECT_TRUE(world_->RayTest(nullptr, D3DXVECTOR3{10990, 11000.5f, 0}, D3DXVECTOR3{11010, 11000.5f, 0}, 1));
    Orrery::FlushScriptErrors();
}

TEST_F(Actor2DSweepTest, TheFifthSlideTargetIsTakenWithoutASweep)
{
    // Two 45-degree ramps, each followed by a ceiling, then a wall. The body flies right onto the
    // first ramp, slides up it to the first ceiling, along that to the second ramp, up it to the
    // second ceiling: four sweeps, four hits, and the fractions leave more than 0.01 of the move.
    // The slide along the second ceiling is not swept: the body ends inside the wall, and the
    // wall is not in the hit field.
    const float h = 1;
    const float diagonal = std::sqrt(0.5f);
    const btVector3 up45(diagonal, -diagonal, 0);
    const btVector3 firstHit(500, 500, 0);  // of the body's bottom right corner
    const float firstCeiling = firstHit.y() - 10 - 120 * diagonal;  // 120 up the first ramp
    const btVector3 secondHit(firstHit.x() + 120 * diagonal + 30, firstCeiling + 10, 0);  // 30 along
    const float secondCeiling = firstCeiling - 5 * diagonal;  // 5 up the second ramp
    Ramp(firstHit - up45 * 10, 45, 15, 0x1);
    DeepBox(400, firstCeiling - 10, firstHit.x() + 120 * diagonal + 2, firstCeiling, 0x2);
    Ramp(secondHit - up45 * 5, 45, 9, 0x4);
    DeepBox(secondHit.x() - 27, secondCeiling - 10, secondHit.x() + 50, secondCeiling, 0x8);
    const float wall = secondHit.x() + 5 * diagonal + 1.5f;
    DeepBox(wall, secondCeiling - 20, wall + 10, secondCeiling + 20, 0x10);
    // Raised by the step the body's bottom right corner is level with the first hit.
    auto actor = NewActor(firstHit.x() - 1000 - 10, firstHit.y() - 10 + h, kMover);
    actor->collisionMask = -1;
    actor->stepHeight = h;
    actor->Move(camera_.get(), 10000, 0);
    EXPECT_EQ(actor->hitRight, 0xF);
    // Swept, the last slide would stop short of the wall; unswept it ends 5 * diagonal further
    // right than the second ceiling's hit.
    EXPECT_NEAR(actor->right, secondHit.x() + 10 * diagonal, 0.1f);
    EXPECT_GT(actor->right, wall + 1);
    EXPECT_NEAR(actor->top, secondCeiling + h, 0.1f);
}

}  // namespace
}  // namespace EngineTests
