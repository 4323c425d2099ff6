// The demo scene script (data/script/scene.nut of the built archive) in the engine harness, with
// a fake keyboard: walking right ends at the wall, and a replay of a run ends where the run did.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "core/files/PackageFileSystem.h"
#include "app/system/System.h"
#include "platform/sound/ISound.h"
#include "tests/engine/EngineFixture.h"
#include "tests/effect/support/RecordingFX.h"
#include "tests/game/scene/SceneLayout.h"
#include "tests/platform/input/FakeInput.h"
#include "tools/gxpk/lib/ArchiveKeyFile.h"
#include "tests/support/CaseName.h"

namespace GameTests {
namespace {

constexpr int kRecordKey = 0x13;  // R
constexpr int kPlayKey = 0x19;    // P

// The process's open files and its resident memory in bytes.
std::size_t OpenFiles()
{
    const std::filesystem::directory_iterator files("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(files), end(files)));
}

long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousFolder_ = std::filesystem::current_path();
        scratch_ = std::filesystem::temp_directory_path() / ("vireo-scene-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(scratch_);
        std::filesystem::current_path(scratch_);

        std::string error;
        auto key = GX4::Tools::LoadArchiveKeyFile(VIREO_ARCHIVE_KEY_FILE, error);
        ASSERT_TRUE(key) << error;
        ASSERT_TRUE(packages_.Open(BuiltArchive().string(), &key->publicKey)) << BuiltArchive();
        GX4::SetPackageFileSystem(&packages_);

        engine_ = std::make_unique<EngineTests::EngineHarness>();
        input_ = std::make_shared<TestInput::FakeInput>();
        engine_->System()->SetInput(input_);
        Run("orrery.CompileFile(\"data/script/scene.nut\", null);\n"
            "StartScene();\n"
            "orrery.SetGlobalUpdateFunction(UpdateScene);");
    }

    void TearDown() override
    {
        if (engine_)
            Run("StopScene();");
        engine_.reset();
        GX4::SetPackageFileSystem(nullptr);
        packages_.Close();
        std::filesystem::current_path(previousFolder_);
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    void Run(const std::string& source) { ASSERT_EQ(engine_->Run(source), "") << source; }
    float Float(const std::string& expression) { return engine_->Evaluate(expression).Cast<float>(); }
    int Integer(const std::string& expression) { return engine_->Evaluate(expression).Cast<int>(); }

    // Holds key down for one tick.
    void Press(int key)
    {
        input_->keys[static_cast<std::size_t>(key)] = true;
        engine_->Tick();
        input_->keys[static_cast<std::size_t>(key)] = false;
    }

    // A sound device on the dummy driver, so that the scene's music streams from the archive.
    bool StartSound()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::shared_ptr<GX4::ISound> sound = GX4::CreateSound();
        if (!sound->Initialize(nullptr))
            return false;
        engine_->System()->SetSound(sound);
        return true;
    }

    std::unique_ptr<EngineTests::EngineHarness> engine_;
    std::shared_ptr<TestInput::FakeInput> input_;

private:
    std::filesystem::path previousFolder_;
    std::filesystem::path scratch_;
    GX4::PackageFileSystem packages_;
};

TEST_F(SceneTest, TheHeroStandsOnTheFloorWhereTheSceneStartsIt)
{
    engine_->Tick(30);
    EXPECT_FLOAT_EQ(Float("::scene.hero.x"), kHeroStartX);
    EXPECT_NEAR(Float("::scene.hero.bottom"), kFloorY, 0.5f);
    EXPECT_NE(Integer("::scene.hero.hitBottom"), 0);
    EXPECT_EQ(Integer("::scene.hero.motion"), 0);  // standing
}

TEST_F(SceneTest, HoldingRightWalksOverTheStepIntoTheWall)
{
    input_->keys[TestInput::kRightKey] = true;
    float highest = kFloorY;
    for (int tick = 0; tick < 300; ++tick) {
        engine_->Tick();
        highest = std::min(highest, Float("::scene.hero.bottom"));
        if (tick == 100) {
            EXPECT_EQ(Integer("::scene.hero.motion"), 1);  // walking
        }
    }
    // The step (6 pixels) was climbed on the way.
    EXPECT_NEAR(highest, kFloorY - 6.0f, 0.5f);
    EXPECT_NEAR(Float("::scene.hero.right"), Float("::scene.wall.left"), 0.5f);
    EXPECT_NE(Integer("::scene.hero.hitRight") & 1, 0);
    EXPECT_NEAR(Float("::scene.hero.bottom"), kFloorY, 0.5f);
    EXPECT_EQ(Float("::scene.hero.direction"), 1.0f);
}

// Into the wall, then back left until a tick between 221 and 245 of the program's run (the
// scene starts on tick 21): whatever tick the walk stops on, the hero ends standing on the floor.
class WalkBackFromTheWall : public SceneTest, public ::testing::WithParamInterface<int> {};

TEST_P(WalkBackFromTheWall, EndsOnTheFloor)
{
    constexpr int kFirstSceneTick = 21;
    const int lastLeftTick = GetParam();
    for (int tick = kFirstSceneTick; tick <= 330; ++tick) {
        input_->keys[TestInput::kRightKey] = tick <= 200;
        input_->keys[TestInput::kLeftKey] = tick > 200 && tick <= lastLeftTick;
        engine_->Tick();
    }
    EXPECT_EQ(Float("::scene.hero.bottom"), kFloorY) << "x " << Float("::scene.hero.x");
    EXPECT_NE(Integer("::scene.hero.hitBottom"), 0);
}

INSTANTIATE_TEST_SUITE_P(LastLeftTicks, WalkBackFromTheWall, ::testing::Range(221, 246),
                         [](const ::testing::TestParamInfo<int>& info) { return ::Testing::CaseName("tick", info.param); });

TEST_F(SceneTest, TheScreensLeftSideHoldsTheHero)
{
    input_->keys[TestInput::kLeftKey] = true;
    engine_->Tick(120);
    EXPECT_NEAR(Float("::scene.hero.left"), 0.0f, 0.5f);
    EXPECT_NE(Integer("::scene.hero.hitLeft") & 2, 0);
    EXPECT_EQ(Float("::scene.hero.direction"), -1.0f);
}

TEST_F(SceneTest, AReplayOfTheWalkToTheWallEndsWhereTheWalkEnded)
{
    input_->keys[TestInput::kRightKey] = true;
    Press(kRecordKey);
    engine_->Tick(299);
    const float end = Float("::scene.hero.x");
    input_->keys[TestInput::kRightKey] = false;
    Press(kRecordKey);  // saves replay.rep
    ASSERT_TRUE(std::filesystem::exists("replay.rep"));
    input_->keys[TestInput::kLeftKey] = true;
    engine_->Tick(60);  // live input walks back; the replay must undo that
    input_->keys[TestInput::kLeftKey] = false;
    ASSERT_LT(Float("::scene.hero.x"), end - 100.0f);

    Press(kPlayKey);
    EXPECT_TRUE(engine_->Evaluate("::scene.playing").Cast<bool>());
    EXPECT_FLOAT_EQ(Float("::scene.hero.x"), kHeroStartX + 4.0f);  // warped to the start, then one tick
    engine_->Tick(299);
    EXPECT_FLOAT_EQ(Float("::scene.hero.x"), end);
    engine_->Tick();
    EXPECT_FALSE(engine_->Evaluate("::scene.playing").Cast<bool>());
}

TEST_F(SceneTest, AReplayWithAJumpRetracesXAndY)
{
    // Walk right, jump onto the step's edge and come down again, recorded.
    Press(kRecordKey);
    input_->keys[TestInput::kRightKey] = true;
    engine_->Tick(40);
    Press(TestInput::kZKey);
    engine_->Tick(30);
    input_->keys[TestInput::kRightKey] = false;
    engine_->Tick(10);
    const float endX = Float("::scene.hero.x");
    const float endY = Float("::scene.hero.y");
    Press(kRecordKey);

    input_->keys[TestInput::kLeftKey] = true;
    engine_->Tick(20);
    input_->keys[TestInput::kLeftKey] = false;
    Press(kPlayKey);
    engine_->Tick(80);
    EXPECT_FLOAT_EQ(Float("::scene.hero.x"), endX);
    EXPECT_FLOAT_EQ(Float("::scene.hero.y"), endY);
}

TEST_F(SceneTest, PlayWithoutASavedReplayDoesNothing)
{
    engine_->Tick(5);
    const float x = Float("::scene.hero.x");
    Press(kPlayKey);
    EXPECT_FALSE(engine_->Evaluate("::scene.playing").Cast<bool>());
    EXPECT_FLOAT_EQ(Float("::scene.hero.x"), x);
}

// With an effect manager that records: a jump starts the burst where the hero's feet were, the
// landing after it the puff where they are then, and each effect's actor goes once its effect
// has finished (and no sooner).
TEST_F(SceneTest, AJumpAndItsLandingPlayTheirEffectsWhoseActorsGoWhenTheyEnd)
{
    using Orrery::Testing::RecordingEffect;
    auto fx = std::make_shared<Orrery::Testing::RecordingFX>();
    const auto jump = fx->Offer("data/effect/fxsln/jump.fxb");
    const auto landing = fx->Offer("data/effect/fxsln/land.fxb");
    engine_->System()->SetFX(fx);
    Run("StartScene();");
    engine_->Tick(10);
    ASSERT_TRUE(fx->effects.empty());
    const float feetX = Float("::scene.hero.x");
    Press(TestInput::kZKey);
    ASSERT_EQ(fx->effects.size(), 1u);
    auto& burst = static_cast<RecordingEffect&>(*fx->effects[0]);
    EXPECT_EQ(burst.binary, jump);
    EXPECT_NEAR(burst.world.m[3][0], feetX, 0.01f);
    EXPECT_NEAR(burst.world.m[3][1], kFloorY, 0.01f);
    EXPECT_EQ(Integer("::scene.effects.len()"), 1);

    for (int tick = 0; tick < 120 && fx->effects.size() < 2; ++tick)
        engine_->Tick();
    ASSERT_EQ(fx->effects.size(), 2u);
    auto& puff = static_cast<RecordingEffect&>(*fx->effects[1]);
    EXPECT_EQ(puff.binary, landing);
    EXPECT_NEAR(puff.world.m[3][1], kFloorY, 0.01f);
    EXPECT_EQ(Integer("::scene.effects.len()"), 2);
    engine_->Tick(30);
    EXPECT_EQ(Integer("::scene.effects.len()"), 2);  // not finished yet

    burst.finished = true;
    engine_->Tick();
    EXPECT_EQ(Integer("::scene.effects.len()"), 1);
    puff.finished = true;
    engine_->Tick(2);
    EXPECT_EQ(Integer("::scene.effects.len()"), 0);
    EXPECT_EQ(fx->effects.size(), 2u);  // nothing new started
}

// A jump, then the scene left 15 ticks later while its effect plays, and started again, 60
// times: each scene goes when it is left, with its music stream and the stream's handle on the
// archive, so open files and resident memory stay flat.
TEST_F(SceneTest, ScenesLeftWhileAnEffectPlaysGoWithTheirMusicAndFiles)
{
    ASSERT_TRUE(StartSound());
    auto fx = std::make_shared<Orrery::Testing::RecordingFX>();
    fx->Offer("data/effect/fxsln/jump.fxb");
    fx->Offer("data/effect/fxsln/land.fxb");
    engine_->System()->SetFX(fx);
    constexpr int kSwitches = 60;
    constexpr int kWarmUp = 5;
    int scenesKept = 0;
    std::size_t files = 0;
    long resident = 0;
    for (int round = 0; round < kSwitches; ++round) {
        if (round == kWarmUp) {
            files = OpenFiles();
            resident = ResidentBytes();
        }
        Run("StartScene();");
        engine_->Tick(10);
        Press(TestInput::kZKey);
        engine_->Tick(15);
        ASSERT_EQ(Integer("::scene.effects.len()"), 1) << "round " << round;
        Run("left <- ::scene.weakref(); StopScene(); collectgarbage();");
        // A weak reference read from a slot gives the scene, or null once it is gone.
        scenesKept += engine_->Evaluate("left != null").Cast<bool>() ? 1 : 0;
    }
    EXPECT_EQ(scenesKept, 0);
    EXPECT_EQ(OpenFiles(), files);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A kept scene holds a few megabytes; the allocator may keep some pages of freed ones. (A
    // sanitizer holds freed memory in its quarantine, so there only the scenes and files count.)
    const long grown = ResidentBytes() - resident;
    EXPECT_LT(grown, 16l << 20) << "resident memory grew by " << (grown >> 10) << " KiB over "
                                << kSwitches - kWarmUp << " switches";
#else
    (void)resident;
#endif
}

}  // namespace
}  // namespace GameTests
