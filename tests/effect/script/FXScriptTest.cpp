#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/script/bind/Sqrat.h"
#include "app/system/System.h"
#include "effect/manager/FX.h"
#include "effect/manager/FXEffect.h"
#include "engine/animation/AnimationControllerFX.h"
#include "tests/engine/EngineFixture.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tests/platform/graphics/image/ImageFixtures.h"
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

// Effect files an instance needs no emitter of, written under one folder; the first is loaded.
struct PlaysNothing {
    const char* name;
    std::vector<std::pair<std::string, Fixture::Fxb::File>> (*files)();
    const char* reason;  // what standard error gives after the path
};

Fixture::Fxb::File Rooted(std::vector<Fixture::Fxb::Node> children, std::vector<std::u16string> effects = {})
{
    Fixture::Fxb::File file;
    file.root.name = u"root";
    for (Fixture::Fxb::Node& child : children) {
        file.root.Add(std::move(child));
    }
    file.effects = std::move(effects);
    return file;
}

const PlaysNothing kPlaysNothing[] = {
    {"root_of_modifiers",
     [] {
         return std::vector<std::pair<std::string, Fixture::Fxb::File>>{
             {"fxsln/modifiers.fxb",
              Rooted({Fixture::Fxb::Node(Fixture::Fxb::kGravity), Fixture::Fxb::Node(Fixture::Fxb::kDrag)})}};
     },
     "its root has no group, emitter or nested effect under it"},
    {"groups_without_emitter",
     [] {
         Fixture::Fxb::Node outer(Fixture::Fxb::kNull);
         outer.Add(Fixture::Fxb::Node(Fixture::Fxb::kNull)).Add(Fixture::Fxb::Node(Fixture::Fxb::kVortex));
         std::vector<Fixture::Fxb::Node> children;
         children.push_back(std::move(outer));
         children.push_back(Fixture::Fxb::Node(Fixture::Fxb::kNull));
         return std::vector<std::pair<std::string, Fixture::Fxb::File>>{{"fxsln/groups.fxb", Rooted(std::move(children))}};
     },
     "it holds no emitter"},
    // A names B, B names C, C holds a quad: a nested effect's own references are not grafted.
    {"emitters_two_references_down",
     [] {
         std::vector<Fixture::Fxb::Node> a;
         a.push_back(Fixture::Fxb::NestedEffect(u"b"));
         std::vector<Fixture::Fxb::Node> b;
         b.push_back(Fixture::Fxb::NestedEffect(u"c"));
         return std::vector<std::pair<std::string, Fixture::Fxb::File>>{{"fxsln/a.fxb", Rooted(std::move(a), {u"b"})},
                                                                        {"fxsln/b.fxb", Rooted(std::move(b), {u"c"})},
                                                                        {"fxsln/c.fxb", Fixture::Fxb::GreenQuad()}};
     },
     "it holds no emitter"},
};

// The render function that runs the slot the controller draws through.
constexpr const char* kRenderSlot = "function Render() { SetAlphaBlend(true); SetZTest(false); main.Execute(); }";

class EffectThatPlaysNothing : public FXScriptTest, public testing::WithParamInterface<PlaysNothing> {
protected:
    // A unit of 40 pixels with the origin in the middle of the frame.
    void PlaceView()
    {
        const float w = EngineHarness::kWidth, h = EngineHarness::kHeight;
        const float view[16] = {40, 0, 0, 0, 0, 40, 0, 0, 0, 0, 1, 0, w / 2, h / 2, 0, 1};
        const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 0.001f, 0, -1, 1, 0.5f, 1};
        fx_->SetViewMatrix(view);
        fx_->SetProjectionMatrix(projection);
    }

    // Writes the files and a white texture beside them; the first file's path.
    std::string WriteFiles(const std::vector<std::pair<std::string, Fixture::Fxb::File>>& files)
    {
        const std::string folder = GetParam().name;
        std::filesystem::create_directories(scratch_.Path(folder + "/texture"));
        std::filesystem::create_directories(scratch_.Path(folder + "/fxsln"));
        ImageFixtures::PngSpec white;
        white.width = 2;
        white.height = 2;
        white.colorType = 6;
        white.rows.assign(2, std::vector<std::uint8_t>(8, 0xFF));
        EXPECT_FALSE(scratch_.Write(folder + "/texture/white.png", ImageFixtures::WritePng(white)).empty());
        std::string first;
        for (const auto& [relative, file] : files) {
            const std::string path = scratch_.Write(folder + "/" + relative, Fixture::Fxb::Write(file).bytes);
            EXPECT_FALSE(path.empty()) << relative;
            if (first.empty()) {
                first = path;
            }
        }
        return first;
    }

    // Plays motion 1 of s on a controller drawn through the slot "main"; ticks and frames as the
    // game does. The end-motion hook counts in ends_; the last frame is read back.
    std::shared_ptr<Orrery::FXEffect> PlayAndDraw(int ticks)
    {
        controller_ = Sqrat::SharedPoolAllocator<Orrery::AnimationControllerFX>::Make(Engine().Vm());
        Sqrat::PushVar(Engine().Vm(), controller_);
        Sqrat::RootTable(Engine().Vm()).SetValue("c", Sqrat::Object::FromStack(Engine().Vm(), -1));
        sq_poptop(Engine().Vm());
        controller_->endMotionHook = [this] { ++ends_; };
        const std::string render = scratch_.Write("render.nut", std::vector<std::uint8_t>(kRenderSlot, kRenderSlot + std::char_traits<char>::length(kRenderSlot)));
        Run("main <- orrery.renderer.CreateCommandSlot(\"main\");"
            "orrery.renderer.CompileFile(\"" + render + "\"); orrery.renderer.SetRenderFunction(\"Render\");"
            "c.Init(s); played <- c.SetMotion(1, 0); c.ConnectRenderSlot(main, 0);");
        auto effect = std::static_pointer_cast<Orrery::FXEffect>(controller_->Effect());
        // Two loader passes begun after the request: the instance was asked for.
        const std::uint64_t asked = fx_->LoaderCycles() + 2;
        EXPECT_TRUE(WaitFor([&] { return fx_->LoaderCycles() >= asked; }));
        PlaceView();
        for (int tick = 1; tick <= ticks; ++tick) {
            Run("c.Update();");
            Engine().Tick();
            Engine().Frame();
            // The loader thread steps an instance up to the frame just asked for.
            if (effect && effect->Instance()) {
                EXPECT_TRUE(WaitFor([&] { return effect->CurrentFrame() >= static_cast<float>(tick); }));
            }
        }
        Engine().Frame();
        return effect;
    }

    std::shared_ptr<Orrery::AnimationControllerFX> controller_;
    int ends_ = 0;
};

// Such a file loads through every script call that loads one, a motion of it plays, and the
// effect, having no instance, draws nothing and never reports finished. Standard error says why.
TEST_P(EffectThatPlaysNothing, LoadsPlaysDrawsNothingAndNeverFinishes)
{
    const std::string path = WriteFiles(GetParam().files());
    testing::internal::CaptureStderr();
    Run("s <- orrery.AnimationSetFX(); loaded <- s.Load(1, \"" + path + "\");"
        "other <- orrery.AnimationSetFX(); background <- null;"
        "other.LoadBackground(2, \"" + path + "\", function(ok) { ::background = ok; });"
        "mgr <- orrery.Actor2DManager(); viaManager <- mgr.LoadFXBinary(3, \"" + path + "\");");
    for (int tick = 0; tick < 500 && Engine().Evaluate("background").GetType() == OT_NULL; ++tick) {
        Engine().Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Engine().Evaluate("loaded").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("background").GetType(), OT_BOOL);
    EXPECT_TRUE(Engine().Evaluate("background").Cast<bool>());
    EXPECT_TRUE(Engine().Evaluate("viaManager").Cast<bool>());
    EXPECT_NE(said.find("effects: " + path + " loads but plays nothing: no instance can be built from it: " +
                        GetParam().reason + "\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("is refused"), std::string::npos) << said;

    const std::shared_ptr<Orrery::FXEffect> effect = PlayAndDraw(120);
    EXPECT_TRUE(Engine().Evaluate("played").Cast<bool>());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->Instance(), nullptr);
    EXPECT_FALSE(effect->IsFinished());
    EXPECT_EQ(ends_, 0);
    const Host::RgbaImage image = ReadBack();
    int drawn = 0;
    for (UINT y = 0; y < image.height; ++y) {
        for (UINT x = 0; x < image.width; ++x) {
            drawn += image.At(x, y) != 0xFF000000u;
        }
    }
    EXPECT_EQ(drawn, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, EffectThatPlaysNothing, testing::ValuesIn(kPlaysNothing),
                         [](const testing::TestParamInfo<PlaysNothing>& info) { return std::string(info.param.name); });

// The pixel check above sees an effect that plays: the green quad the chain's last file holds,
// loaded on its own, covers the middle of the frame.
class EffectThatPlays : public EffectThatPlaysNothing {};

TEST_P(EffectThatPlays, DrawsThroughTheSameSlot)
{
    const auto files = GetParam().files();
    const std::string path = WriteFiles(files);
    const std::string quad = path.substr(0, path.rfind('/') + 1) + "c.fxb";
    Run("s <- orrery.AnimationSetFX(); loaded <- s.Load(1, \"" + quad + "\");");
    ASSERT_TRUE(Engine().Evaluate("loaded").Cast<bool>());
    const std::shared_ptr<Orrery::FXEffect> effect = PlayAndDraw(3);
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(effect->Instance(), nullptr);
    const Host::RgbaImage image = ReadBack();
    int green = 0;
    for (UINT y = 0; y < image.height; ++y) {
        for (UINT x = 0; x < image.width; ++x) {
            green += image.At(x, y) == 0xFF00FF00u;
        }
    }
    EXPECT_GT(green, 0);
    EXPECT_EQ(image.At(EngineHarness::kWidth / 2, EngineHarness::kHeight / 2), 0xFF00FF00u);
}

INSTANTIATE_TEST_SUITE_P(Chain, EffectThatPlays, testing::Values(kPlaysNothing[2]),
                         [](const testing::TestParamInfo<PlaysNothing>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace EngineTests
