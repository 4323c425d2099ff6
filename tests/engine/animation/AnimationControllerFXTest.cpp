// The effect set and controller against a recording effect manager: which binary a motion
// plays, the frame counter and colour an effect is handed, drawing and the end-motion hook.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/script/bind/Sqrat.h"
#include "app/system/System.h"
#include "engine/animation/AnimationControllerFX.h"
#include "engine/actor/Actor2D.h"
#include "engine/animation/AnimationSetFX.h"
#include "tests/effect/support/RecordingFX.h"
#include "tests/engine/animation/AnimationFixture.h"

namespace EngineTests {
namespace {

using Orrery::AnimationControllerFX;
using Orrery::AnimationSetFX;
using Orrery::Testing::RecordingEffect;
using Orrery::Testing::RecordingFX;

// Fixture for every test here: a recording effect manager installed on the engine's system, one
// effect set, and one controller already initialised with that set, so tests only offer paths,
// load and select.
class AnimationControllerFXTest : public AnimationFixture {
protected:
    // The recording manager is installed before the set and controller exist, so every later Load
    // and SetMotion in a test goes through it.
    void SetUp() override
    {
        AnimationFixture::SetUp();
        fx_ = std::make_shared<RecordingFX>();
        Engine().System()->SetFX(fx_);
        set_ = Sqrat::SharedPoolAllocator<AnimationSetFX>::Make(Engine().Vm());
        controller_ = Sqrat::SharedPoolAllocator<AnimationControllerFX>::Make(Engine().Vm());
        // The controller resolves motions through this set, so a motion only plays once the set
        // holds a binary for it.
        controller_->Init(set_);
    }
    // Releases in reverse order of creation: controller, set, then manager, all before the fixture
    // tears the engine down.
    void TearDown() override
    {
        controller_.reset();
        set_.reset();
        fx_.reset();
        AnimationFixture::TearDown();
    }

    // Casts the controller's current effect to the recording type; it dereferences Effect()
    // unchecked, so call it only after a SetMotion that returned true.
    RecordingEffect& Playing() { return static_cast<RecordingEffect&>(*controller_->Effect()); }

    std::shared_ptr<RecordingFX> fx_;
    std::shared_ptr<AnimationSetFX> set_;
    std::shared_ptr<AnimationControllerFX> controller_;
};

// Loading motion 3 again swaps the binary for later selections only. The playing effect stays; a
// new controller gets the second binary; TakeCount counts the two successful loads.
TEST_F(AnimationControllerFXTest, ALaterLoadOfAMotionServesLaterSelectionsOnly)
{
    // Offer makes a path loadable by the recording manager and returns the binary it will hand
    // out, compared against the effect's binary below.
    auto first = fx_->Offer("a.fxb");
    auto second = fx_->Offer("b.fxb");
    EXPECT_FALSE(controller_->SetMotion(3, 0));  // nothing loaded
    ASSERT_TRUE(set_->Load(3, "a.fxb"));
    ASSERT_TRUE(controller_->SetMotion(3, 0));
    EXPECT_EQ(Playing().binary, first);
    // Kept to show that neither a later load nor a failed selection replaces the effect already
    // playing.
    const std::shared_ptr<Orrery::IFXEffect> playing = controller_->Effect();

    ASSERT_TRUE(set_->Load(3, "b.fxb"));
    EXPECT_EQ(controller_->Effect(), playing);  // the playing effect stays
    // A second controller on the same set makes a fresh selection, so it sees what the set holds
    // now.
    auto other = Sqrat::SharedPoolAllocator<AnimationControllerFX>::Make(Engine().Vm());
    other->Init(set_);
    ASSERT_TRUE(other->SetMotion(3, 0));
    EXPECT_EQ(std::static_pointer_cast<RecordingEffect>(other->Effect())->binary, second);
    EXPECT_EQ(set_->TakeCount(), 2u);

    // A path the manager cannot load changes nothing.
    EXPECT_FALSE(set_->Load(3, "missing.fxb"));
    // The failed load leaves the count at 2 and motion 3 still mapped to the second binary.
    EXPECT_EQ(set_->TakeCount(), 2u);
    EXPECT_EQ(set_->FindBinary(3), second);
    EXPECT_EQ(controller_->motion, 3);
    // Motion 8 was never loaded: the selection fails and motion 3 and its effect stay as they
    // were.
    EXPECT_FALSE(controller_->SetMotion(8, 0));
    EXPECT_EQ(controller_->motion, 3);
    EXPECT_EQ(controller_->Effect(), playing);
}

// While the manager holds loads, motion 4 cannot be selected and its callback has not run. After
// release, both callbacks replace their string globals with bools: true for the offered path,
// false for the missing one.
TEST_F(AnimationControllerFXTest, ABackgroundLoadServesItsMotionOnceItReported)
{
    fx_->Offer("late.fxb");
    // Pushes the set, takes its object handle, stores it in the root table as "set" and pops it
    // again so the VM stack stays balanced.
    Sqrat::PushVar(Engine().Vm(), set_);
    HSQOBJECT object;
    sq_getstackobj(Engine().Vm(), -1, &object);
    Sqrat::RootTable(Engine().Vm()).SetValue("set", Sqrat::Object(object, Engine().Vm()));
    sq_poptop(Engine().Vm());
    // Background loads started from now on wait until ReleaseLoads.
    fx_->HoldLoads();
    Run("result <- \"none\"; bad <- \"none\";"
        "set.LoadBackground(4, \"late.fxb\", function(r) { ::result = r; });"
        "set.LoadBackground(5, \"missing.fxb\", function(r) { ::bad = r; });");
    EXPECT_FALSE(controller_->SetMotion(4, 0));
    EXPECT_EQ(Engine().Evaluate("result").GetType(), OT_STRING);
    fx_->ReleaseLoads();
    // Polls at most 500 times, 10 ms apart, and stops once neither global is still a string.
    for (int i = 0; i < 500 && (Engine().Evaluate("result").GetType() == OT_STRING ||
                                Engine().Evaluate("bad").GetType() == OT_STRING);
         ++i) {
        // Each round ticks the engine so finished loads get to report to their script callbacks.
        Engine().Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(Engine().Evaluate("result").GetType(), OT_BOOL);
    EXPECT_TRUE(Engine().Evaluate("result").Cast<bool>());
    EXPECT_FALSE(Engine().Evaluate("bad").Cast<bool>());
    EXPECT_TRUE(controller_->SetMotion(4, 0));
    // Motion 5's load failed, so it is never served.
    EXPECT_FALSE(controller_->SetMotion(5, 0));
}

// The effect gets start + updates × speed / 100 at PrepareDraw: 150 updates at 100 give 150, 3 at
// 50 give 1.5, 4 at −100 from 10 give 6. GetFrame reads that count in hundreds: 150 gives 1, 30
// gives 0.
TEST_F(AnimationControllerFXTest, TheCounterCountsEffectFramesAndReachesTheEffectBeforeEachDraw)
{
    fx_->Offer("a.fxb");
    ASSERT_TRUE(set_->Load(1, "a.fxb"));
    // asked is the frame the effect is handed at PrepareDraw; frame is what GetFrame returns
    // afterwards.
    struct Case {
        const char* what;
        std::int32_t start;
        std::int32_t speed;
        int updates;
        float asked;
        std::int32_t frame;
    };
    const Case cases[] = {
        {"150 updates at 100", 0, 100, 150, 150.0f, 1},
        {"start 30", 30, 100, 0, 30.0f, 0},
        {"speed 50", 0, 50, 3, 1.5f, 0},
        {"speed 0 holds", 7, 0, 10, 7.0f, 0},
        {"negative speed counts down", 10, -100, 4, 6.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each SetMotion makes a new effect (see the end of this test), so every case starts from
        // a recording effect that has been handed nothing.
        ASSERT_TRUE(controller_->SetMotion(1, c.start));
        controller_->SetSpeed(c.speed);
        for (int i = 0; i < c.updates; ++i)
            controller_->Update();
        // The recording effect holds −1 until something hands it a frame, so this shows that
        // Update alone passes nothing on.
        EXPECT_EQ(Playing().frame, -1.0f);  // nothing handed over before the draw
        controller_->PrepareDraw();
        EXPECT_NEAR(Playing().frame, c.asked, 1e-3f);
        EXPECT_EQ(controller_->GetFrame(), c.frame);
    }
    // SetFrame counts in hundreds of effect frames: 2 reaches the effect as 200 and 0 as 0.
    controller_->SetFrame(2);
    controller_->PrepareDraw();
    EXPECT_EQ(Playing().frame, 200.0f);
    controller_->SetFrame(0);
    controller_->PrepareDraw();
    EXPECT_EQ(Playing().frame, 0.0f);
    // Selecting again starts a new effect over.
    const std::shared_ptr<Orrery::IFXEffect> before = controller_->Effect();
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    EXPECT_NE(controller_->Effect(), before);
}

// A world transform set before any effect exists is not kept: the new effect starts at x 0 and
// only gets 6 in y after a second SetWorldTransform.
TEST_F(AnimationControllerFXTest, ColourWorldAndDrawReachTheEffect)
{
    fx_->Offer("a.fxb");
    ASSERT_TRUE(set_->Load(1, "a.fxb"));
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 5, 6, 7);
    controller_->SetWorldTransform(&world);  // no effect yet: nothing to hold it
    // With no effect, Draw must simply do nothing.
    controller_->Draw();
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    EXPECT_EQ(Playing().world.m[3][0], 0.0f);
    controller_->SetWorldTransform(&world);
    EXPECT_EQ(Playing().world.m[3][1], 6.0f);

    // SetColor takes alpha first. The effect receives red, green, blue, alpha: (0.5, 1, 0, 0)
    // becomes {1, 0, 0, 0.5}.
    controller_->SetColor(0.5f, 1.0f, 0.0f, 0.0f);
    controller_->PrepareDraw();
    EXPECT_EQ(Playing().color, (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.5f}));
    controller_->Draw();
    // DrawAt and DrawTransformed each count as one draw, 3 in all, and leave the effect's world at
    // the earlier x of 5 rather than moving it by 10 or 30.
    controller_->DrawAt(10.0f, 0.0f);
    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 30, 0, 0);
    controller_->DrawTransformed(&moved);
    EXPECT_EQ(Playing().draws, 3);
    EXPECT_EQ(Playing().world.m[3][0], 5.0f);  // DrawAt and DrawTransformed draw as Draw
}

// Once the effect reports finished, every Update calls the end-motion hook again and Draw skips
// the effect. A new selection brings an unfinished effect and the calls stop.
TEST_F(AnimationControllerFXTest, AFinishedEffectIsNotDrawnAndCallsTheHookEveryUpdate)
{
    fx_->Offer("a.fxb");
    ASSERT_TRUE(set_->Load(1, "a.fxb"));
    int ends = 0;
    controller_->endMotionHook = [&ends] { ++ends; };
    // Before any selection there is no effect to finish, so the hook stays silent.
    controller_->Update();  // no effect: only the counter moves
    EXPECT_EQ(ends, 0);
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    controller_->Update();
    EXPECT_EQ(ends, 0);
    Playing().finished = true;
    for (int i = 1; i <= 3; ++i) {
        controller_->Update();
        EXPECT_EQ(ends, i);
    }
    controller_->Draw();
    EXPECT_EQ(Playing().draws, 0);
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    controller_->Update();
    EXPECT_EQ(ends, 3);
}

TEST_F(AnimationControllerFXTest, ScriptsDriveTheEffectClasses)
{
    // The script passes the number 7 as the path; offering "7" shows the binding turns it into
    // that string.
    fx_->Offer("7");
    Run("s <- orrery.AnimationSetFX(); ok <- s.Load(2, 7); c <- orrery.AnimationControllerFX(); c.Init(s);"
        "played <- c.SetMotion(2, 0); c.frame = 3; f <- c.frame; c.speed = 50; c.filter = 1; c.red = 0.25;"
        "take <- c.SetTake(9); key <- c.SetKeyFrame(9); c.keyFrame = 4; m <- orrery.Matrix(); c.SetWorldTransform(m);"
        "c.Update();");
    EXPECT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    EXPECT_TRUE(Engine().Evaluate("played").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("f").Cast<int>(), 3);
    EXPECT_EQ(Engine().Evaluate("c.speed").Cast<int>(), 50);
    EXPECT_EQ(Engine().Evaluate("c.filter").Cast<int>(), 1);
    EXPECT_EQ(Engine().Evaluate("c.red").Cast<float>(), 0.25f);
    EXPECT_TRUE(Engine().Evaluate("take").Cast<bool>());
    EXPECT_TRUE(Engine().Evaluate("key").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("c.keyFrame").Cast<int>(), 4);
    // The effect controller exposes no frame_total, so reading it raises an error naming the
    // member, unlike the 2D controller.
    EXPECT_NE(Engine().Run("c.frame_total;").find("frame_total"), std::string::npos);
    // Init with a number instead of a set must raise a script error, i.e. a non-empty message.
    EXPECT_NE(Engine().Run("c.Init(5);"), "");
    // A newly made controller starts with filter 2 and speed 100.
    EXPECT_EQ(Engine().Run("c2 <- orrery.AnimationControllerFX(); if (c2.filter != 2 || c2.speed != 100) throw \"x\";"), "");
}

// Eight background loads complete while the game thread keeps loading into and selecting from the
// same set. Afterwards all eight motions must be selectable.
TEST_F(AnimationControllerFXTest, BackgroundLoadsRaceScriptsUsingTheSet)
{
    for (int i = 0; i < 8; ++i)
        fx_->Offer("m" + std::to_string(i) + ".fxb");
    Sqrat::PushVar(Engine().Vm(), set_);
    HSQOBJECT object;
    sq_getstackobj(Engine().Vm(), -1, &object);
    Sqrat::RootTable(Engine().Vm()).SetValue("set", Sqrat::Object(object, Engine().Vm()));
    sq_poptop(Engine().Vm());
    Run("done <- 0; for (local i = 0; i < 8; ++i) set.LoadBackground(i, \"m\" + i + \".fxb\", function(r) { ::done++; });");
    // The game thread keeps loading into and reading the same set meanwhile.
    for (int round = 0; round < 1000 && Engine().Evaluate("done").Cast<int>() < 8; ++round) {
        // Ids 100 to 106 never collide with the background ids 0 to 7, so these loads cannot
        // overwrite a background result.
        ASSERT_TRUE(set_->Load(100 + round % 7, "m0.fxb"));
        // The result is ignored: the motion may not have arrived yet.
        controller_->SetMotion(round % 8, 0);
        Engine().Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(Engine().Evaluate("done").Cast<int>(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(controller_->SetMotion(i, 0)) << i;
}

}  // namespace
}  // namespace EngineTests

namespace EngineTests {
namespace {

// An FX actor from the manager selects motion 3 and sets its end-motion function in its creation
// function. The function is not called while the effect plays, then once per update after it
// finishes.
TEST_F(AnimationControllerFXTest, AnEffectActorOfTheManagerCallsItsEndMotionFunctionWhenTheEffectFinishes)
{
    fx_->Offer("boom.fxb");
    Run("mgr <- orrery.Actor2DManager(); ok <- mgr.LoadFXBinary(3, \"boom.fxb\"); missing <- mgr.LoadFXBinary(4, \"none.fxb\");"
        "ends <- 0; a <- mgr.CreateActorFX(0, 0, 1, function(_) {"
        "  ::played <- SetMotion(3, 0); SetEndMotionCallbackFunction(function() { ::ends++; }); }, null);"
        "a.Update();");
    EXPECT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    EXPECT_FALSE(Engine().Evaluate("missing").Cast<bool>());
    EXPECT_TRUE(Engine().Evaluate("played").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("ends").Cast<int>(), 0);
    // Pushes the actor, takes its Actor2D instance and casts its controller to the effect
    // controller, then pops the actor off the stack.
    Sqrat::Object actor = Engine().Evaluate("a");
    actor.Push(Engine().Vm());
    auto* controller = dynamic_cast<AnimationControllerFX*>(
        Sqrat::GetInstance<Orrery::Actor2D>(Engine().Vm(), -1)->controller.get());
    sq_poptop(Engine().Vm());
    ASSERT_NE(controller, nullptr);
    // Marking the recording effect finished stands in for the effect running out.
    static_cast<RecordingEffect&>(*controller->Effect()).finished = true;
    Run("a.Update(); a.Update();");
    EXPECT_EQ(Engine().Evaluate("ends").Cast<int>(), 2);
}

}  // namespace
}  // namespace EngineTests
