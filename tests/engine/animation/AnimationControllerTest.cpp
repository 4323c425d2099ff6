/*
 * Tests AnimationController2D on takes built by hand into its set's data. Covered: key-frame
 * timing at several speeds, wrapping and chained takes with their end hooks, SetFrame, selections
 * out of range, takes with no length, a set that grows or is dropped, effect layers, and the
 * Bullet collision entries built from key-frame boxes. Also a render slot connection and the
 * script bindings. AddMotion gives every duration 100 time units and links the takes of a motion,
 * so each expected key frame below can be traced from the durations.
 */
#include <gtest/gtest.h>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>

#include <cmath>

#include "core/script/bind/Sqrat.h"
#include "app/system/System.h"
#include "engine/animation/ActorCollisionData.h"
#include "engine/animation/AnimationController2D.h"
#include "engine/animation/AnimationSet2D.h"
#include "engine/animation/LayerControllers.h"
#include "engine/render/CommandSlot.h"
#include "tests/effect/support/RecordingFX.h"
#include "tests/engine/animation/AnimationFixture.h"

namespace EngineTests {
namespace {

using Orrery::Actor2DTakeData;
using Orrery::AnimationController2D;
using Orrery::Testing::RecordingBinary;
using Orrery::Testing::RecordingEffect;
using Orrery::Testing::RecordingFX;

// Fixture: a fresh set from NewSet and a controller not yet initialised, so each test can fill the
// set before calling Init.
class AnimationControllerTest : public AnimationFixture {
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        set_ = NewSet();
        controller_ = Sqrat::SharedPoolAllocator<AnimationController2D>::Make(Engine().Vm());
    }
    void TearDown() override
    {
        controller_.reset();
        set_.reset();
        AnimationFixture::TearDown();
    }

    // A motion of one take per duration list, chained; key frames without layers.
    Actor2DTakeData* AddMotion(std::int32_t id, const std::vector<std::vector<std::int16_t>>& takes, bool loop)
    {
        // Takes are appended straight into the set's data; the controller only sees them through
        // Init and SetMotion.
        Orrery::AnimationSetData& data = set_->Data();
        Actor2DTakeData* first = nullptr;
        Actor2DTakeData* last = nullptr;
        for (const auto& durations : takes) {
            Actor2DTakeData& take = data.AppendTake();
            take.loop = loop;
            for (std::int16_t d : durations) {
                auto& k = take.keyFrames.emplace_back();
                // Each duration adds 100 units. End times are running totals: {2, 3} gives key
                // frames ending at 200 and 500 and a frameTotal of 500.
                take.frameTotal += d * 100;
                k.endTime = take.frameTotal;
            }
            // Links each take to the one before it, which is how the controller moves from one
            // take to the next.
            if (last) {
                last->next = &take;
                take.previous = last;
            } else {
                first = &take;
            }
            last = &take;
        }
        // The motion id maps to the first take only. Storing an id again replaces what Init and
        // SetMotion find, and the first take is returned so tests can add boxes or layers.
        data.StoreTake(id, first);
        return first;
    }

    std::shared_ptr<Orrery::AnimationSet2D> set_;
    std::shared_ptr<AnimationController2D> controller_;
};

// With {2, 3} at 100: update 2 reaches 200 and moves to key frame 1, update 5 reaches 500 and
// wraps to key frame 0, and update 7 reaches 200 again. Each entry into a key frame, wrap
// included, fires the collision hook once. At 1000 with {2, 3, 4}: 1000 mod 900 = 100 is key frame
// 0 but still counts one entry.
TEST_F(AnimationControllerTest, KeyFramesFollowDurationsAtEverySpeed)
{
    struct Case {
        const char* what;
        std::vector<std::int16_t> durations;
        std::int32_t speed;
        std::vector<std::int32_t> keyFrameAfterUpdate;  // after updates 1, 2, ...
        std::vector<int> appliesAfterUpdate;
    };
    const Case cases[] = {
        {"2, 3 at 100", {2, 3}, 100, {0, 1, 1, 1, 0, 0, 1}, {0, 1, 1, 1, 2, 2, 3}},
        {"2, 3 at 50", {2, 3}, 50, {0, 0, 0, 1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 1, 1, 1, 1, 1, 1, 2}},
        {"2, 3, 4 at 1000", {2, 3, 4}, 1000, {0, 1}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A set of its own for each case: the controller still points into the last one.
        set_ = NewSet();
        AddMotion(1, {c.durations}, true);
        controller_->Init(set_);
        ASSERT_TRUE(controller_->SetMotion(1, 0));
        int applies = 0;
        // Counts each time a key frame's collision data is applied, which is how key-frame entries
        // are observed here.
        controller_->collisionChangedHook = [&applies] { ++applies; };
        controller_->SetSpeed(c.speed);
        for (std::size_t u = 0; u < c.keyFrameAfterUpdate.size(); ++u) {
            controller_->Update();
            EXPECT_EQ(controller_->keyFrame, c.keyFrameAfterUpdate[u]) << "update " << u + 1;
            EXPECT_EQ(applies, c.appliesAfterUpdate[u]) << "update " << u + 1;
        }
        // Cleared before the next case, because the lambda refers to this iteration's counter.
        controller_->collisionChangedHook = nullptr;
    }
}

// At speed 520 on a 500-long take, the first update reaches 520. TakeTime wraps to 20 in key frame
// 0 while GetFrame reads 520 as 5. The second update reaches 1040, read as 10.
TEST_F(AnimationControllerTest, ALoopingTakeWrapsAndFrameKeepsGrowing)
{
    AddMotion(1, {{2, 3}}, true);
    controller_->Init(set_);
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    controller_->SetSpeed(520);
    controller_->Update();
    EXPECT_EQ(controller_->keyFrame, 0);
    EXPECT_EQ(controller_->TakeTime(), 20);
    EXPECT_EQ(controller_->GetFrame(), 5);
    controller_->Update();
    EXPECT_EQ(controller_->GetFrame(), 10);
    EXPECT_EQ(controller_->GetFrameTotal(), 500);
}

// Take 1 lasts 100 and take 2 lasts 200, without looping. Update 1 ends take 1; updates 2 and 3
// reach 200 and end the last take. It stays at its end, so each further update fires both hooks
// again: 4 take ends and 3 motion ends.
TEST_F(AnimationControllerTest, TheEndOfALastTakeFiresBothHooksEveryUpdate)
{
    AddMotion(1, {{1}, {2}}, false);
    AddMotion(2, {{5}}, true);
    controller_->Init(set_);
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    int takeEnds = 0;
    int motionEnds = 0;
    controller_->endTakeHook = [&] { ++takeEnds; };
    controller_->endMotionHook = [&] { ++motionEnds; };
    controller_->Update();  // the first take ends, the second begins
    EXPECT_EQ(takeEnds, 1);
    EXPECT_EQ(motionEnds, 0);
    EXPECT_EQ(controller_->keyTake, 1);
    controller_->Update();
    controller_->Update();  // the last take ends
    EXPECT_EQ(takeEnds, 2);
    EXPECT_EQ(motionEnds, 1);
    controller_->Update();
    controller_->Update();
    EXPECT_EQ(takeEnds, 4);
    EXPECT_EQ(motionEnds, 3);

    // An end-take hook selecting another motion keeps the end-motion hook from running.
    controller_->endTakeHook = [&] {
        ++takeEnds;
        controller_->SetMotion(2, 0);
    };
    controller_->Update();
    EXPECT_EQ(takeEnds, 5);
    EXPECT_EQ(motionEnds, 3);
    EXPECT_EQ(controller_->motion, 2);
}

// End times are 200, 500 and 900. Frame 6 is 600, in key frame 2. Frame 1 is 100, in key frame 0.
// Frame 12 is 1200, which wraps to 300 and falls in key frame 1.
TEST_F(AnimationControllerTest, SetFrameStepsBackAndForward)
{
    AddMotion(1, {{2, 3, 4}}, true);
    controller_->Init(set_);
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    controller_->SetFrame(6);
    EXPECT_EQ(controller_->keyFrame, 2);
    EXPECT_EQ(controller_->TakeTime(), 600);
    controller_->SetFrame(1);
    EXPECT_EQ(controller_->keyFrame, 0);
    EXPECT_EQ(controller_->GetFrame(), 1);
    controller_->SetFrame(12);  // 1200 modulo 900
    EXPECT_EQ(controller_->TakeTime(), 300);
    EXPECT_EQ(controller_->keyFrame, 1);
}

// Before Init, selection fails and every getter reads 0. After Init, motion 7 does not exist and
// motion 1 has only takes 0 and 1. Take 1 has a single key frame, so SetKeyFrame(1) fails and
// keyTake stays 1.
TEST_F(AnimationControllerTest, SelectionsOutsideTheDataChangeNothing)
{
    EXPECT_FALSE(controller_->SetMotion(1, 0));  // before Init
    EXPECT_EQ(controller_->GetFrameTotal(), 0);
    EXPECT_EQ(controller_->GetKeyFrameValue(0), 0);
    EXPECT_EQ(controller_->GetPointX(2), 0);
    controller_->Update();
    AddMotion(1, {{2, 3}, {4}}, true);
    controller_->Init(set_);
    EXPECT_FALSE(controller_->SetMotion(7, 0));
    EXPECT_FALSE(controller_->SetMotion(1, 2));
    EXPECT_EQ(controller_->Take(), nullptr);
    ASSERT_TRUE(controller_->SetMotion(1, 1));
    EXPECT_EQ(controller_->keyTake, 1);
    EXPECT_FALSE(controller_->SetTake(2));
    EXPECT_FALSE(controller_->SetTake(-1));
    EXPECT_EQ(controller_->keyTake, 1);
    EXPECT_FALSE(controller_->SetKeyFrame(1));
    EXPECT_FALSE(controller_->SetKeyFrame(-1));
    EXPECT_EQ(controller_->GetKeyFrameValue(24), 0);
    EXPECT_EQ(controller_->GetTakeValue(2), 0);
}

// These durations give take lengths of 0, 0, −300, 0 and −100, both looping and not. Updates and
// SetFrame in either direction must return, and the key frame must stay inside the take.
TEST_F(AnimationControllerTest, TakesWithoutLengthNeverDivideNorSpin)
{
    for (const auto& durations : std::vector<std::vector<std::int16_t>>{{0}, {0, 0}, {-3}, {5, -5}, {-2, 1}}) {
        for (bool loop : {true, false}) {
            set_ = NewSet();
            AddMotion(1, {durations}, loop);
            controller_->Init(set_);
            ASSERT_TRUE(controller_->SetMotion(1, 0));
            for (int i = 0; i < 20; ++i)
                controller_->Update();
            controller_->SetFrame(7);
            controller_->SetFrame(-7);
            EXPECT_GE(controller_->keyFrame, 0);
            EXPECT_LT(static_cast<std::size_t>(controller_->keyFrame), durations.size());
        }
    }
}

// What a game can do to a set a controller plays: give it more takes (a motion stored again
// included) and drop its own reference to it. The controller's take, key frames and boxes stay
// where they were; the memory checkers of the sanitizer builds watch every read.
TEST_F(AnimationControllerTest, ASetThatGrowsOrIsDroppedKeepsWhatItsControllerPlays)
{
    Actor2DTakeData* played = AddMotion(1, {{1, 2}}, true);
    played->keyFrames[0].secondBoxes = {Orrery::MakeKeyFrameBox(0, 0, 9, 9)};
    played->keyFrames[1].secondBoxes = {Orrery::MakeKeyFrameBox(0, 0, 9, 9)};
    controller_->Init(set_);
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    // The first round stores motion 1 again and the rest add motions up to 64. The controller
    // keeps the take it plays, and reading its key frame boxes still finds one second box.
    for (std::int32_t id = 1; id <= 64; ++id) {
        Actor2DTakeData* added = AddMotion(id, {{1, 1, 1}}, true);
        added->keyFrames[1].secondBoxes = {Orrery::MakeKeyFrameBox(0, 0, 9, 9)};
        controller_->Update();
        ASSERT_EQ(controller_->Take(), played);
        EXPECT_EQ(controller_->secondCount, 1);
    }
    // Init finds the motion stored last; the old take stays in the set.
    controller_->Init(set_);
    EXPECT_NE(controller_->Take(), played);
    EXPECT_EQ(controller_->Take(), set_->FindTake(1));
    // The test drops its own reference; the set stays alive as long as the controller holds it,
    // and expires only when the controller goes.
    const std::weak_ptr<Orrery::AnimationSet2D> watched = set_;
    set_.reset();
    EXPECT_FALSE(watched.expired());
    for (int i = 0; i < 8; ++i)
        controller_->Update();
    EXPECT_GE(controller_->keyFrame, 0);
    controller_.reset();
    EXPECT_TRUE(watched.expired());
}

// One layer on both key frames of the first take and on the second take. SetMotion makes one
// effect and key frame 1 reuses it. The effect's world combines the layer's x of 5 with the
// world's y of 7, and the colour arrives as red, green, blue, alpha.
TEST_F(AnimationControllerTest, AnEffectLayerKeepsItsInstanceThroughItsTake)
{
    auto fx = std::make_shared<RecordingFX>();
    Engine().System()->SetFX(fx);
    Actor2DTakeData* take = AddMotion(1, {{1, 1}, {1}}, false);
    Orrery::FXLayerData* layer = Orrery::FXLayerData::Make();
    set_->Data().AddLayer(layer);
    layer->binary = std::make_shared<RecordingBinary>();
    D3DXMatrixTranslation(&layer->transform, 5.0f, 0.0f, 0.0f);
    take->keyFrames[0].layers = {layer};
    take->keyFrames[1].layers = {layer};
    take->next->keyFrames[0].layers = {layer};
    controller_->Init(set_);
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    ASSERT_EQ(fx->effects.size(), 1u);
    controller_->Update();
    EXPECT_EQ(controller_->keyFrame, 1);
    EXPECT_EQ(fx->effects.size(), 1u);

    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 0.0f, 7.0f, 0.0f);
    controller_->SetWorldTransform(&world);
    controller_->SetColor(0.5f, 0.25f, 1.0f, 0.75f);
    controller_->PrepareDraw();
    const RecordingEffect& effect = *fx->effects[0];
    EXPECT_FLOAT_EQ(effect.world.m[3][0], 5.0f);
    EXPECT_FLOAT_EQ(effect.world.m[3][1], 7.0f);
    EXPECT_EQ(effect.color, (std::array<float, 4>{0.25f, 1.0f, 0.75f, 0.5f}));
    EXPECT_FLOAT_EQ(effect.frame, 1.0f);

    controller_->Update();  // the next take starts its effects anew
    EXPECT_EQ(controller_->keyTake, 1);
    EXPECT_EQ(fx->effects.size(), 2u);
}

// Owns the four Bullet objects a collision world needs. They are declared so that the
// configuration, dispatcher and broadphase are built before the world that uses them, and
// destroyed after it.
class CollisionWorld {
public:
    CollisionWorld() : dispatcher_(&configuration_), world_(&dispatcher_, &broadphase_, &configuration_) {}
    btCollisionWorld& World() { return world_; }

private:
    btDefaultCollisionConfiguration configuration_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btCollisionWorld world_;
};

// Scaling a box to zero on one axis or both, then back to (2, 3), must give the same bounds as
// before the zero.
TEST_F(AnimationControllerTest, ABoxScaledToNothingTakesItsSizeAgain)
{
    Actor2DTakeData* take = AddMotion(1, {{1, 1}}, true);
    take->keyFrames[0].secondBoxes = {Orrery::MakeKeyFrameBox(10, 0, 13, 3)};
    controller_->Init(set_);
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    ASSERT_EQ(controller_->secondCount, 1);
    // World-space bounds of the first entry in the second list, from its shape and its object's
    // transform.
    const auto bounds = [&] {
        const Orrery::ActorCollisionData& entry = *controller_->secondEntries[0];
        btVector3 minimum;
        btVector3 maximum;
        entry.shape->getAabb(entry.object.getWorldTransform(), minimum, maximum);
        return std::pair{minimum, maximum};
    };
    controller_->SetCollisionScaling(2.0f, 3.0f, 1.0f);
    const auto scaled = bounds();
    // Through nothing and back, on either axis or both: the same bounds, not not-a-number.
    const float nothing[3][2] = {{0.0f, 3.0f}, {2.0f, 0.0f}, {0.0f, 0.0f}};
    for (const auto& [x, y] : nothing) {
        controller_->SetCollisionScaling(x, y, 1.0f);
        controller_->SetCollisionScaling(2.0f, 3.0f, 1.0f);
        EXPECT_EQ(bounds(), scaled) << x << ", " << y;
    }
}

// Boxes are inclusive, and an entry's origin is the box centre plus the position. Body (0, 0, 9,
// 19) is 10×20, centred at (5, 10), giving (105, 60). Second box (10, 0, 13, 3) is 4×4, centred at
// (12, 2).
TEST_F(AnimationControllerTest, CollisionEntriesFollowTheControllerTransforms)
{
    Actor2DTakeData* take = AddMotion(1, {{1, 1}}, true);
    take->keyFrames[0].bodyBox = {Orrery::MakeKeyFrameBox(0, 0, 9, 19)};
    take->keyFrames[0].secondBoxes = {Orrery::MakeKeyFrameBox(10, 0, 13, 3), Orrery::MakeKeyFrameBox(0, 10, 1, 11)};
    take->keyFrames[0].firstBoxes = {Orrery::MakeKeyFrameBox(-4, -4, 3, 3)};
    controller_->Init(set_);
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    ASSERT_EQ(controller_->secondCount, 2);
    ASSERT_EQ(controller_->bodyCount, 1);

    // C x L: position (100, 50), then a quarter turn of the box lists about z.
    const float position[4] = {100, 50, 0, 0};
    // A 3×4 identity: rows of rotation with a zero fourth column.
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    controller_->SetCollisionTransform(position, identity);
    controller_->UpdateCollisionTransforms();
    const btVector3 body = controller_->bodyEntries[0]->object.getWorldTransform().getOrigin();
    EXPECT_FLOAT_EQ(body.x(), 105.0f);
    EXPECT_FLOAT_EQ(body.y(), 60.0f);
    // Rotation moves the entries at once, without another UpdateCollisionTransforms.
    controller_->SetCollisionRotation(0.0f, 0.0f, static_cast<float>(M_PI / 2));
    const btVector3 turned = controller_->secondEntries[0]->object.getWorldTransform().getOrigin();
    EXPECT_NEAR(turned.x(), 100.0f - 2.0f, 1e-4);  // local (12, 2) turned to (-2, 12)
    EXPECT_NEAR(turned.y(), 50.0f + 12.0f, 1e-4);
    // The rows of Rz(pi/2): (0, -1, 0), (1, 0, 0), (0, 0, 1).
    const btMatrix3x3& rows = controller_->RotatedTransform().getBasis();
    EXPECT_NEAR(rows[0][1], -1.0f, 1e-6);
    EXPECT_NEAR(rows[1][0], 1.0f, 1e-6);
    // The body keeps its own transform.
    EXPECT_FLOAT_EQ(controller_->bodyEntries[0]->object.getWorldTransform().getOrigin().x(), 105.0f);

    // Scaling reaches the box lists only.
    controller_->SetCollisionScaling(2.0f, 3.0f, 1.0f);
    // Local scaling is the half size times the factor. The 4×4 box gives 2×2 = 4 in x and 2×3 = 6
    // in y. The first list's 8-wide box gives 4×2 = 8, and the body keeps its unscaled 5.
    EXPECT_FLOAT_EQ(controller_->secondEntries[0]->shape->getLocalScaling().x(), 4.0f);
    EXPECT_FLOAT_EQ(controller_->secondEntries[0]->shape->getLocalScaling().y(), 6.0f);
    EXPECT_FLOAT_EQ(controller_->firstEntries[0]->shape->getLocalScaling().x(), 8.0f);
    EXPECT_FLOAT_EQ(controller_->bodyEntries[0]->shape->getLocalScaling().x(), 5.0f);
    EXPECT_EQ(controller_->secondEntries[1]->object.getUserPointer(), controller_->secondEntries[1].get());
    EXPECT_EQ(controller_->secondEntries[1]->index, 1);
    EXPECT_EQ(controller_->secondEntries[1]->kind, 1);

    // Only the second list enters a world; a key frame without boxes adds nothing and keeps
    // its entries for reuse.
    CollisionWorld world;
    // Both entries of the second list go into the world; the body and first lists do not.
    controller_->AddCollisionToWorld(&world.World(), 1, 0xFFFF);
    EXPECT_EQ(world.World().getNumCollisionObjects(), 2);
    EXPECT_EQ(controller_->secondEntries[0]->object.getBroadphaseHandle()->m_collisionFilterMask, -1);
    controller_->RemoveCollisionFromWorld(&world.World());
    EXPECT_EQ(world.World().getNumCollisionObjects(), 0);
    // Key frame 1 has no boxes: the count drops to 0 but both entries stay allocated, and adding
    // to the world then adds nothing.
    controller_->Update();
    EXPECT_EQ(controller_->secondCount, 0);
    EXPECT_EQ(controller_->secondEntries.size(), 2u);
    controller_->AddCollisionToWorld(&world.World(), 1, 1);
    EXPECT_EQ(world.World().getNumCollisionObjects(), 0);
    controller_->ClearCollision();
    EXPECT_TRUE(controller_->secondEntries.empty());
}

TEST_F(AnimationControllerTest, KeyFramesWithUnchangedBoxesStillFollowEveryMove)
{
    // The same body box in every key frame; the second box leaves in key frame 1 and comes back
    // unchanged in key frame 2; key frame 3 moves the body box.
    Actor2DTakeData* take = AddMotion(1, {{1, 1, 1, 1}}, true);
    for (auto& k : take->keyFrames)
        k.bodyBox = {Orrery::MakeKeyFrameBox(0, 0, 9, 19)};
    take->keyFrames[0].secondBoxes = {Orrery::MakeKeyFrameBox(10, 0, 13, 3)};
    take->keyFrames[2].secondBoxes = take->keyFrames[0].secondBoxes;
    take->keyFrames[3].bodyBox = {Orrery::MakeKeyFrameBox(0, 0, 19, 19)};
    controller_->Init(set_);
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    auto origin = [](const std::shared_ptr<Orrery::ActorCollisionData>& entry) {
        return entry->object.getWorldTransform().getOrigin();
    };
    // Updates at most 8 times, enough to reach any key frame of this 4-long loop, and fails the
    // test if the key frame never comes.
    auto advanceTo = [&](std::int32_t keyFrame) {
        for (int i = 0; i < 8 && controller_->keyFrame != keyFrame; ++i)
            controller_->Update();
        ASSERT_EQ(controller_->keyFrame, keyFrame);
    };

    // Moved without an update of the entries: the next key frame places them.
    const float first[4] = {100, 50, 0, 0};
    // The move is only recorded, not applied; entering key frame 1 places the body at 105, 60.
    controller_->SetCollisionTransform(first, identity);
    advanceTo(1);
    EXPECT_FLOAT_EQ(origin(controller_->bodyEntries[0]).x(), 105.0f);
    EXPECT_FLOAT_EQ(origin(controller_->bodyEntries[0]).y(), 60.0f);
    ASSERT_EQ(controller_->secondCount, 0);

    // Moved and updated while the second box was out of use: it comes back at the new place.
    const float second[4] = {200, 0, 0, 0};
    controller_->SetCollisionTransform(second, identity);
    controller_->UpdateCollisionTransforms();
    advanceTo(2);
    ASSERT_EQ(controller_->secondCount, 1);
    // The second box returns at the position updated while it was unused: 200 + 12 and 0 + 2.
    EXPECT_FLOAT_EQ(origin(controller_->secondEntries[0]).x(), 212.0f);
    EXPECT_FLOAT_EQ(origin(controller_->secondEntries[0]).y(), 2.0f);
    EXPECT_FLOAT_EQ(origin(controller_->bodyEntries[0]).x(), 205.0f);

    // A changed box without a move.
    advanceTo(3);
    // The 20-wide body box is centred at 10, giving 210, with a half width of 10.
    EXPECT_FLOAT_EQ(origin(controller_->bodyEntries[0]).x(), 210.0f);
    EXPECT_FLOAT_EQ(controller_->bodyEntries[0]->shape->getLocalScaling().x(), 10.0f);
    advanceTo(0);
    EXPECT_FLOAT_EQ(origin(controller_->bodyEntries[0]).x(), 205.0f);
    EXPECT_FLOAT_EQ(controller_->bodyEntries[0]->shape->getLocalScaling().x(), 5.0f);

    // The scaling changes the body box only at the next key frame, even one with the same boxes.
    controller_->SetCollisionScaling(2, 2, 1);
    EXPECT_FLOAT_EQ(controller_->bodyEntries[0]->shape->getLocalScaling().x(), 5.0f);
    ASSERT_TRUE(controller_->SetKeyFrame(2));
    EXPECT_FLOAT_EQ(controller_->bodyEntries[0]->shape->getLocalScaling().x(), 10.0f);
    EXPECT_FLOAT_EQ(origin(controller_->bodyEntries[0]).x(), 210.0f);

    // Cleared entries are built again by the same key frame.
    controller_->ClearCollision();
    // The scaling survives ClearCollision, so the rebuilt entry again shows 10 and 210.
    ASSERT_TRUE(controller_->SetKeyFrame(2));
    ASSERT_EQ(controller_->bodyCount, 1);
    EXPECT_FLOAT_EQ(controller_->bodyEntries[0]->shape->getLocalScaling().x(), 10.0f);
    EXPECT_FLOAT_EQ(origin(controller_->bodyEntries[0]).x(), 210.0f);
}

// Connecting a second time still leaves one connection. Releasing the controller removes it, so
// Execute afterwards runs nothing.
TEST_F(AnimationControllerTest, OneRenderConnectionThatDiesWithTheController)
{
    auto slot = std::make_shared<Orrery::Renderer::CommandSlot>();
    controller_->ConnectRenderSlot(slot, 0);
    controller_->ConnectRenderSlot(slot, 3);
    EXPECT_EQ(slot->ConnectionCount(), 1u);
    controller_.reset();
    EXPECT_EQ(slot->ConnectionCount(), 0u);
    slot->Execute();
}

// Before Init, SetMotion fails. After Init, two updates at 100 reach 200, key frame 1, of the
// 500-long take. keyFrame written from script reads back as written.
TEST_F(AnimationControllerTest, ScriptsDriveTheController)
{
    AddMotion(3, {{2, 3}}, true);
    Sqrat::Object setValue;
    Engine().Run("");
    // Pushes the set, stores its handle in the root table as "set" and pops it, leaving the stack
    // as it was.
    Sqrat::PushVar(Engine().Vm(), set_);
    HSQOBJECT object;
    sq_getstackobj(Engine().Vm(), -1, &object);
    Sqrat::RootTable(Engine().Vm()).SetValue("set", Sqrat::Object(object, Engine().Vm()));
    sq_poptop(Engine().Vm());
    Run("c <- orrery.AnimationController2D(); before <- c.SetMotion(3, 0); c.Init(set); ok <- c.SetMotion(3, 0);"
        "c.Update(); c.Update(); total <- c.frame_total; kf <- c.keyFrame; c.speed = 50; c.red = 0.5;"
        "c.keyFrame = 9; m <- orrery.Matrix(); c.SetWorldTransform(m);");
    EXPECT_FALSE(Engine().Evaluate("before").Cast<bool>());
    EXPECT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("total").Cast<int>(), 500);
    EXPECT_EQ(Engine().Evaluate("kf").Cast<int>(), 1);
    EXPECT_EQ(Engine().Evaluate("c.speed").Cast<int>(), 50);
    EXPECT_FLOAT_EQ(Engine().Evaluate("c.red").Cast<float>(), 0.5f);
    EXPECT_EQ(Engine().Evaluate("c.keyFrame").Cast<int>(), 9);
    // A missing argument and a non-Matrix argument must each raise a script error naming the
    // problem.
    EXPECT_NE(Engine().Run("c.SetMotion(3);").find("wrong number of parameters"), std::string::npos);
    EXPECT_NE(Engine().Run("c.SetWorldTransform(3);").find("Matrix"), std::string::npos);
}

}  // namespace
}  // namespace EngineTests
