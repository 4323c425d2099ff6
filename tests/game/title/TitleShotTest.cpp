// The demo's title screen, shot headless from the built archive and checked by pixels. The
// frames stay in build/tests/title-shots/ for a person to look at.

#include "tests/game/scene/SceneLayout.h"
#include "tests/support/ShotRun.h"
#include "tools/zanfile/cli/TitleLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

namespace fs = std::filesystem;
using TitleLayout::Rect;

// Keys (DirectInput codes): 200 Up, 208 Down, 28 Enter, 1 Escape, 44 Z, 56 left Alt.

int Count(const ShotFrame& frame, const Rect& rect, const std::function<bool(int r, int g, int b)>& test)
{
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            const std::uint32_t p = frame.At(x, y);
            count += test(static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF)) ? 1 : 0;
        }
    }
    return count;
}

// The sky's channels stay below 0x60; text and cursor are far brighter.
bool Bright(int r, int g, int b) { return r >= 0x90 || g >= 0x90 || b >= 0x90; }
bool CursorColour(int r, int g, int b)
{
    return std::abs(r - TitleLayout::kCursorColour[0]) < 24 && std::abs(g - TitleLayout::kCursorColour[1]) < 24 &&
           std::abs(b - TitleLayout::kCursorColour[2]) < 24;
}
// The highlighted item's tint is yellow; the others are grey-blue.
bool Highlighted(int r, int g, int b) { return r >= 0xB0 && g >= 0x90 && b < r - 80; }

class TitleShotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::path(VIREO_BINARY_DIR) / "tests" / "title-shots" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(fs::path(VIREO_BINARY_DIR) / "game" / "vireo.pak", folder_ / "vireo.pak");
    }

    ShotResult Shoot(const std::vector<std::string>& arguments)
    {
        ShotResult shot = RunShot(folder_, arguments, "frame.png");
        EXPECT_EQ(shot.exitCode, 0) << shot.errors;
        EXPECT_TRUE(shot.hasFrame) << shot.errors;
        return shot;
    }

    // The cursor and the highlight sit on item index, and on no other.
    static void ExpectSelected(const ShotFrame& frame, int index)
    {
        for (int i = 0; i < TitleLayout::kItemCount; ++i) {
            const int cursor = Count(frame, TitleLayout::CursorAt(i), CursorColour);
            const int highlighted = Count(frame, TitleLayout::Item(i), Highlighted);
            if (i == index) {
                EXPECT_GT(cursor, 100) << "item" << i;
                EXPECT_GT(highlighted, 50) << "item" << i;
            } else {
                EXPECT_EQ(cursor, 0) << "item" << i;
                EXPECT_EQ(highlighted, 0) << "item" << i;
            }
        }
    }

    // Logo, subtitle and menu on its first item over the sky, which fills the screen (its corner
    // is the sky's colour, not the black frame).
    static void ExpectWholeTitle(const ShotFrame& frame)
    {
        EXPECT_GT(Count(frame, TitleLayout::kLogo, Bright), 1000);
        EXPECT_GT(Count(frame, TitleLayout::kSubtitle, Bright), 200);
        for (int i = 0; i < TitleLayout::kItemCount; ++i)
            EXPECT_GT(Count(frame, TitleLayout::Item(i), Bright), 200) << "item" << i;
        ExpectSelected(frame, 0);
        const std::uint32_t top = frame.At(5, 5);
        EXPECT_EQ(top & 0xFFFFFF, static_cast<std::uint32_t>(TitleLayout::kSkyTop[0] << 16 |
                                                              TitleLayout::kSkyTop[1] << 8 | TitleLayout::kSkyTop[2]));
    }

    fs::path folder_;
};

TEST_F(TitleShotTest, TheTitleShowsLogoSubtitleAndTheMenuOnItsFirstItem)
{
    const ShotResult shot = Shoot({"--ticks", "30"});
    ASSERT_TRUE(shot.hasFrame);
    EXPECT_EQ(shot.frame.width, TitleLayout::kWidth);
    EXPECT_EQ(shot.frame.height, TitleLayout::kHeight);
    ExpectWholeTitle(shot.frame);
    EXPECT_EQ(Count(shot.frame, TitleLayout::kMessage, Bright), 0);
}

TEST_F(TitleShotTest, DownMovesTheSelectionAndWrapsAroundTheMenu)
{
    ExpectSelected(Shoot({"--ticks", "30", "--press", "20:208"}).frame, 1);
    ExpectSelected(Shoot({"--ticks", "30", "--press", "20:208", "--press", "22:208", "--press", "24:208"}).frame, 0);
}

TEST_F(TitleShotTest, UpFromTheFirstItemWrapsToTheLast)
{
    ExpectSelected(Shoot({"--ticks", "30", "--press", "20:200"}).frame, 2);
}

TEST_F(TitleShotTest, OkOnTheSettingsItemTypesTheMessage)
{
    const ShotResult shot = Shoot({"--ticks", "90", "--press", "20:208", "--press", "30:28"});
    EXPECT_GT(Count(shot.frame, TitleLayout::kMessage, Bright), 200);
    ExpectSelected(shot.frame, 1);
}

TEST_F(TitleShotTest, OkOnTheFirstItemLeavesTheTitleForTheScene)
{
    const ShotResult shot = Shoot({"--ticks", "90", "--press", "20:28"});
    for (int i = 0; i < TitleLayout::kItemCount; ++i) {
        EXPECT_EQ(Count(shot.frame, TitleLayout::CursorAt(i), CursorColour), 0);
        EXPECT_EQ(Count(shot.frame, TitleLayout::Item(i), Highlighted), 0);
    }
    // The scene is playing: its sky shows where nothing stands, and the hero stands on its start
    // rectangle in front of it.
    auto notSky = [&shot](const GameTests::Rect& r) {
        return shot.frame.CountDiffering(r.left, r.top, r.right, r.bottom, GameTests::SkyColor());
    };
    EXPECT_EQ(notSky(GameTests::kEmptySky), 0);
    const GameTests::Rect& hero = GameTests::kHeroStart;
    EXPECT_GT(notSky(hero), (hero.right - hero.left) * (hero.bottom - hero.top) * 8 / 10);
}

TEST_F(TitleShotTest, EscapeInTheSceneComesBackToTheTitle)
{
    const ShotResult shot = Shoot({"--ticks", "90", "--press", "20:28", "--press", "50:1"});
    EXPECT_EQ(shot.output.find("(the game ended)"), std::string::npos) << shot.output;
    EXPECT_GT(Count(shot.frame, TitleLayout::kLogo, Bright), 1000);
    ExpectSelected(shot.frame, 0);
}

// A jump in the scene plays its effects; once the title is back it must draw as before (the
// effects' renderer must not leave the device to the title in a state the title cannot draw in).
// Paced, so that the effects are stepped and drawn while the scene runs.
TEST_F(TitleShotTest, TheTitleDrawsAgainAfterTheSceneHasPlayedItsEffects)
{
    const ShotResult shot =
        Shoot({"--paced", "--ticks", "260", "--press", "20:28", "--press", "40:44", "--press", "200:1"});
    ExpectWholeTitle(shot.frame);
}

// Alt+Enter switches the screen mode; the menu must not take its Enter as a choice, whichever
// Alt is held, also when Alt went down on the same tick. Enter alone still chooses afterwards.
TEST_F(TitleShotTest, EnterWithAltHeldChoosesNothing)
{
    for (const char* alt : {"56", "184"}) {
        const std::string held = std::string("18-25:") + alt;
        for (const char* enter : {"20:28", "18:28"}) {
            const ShotResult shot = Shoot({"--ticks", "40", "--press", held, "--press", enter});
            EXPECT_GT(Count(shot.frame, TitleLayout::kLogo, Bright), 1000) << alt << " " << enter;
            ExpectSelected(shot.frame, 0);
        }
    }
    const ShotResult later = Shoot({"--ticks", "40", "--press", "18-25:56", "--press", "30:28"});
    EXPECT_EQ(Count(later.frame, TitleLayout::kLogo, Bright), 0);
}

TEST_F(TitleShotTest, OkOnTheLastItemEndsTheGameBeforeTheLastTick)
{
    const ShotResult shot = Shoot({"--ticks", "40", "--press", "20:200", "--press", "30:28"});
    EXPECT_NE(shot.output.find("(the game ended)"), std::string::npos) << shot.output;
}

}  // namespace
