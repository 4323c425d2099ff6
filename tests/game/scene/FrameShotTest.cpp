// Frames of the demo's scene as the program draws them: vireo-shot runs the program's own
// start-up in a folder holding the built archive, Enter leaves the title for the scene, and the
// last frame is checked by pixels. The frames stay in build/tests/scene-shots/ for a person to
// look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/scene/SceneLayout.h"
#include "tests/support/ShotRun.h"

namespace GameTests {
namespace {

namespace fs = std::filesystem;

// DirectInput key codes, and the tick the title is left on.
constexpr int kEnterKey = 28;
constexpr int kRightArrow = 205;
constexpr int kZKey = 44;
constexpr int kSceneTick = 20;

class FrameShotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::path(VIREO_BINARY_DIR) / "tests" / "scene-shots" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(BuiltArchive(), folder_ / "vireo.pak");
    }

    // Leaves the title on kSceneTick, adds the arguments and runs the given number of ticks.
    ShotResult Shoot(int ticks, std::vector<std::string> arguments = {})
    {
        arguments.insert(arguments.begin(), {"--ticks", std::to_string(ticks), "--press",
                                             std::to_string(kSceneTick) + ":" + std::to_string(kEnterKey)});
        ShotResult shot = RunShot(folder_, arguments, "frame.png");
        EXPECT_EQ(shot.exitCode, 0) << shot.errors;
        EXPECT_TRUE(shot.hasFrame) << shot.errors;
        return shot;
    }

    fs::path folder_;
};

// The share of the rectangle's pixels that are not the sky's colour.
double ShareNotSky(const ShotFrame& frame, const Rect& rect)
{
    const int differing = frame.CountDiffering(rect.left, rect.top, rect.right, rect.bottom, SkyColor());
    return static_cast<double>(differing) / ((rect.right - rect.left) * (rect.bottom - rect.top));
}

TEST_F(FrameShotTest, TheSixtiethFrameShowsTheHeroAndTheWallOnTheSky)
{
    const ShotResult shot = Shoot(60);
    ASSERT_TRUE(shot.hasFrame);
    ASSERT_EQ(shot.frame.width, 1280);
    ASSERT_EQ(shot.frame.height, 720);
    EXPECT_GT(ShareNotSky(shot.frame, kHeroStart), 0.8);
    EXPECT_GT(ShareNotSky(shot.frame, kWall), 0.95);
    EXPECT_EQ(ShareNotSky(shot.frame, kEmptySky), 0.0);
    // Nothing stands yet where the hero is going.
    EXPECT_EQ(ShareNotSky(shot.frame, kHeroAtWall), 0.0);
}

TEST_F(FrameShotTest, HoldingRightForThreeHundredTicksBringsTheHeroToTheWall)
{
    std::vector<std::string> arguments;
    for (int tick = kSceneTick + 1; tick <= kSceneTick + 300; ++tick)
        arguments.insert(arguments.end(), {"--press", std::to_string(tick) + ":" + std::to_string(kRightArrow)});
    const ShotResult shot = Shoot(kSceneTick + 320, arguments);
    ASSERT_TRUE(shot.hasFrame);
    ASSERT_EQ(shot.frame.width, 1280);
    ASSERT_EQ(shot.frame.height, 720);
    EXPECT_GT(ShareNotSky(shot.frame, kHeroAtWall), 0.8);
    EXPECT_EQ(ShareNotSky(shot.frame, kHeroStart), 0.0);
    EXPECT_EQ(ShareNotSky(shot.frame, kEmptySky), 0.0);
}

// Z on the tenth tick of the scene: a few ticks later the jump's burst shows its yellow (a colour
// nothing else in the scene has) around the hero's feet; without the press there is none. The
// run is paced, so that the effects' loader thread steps the burst as it does in the program.
TEST_F(FrameShotTest, AJumpShowsAYellowBurstAtTheHerosFeet)
{
    constexpr int kJumpTick = kSceneTick + 10;
    const std::uint32_t kYellow = 0xFFFFFF00u;
    const Rect nearTheFeet{kHeroStart.left - 80, kHeroStart.top - 60, kHeroStart.right + 80, kHeroStart.bottom + 40};
    struct Case {
        const char* what;
        bool press;
        int ticks;
        bool yellow;
    };
    const Case cases[] = {
        {"six ticks after the press", true, kJumpTick + 6, true},
        {"no press", false, kJumpTick + 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {"--paced"};
        if (c.press)
            arguments.insert(arguments.end(), {"--press", std::to_string(kJumpTick) + ":" + std::to_string(kZKey)});
        const ShotResult shot = Shoot(c.ticks, arguments);
        ASSERT_TRUE(shot.hasFrame);
        const int yellow = shot.frame.CountNear(nearTheFeet.left, nearTheFeet.top, nearTheFeet.right,
                                                nearTheFeet.bottom, kYellow, 24);
        if (c.yellow)
            EXPECT_GT(yellow, 20);
        else
            EXPECT_EQ(yellow, 0);
        // Nowhere else.
        EXPECT_EQ(shot.frame.CountNear(0, 0, 1280, 720, kYellow, 24), yellow);
    }
}

// The hero lands about 42 ticks after the jump and the landing starts its puff: at the
// landing and a few ticks later nothing near the feet is dark (the puff's dust once drew as
// opaque black squares), and a few ticks in the sandy dust (CCB38C at birth) and the pale grey
// cloud (once drawn about the world's origin, off the screen) show there.
TEST_F(FrameShotTest, ALandingShowsSmallSandDustAndNoDarkAreaAtTheHerosFeet)
{
    constexpr int kJumpTick = kSceneTick + 10;
    const std::uint32_t kSand = 0xFFCCB38Cu;
    // Above the floor: the floor's own tiles are not the puff's.
    const Rect nearTheFeet{kHeroStart.left - 80, kHeroStart.top - 60, kHeroStart.right + 80, kHeroStart.bottom};
    struct Case {
        const char* what;
        int ticks;
        bool sand;
    };
    const Case cases[] = {
        {"at the landing", kJumpTick + 43, false},
        {"five ticks later", kJumpTick + 48, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ShotResult shot =
            Shoot(c.ticks, {"--paced", "--press", std::to_string(kJumpTick) + ":" + std::to_string(kZKey)});
        ASSERT_TRUE(shot.hasFrame);
        int dark = 0;
        int grey = 0;
        for (int y = nearTheFeet.top; y < nearTheFeet.bottom; ++y) {
            for (int x = nearTheFeet.left; x < nearTheFeet.right; ++x) {
                const std::uint32_t p = shot.frame.At(x, y);
                const int r = static_cast<int>((p >> 16) & 0xFF);
                const int g = static_cast<int>((p >> 8) & 0xFF);
                const int b = static_cast<int>(p & 0xFF);
                dark += r + g + b < 90;
                grey += r > 0x90 && std::abs(r - g) < 16 && b >= g && b - g < 32;
            }
        }
        EXPECT_EQ(dark, 0);
        if (c.sand) {
            EXPECT_GT(grey, 50);
        }
        const int sand = shot.frame.CountNear(nearTheFeet.left, nearTheFeet.top, nearTheFeet.right,
                                              nearTheFeet.bottom, kSand, 40);
        if (c.sand) {
            EXPECT_GT(sand, 4);
            // Points of 3 to 5 pixels, 14 of them at most.
            EXPECT_LT(sand, 14 * 36);
        }
    }
}

}  // namespace
}  // namespace GameTests
