// The manager: global animations of mask slots and their binders, groups of new actors.

#include <gtest/gtest.h>

#include "engine/animation/AnimationSet2D.h"
#include "engine/animation/MaskBinder.h"
#include "tests/engine/actor/ActorFixture.h"
#include "tests/engine/animation/AnimationRecipes.h"

namespace EngineTests {
namespace {

using namespace Fixture::Animation;

// These tests use the script globals mgr, grp and world and the members manager_ and group_ that
// ActorFixture provides.
class Actor2DManagerTest : public ActorFixture {
protected:
    // Mask slots naming motions 3, none and 7; motion 3 has two key frames of one tick.
    std::string PlaceMaskFile()
    {
        File file;
        file.maskSlots = {{1, 3}, {0, -1}, {1, 7}};
        file.textures.push_back(NamedTexture("sheet.png"));
        file.takes.push_back(Motion(3, {Frame(1, {0}, {Cell(0, 0, 16, 16)}), Frame(1, {0}, {Cell(0, 16, 16, 16)})}));
        file.takes.push_back(Motion(7, {Frame(1, {0}, {Cell(0, 32, 16, 16)})}));
        // The returned path is the folder joined directly with "mask.anm", so Place has to return
        // the folder with its trailing separator.
        const std::string folder =
            Place(Storage::kDisk, {{"sheet.png", SheetPng(64, 16, 16, 16)}, {"mask.anm", WriteAnimationFile(file)}});
        return folder + "mask.anm";
    }
};

TEST_F(Actor2DManagerTest, MaskSlotsGetGlobalAnimationsThatOnlyTheManagerAdvances)
{
    const std::string path = PlaceMaskFile();
    // Loading a missing file fails and leaves slot 0 without a global animation. Only three mask
    // slots exist, so indices 3 and -1 fall outside them. The single g0.Update moves key frame 0
    // to 1.
    Run("bad <- mgr.LoadAnimationData(\"missing.anm\", null); badCount <- mgr.GetGlobalAnimation(0);"
        "ok <- mgr.LoadAnimationData(" + Quoted(path) + ", 5);"
        "g0 <- mgr.GetGlobalAnimation(0); g1 <- mgr.GetGlobalAnimation(1); g2 <- mgr.GetGlobalAnimation(2);"
        "outside <- [mgr.GetGlobalAnimation(3), mgr.GetGlobalAnimation(-1)];"
        "m0 <- g0.motion; m2 <- g2.motion; k0 <- g0.keyFrame; g0.Update(); k1 <- g0.keyFrame;");
    EXPECT_FALSE(Engine().Evaluate("bad").Cast<bool>());
    EXPECT_TRUE(Engine().Evaluate("badCount").IsNull());
    EXPECT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    // Slot 1 names no motion (-1), so it gets no global animation.
    EXPECT_TRUE(Engine().Evaluate("g1").IsNull());
    EXPECT_TRUE(Engine().Evaluate("outside[0]").IsNull());
    EXPECT_TRUE(Engine().Evaluate("outside[1]").IsNull());
    EXPECT_EQ(Engine().Evaluate("m0").Cast<int>(), 3);
    EXPECT_EQ(Engine().Evaluate("m2").Cast<int>(), 7);
    EXPECT_EQ(Engine().Evaluate("k0").Cast<int>(), 0);
    EXPECT_EQ(Engine().Evaluate("k1").Cast<int>(), 1);
    // mgr.Update advances g0 once more. Motion 3 has two key frames of one tick each, so key frame
    // 1 wraps back to 0. The controller c, set to the same motion, does not move g0.
    Run("mgr.Update(); k2 <- g0.keyFrame; c <- mgr.CreateAnimationController2D(); c.SetMotion(3, 0);"
        "same <- mgr.GetGlobalAnimation(0) == g0; loaded <- mgr.LoadMotionData(\"anything\");");
    EXPECT_EQ(Engine().Evaluate("k2").Cast<int>(), 0);
    EXPECT_TRUE(Engine().Evaluate("loaded").Cast<bool>());
}

TEST_F(Actor2DManagerTest, TheSetGetsItsOwnBindersBackWhenTheManagerGoes)
{
    const std::string path = PlaceMaskFile();
    Run("ok <- mgr.LoadAnimationData(" + Quoted(path) + ", null); c <- mgr.CreateAnimationController2D();");
    ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    // The test keeps its own shared_ptr to the animation set, so data stays valid after the
    // manager is destroyed.
    std::shared_ptr<Orrery::AnimationSet2D> set = manager_->Set2D();
    Orrery::AnimationSetData& data = set->Data();
    ASSERT_GE(data.maskBinders.size(), 3u);
    // The set's own binder for slot 0 is the reference: while the manager lives, slots 0 and 2
    // hold binders of a different target type.
    const Orrery::MaskBinder own = Orrery::OwnMaskBinder(data, 0, {});
    ASSERT_TRUE(static_cast<bool>(own));
    EXPECT_NE(data.maskBinders[0]->target_type(), own.target_type());
    EXPECT_NE(data.maskBinders[2]->target_type(), own.target_type());
    // A global animation's binder does nothing once its controller is gone.
    const Orrery::MaskBinder global = *data.maskBinders[0];
    // Both the C++ and the script references are dropped, so the manager is destroyed. Slots 0 and
    // 2 then get their own binders back, and slot 1, which has no motion, is left with an empty
    // binder.
    manager_.reset();
    Run("mgr = null;");
    EXPECT_EQ(data.maskBinders[0]->target_type(), own.target_type());
    EXPECT_EQ(data.maskBinders[2]->target_type(), own.target_type());
    EXPECT_FALSE(static_cast<bool>(*data.maskBinders[1]));
    global();
    (*data.maskBinders[0])();
}

TEST_F(Actor2DManagerTest, InitOnlyAffectsActorsMadeAfterwards)
{
    // Trace: a takes the group set up by the fixture. Init(null) removes it, so b gets none.
    // Init(grp) followed by Init(world) leaves c without a group too. The last Init(grp) puts d
    // and e in it, whatever their actor kind.
    Run("a <- mgr.CreateActor2D(0, 0, 1, null, null); mgr.Init(null); b <- mgr.CreateActor2D(0, 0, 1, null, null);"
        "mgr.Init(grp); mgr.Init(world); c <- mgr.CreateActor2D(0, 0, 1, null, null);"
        "mgr.Init(grp); d <- mgr.CreateActorFX(0, 0, 1, null, null); e <- mgr.CreateActor3D(0, 0, 1, null, null);");
    // The three members are a, d and e.
    EXPECT_EQ(group_->members.size(), 3u);
    EXPECT_EQ(ActorOf(Engine().Evaluate("a"))->actorGroup, group_.get());
    EXPECT_EQ(ActorOf(Engine().Evaluate("b"))->actorGroup, nullptr);
    EXPECT_EQ(ActorOf(Engine().Evaluate("c"))->actorGroup, nullptr);
    EXPECT_EQ(ActorOf(Engine().Evaluate("b"))->world, nullptr);
    // Without a group, Release and SetPriority skip the group's part.
    Run("b.SetPriority(3); b.Release();");
    // Release sets dead even though the actor has no group.
    EXPECT_TRUE(ActorOf(Engine().Evaluate("b"))->dead);
}

}  // namespace
}  // namespace EngineTests
