#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/script/bind/Sqrat.h"
#include "app/system/System.h"
#include "effect/manager/FX.h"
#include "effect/manager/FXEffect.h"
#include "engine/animation/AnimationControllerFX.h"
#include "tests/engine/EngineFixture.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/fxbfile/FxbRecipes.h"

namespace EngineTests {
namespace {

class FXScriptTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        fx_ = std::static_pointer_cast<Orrery::FX>(Orrery::FX::Create());
        ASSERT_TRUE(fx_->Initialize(Engine().Graphics(), true));
        Engine().System()->SetFX(fx_);
    }
    void TearDown() override
    {
        Run("c <- null; s <- null;");
        if (fx_) {
            Engine().System()->SetFX(nullptr);
            fx_->Finalize();
            fx_.reset();
        }
        EngineFixture::TearDown();
    }

    template <class Condition>
    static bool WaitFor(Condition condition)
    {
        for (int i = 0; i < 500; ++i) {
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    Fixture::ScratchFolder scratch_{std::string(VIREO_BINARY_DIR) + "/test-scratch/fx-script"};
    std::shared_ptr<Orrery::FX> fx_;
};

// A binary of end frame 30: its instance freezes at its 31st step, and the controller's next
// update calls the end-motion hook.
TEST_F(FXScriptTest, AControllerCallsTheEndMotionHookOnceTheEffectHasStepped31Frames)
{
    Fixture::Fxb::File file = Fixture::Fxb::OneQuad();
    file.endFrame = 30;
    // Bursts without end, so only the end frame finishes the effect.
    file.root.children.clear();
    file.root.Add(Fixture::Fxb::QuadEmitter(1.0f).EndlessBursts(true));
    const std::string path = scratch_.Write("spark.fxb", Fixture::Fxb::Write(file).bytes);
    ASSERT_FALSE(path.empty());
    // The actor's controller, handed to the script as "c".
    std::shared_ptr<Orrery::AnimationControllerFX> controller =
        Sqrat::SharedPoolAllocator<Orrery::AnimationControllerFX>::Make(Engine().Vm());
    Sqrat::PushVar(Engine().Vm(), controller);
    HSQOBJECT object;
    sq_getstackobj(Engine().Vm(), -1, &object);
    Sqrat::RootTable(Engine().Vm()).SetValue("c", Sqrat::Object(object, Engine().Vm()));
    sq_poptop(Engine().Vm());
    Run("s <- orrery.AnimationSetFX(); loaded <- s.Load(1, \"" + path +
        "\"); c.Init(s); played <- c.SetMotion(1, 0);");
    ASSERT_TRUE(Engine().Evaluate("loaded").Cast<bool>());
    ASSERT_TRUE(Engine().Evaluate("played").Cast<bool>());
    auto effect = std::static_pointer_cast<Orrery::FXEffect>(controller->Effect());
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(WaitFor([&] { return effect->Instance() != nullptr; }));

    int ends = 0;
    float stepsAtFirstEnd = -1.0f;
    controller->endMotionHook = [&] {
        if (ends++ == 0) {
            stepsAtFirstEnd = effect->CurrentFrame();
        }
    };
    // Each game tick: the script's update, the frame handed over before the draw, then the
    // loader thread steps the effect up to it.
    for (int tick = 1; tick <= 40; ++tick) {
        Run("c.Update();");
        controller->PrepareDraw();
        ASSERT_TRUE(WaitFor([&] { return effect->CurrentFrame() >= static_cast<float>(tick) || effect->IsFinished(); }))
            << "tick " << tick;
        if (tick <= 30) {
            EXPECT_FALSE(effect->IsFinished()) << "tick " << tick;
        }
    }
    EXPECT_EQ(stepsAtFirstEnd, 31.0f);
    EXPECT_GT(ends, 0);
}

// A script's load answers for the whole file: one whose group has every generator field 0
// beside a quad loads and plays; one whose group's room needs a division by a burst period of 0
// is refused, false, with the reason on standard error.
TEST_F(FXScriptTest, ALoadIsTrueExactlyWhenAnInstanceCanBeBuilt)
{
    Fixture::Fxb::File idle = Fixture::Fxb::GreenQuad();
    idle.root.Add(Fixture::Fxb::Node(Fixture::Fxb::kNull));
    Fixture::Fxb::File refused = Fixture::Fxb::GreenQuad();
    Fixture::Fxb::Node endless(Fixture::Fxb::kNull);
    endless.BurstCount(5).EndlessBursts(true).Life(30);
    refused.root.Add(std::move(endless));
    const std::string idlePath = scratch_.Write("idle.fxb", Fixture::Fxb::Write(idle).bytes);
    const std::string refusedPath = scratch_.Write("refused.fxb", Fixture::Fxb::Write(refused).bytes);
    ASSERT_FALSE(idlePath.empty());
    ASSERT_FALSE(refusedPath.empty());

    testing::internal::CaptureStderr();
    Run("s <- orrery.AnimationSetFX(); idle <- s.Load(1, \"" + idlePath + "\"); refused <- s.Load(2, \"" +
        refusedPath + "\");");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Engine().Evaluate("idle").Cast<bool>());
    EXPECT_FALSE(Engine().Evaluate("refused").Cast<bool>());
    EXPECT_NE(said.find("effects: " + refusedPath + " is refused: no instance can be built from it: "),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find(idlePath), std::string::npos) << said;
}

}  // namespace
}  // namespace EngineTests
