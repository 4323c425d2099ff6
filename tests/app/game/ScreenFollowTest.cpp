// What the screen shows of the game's window against the game's mode: which looks make the game
// follow, and which are a window manager at work that the game waits out.

#include "app/game/ScreenFollow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// kDisplay is the whole display. kFramed is a 1280x720 window set inside it, away from the origin,
// and matches the windowed size 1280x720 that the test passes in every case.
constexpr Host::ScreenRect kDisplay{0, 0, 1920, 1080};
constexpr Host::ScreenRect kFramed{321, 200, 1280, 720};

// Builds a settled look: the window is shown, its place is known and the manager has acted. Only
// the client rectangle, the display, whether a manager runs and the full-screen mark vary.
Host::WindowOnScreen Look(Host::ScreenRect client, Host::ScreenRect display, bool managerRuns, bool marked)
{
    Host::WindowOnScreen look;
    look.client = client;
    look.display = display;
    look.shown = true;
    look.placeKnown = true;
    look.managerRuns = managerRuns;
    look.managerActed = true;
    look.markedFullScreen = marked;
    return look;
}

// One row of the table. The expected value is nullopt when the game keeps its mode; otherwise it
// holds the mode and size the game should take.
struct FollowCase {
    const char* name;
    bool fullScreen;  // the game's mode
    // The game's current size. In ScreenGrewUnderIt the game is at 1280x720 while the full-screen
    // client and the display are both 1366x768, so the game follows to full screen at 1366x768.
    int backWidth;
    int backHeight;
    Host::WindowOnScreen look;
    std::optional<ScreenShown> expected;
};

// The same look as ManagerStillAtWork, except that the manager has not acted yet, so the game
// waits.
Host::WindowOnScreen NotActed()
{
    Host::WindowOnScreen look = Look(kFramed, kDisplay, true, true);
    look.managerActed = false;
    return look;
}

// A framed look with no manager that is not shown. Nothing is followed.
Host::WindowOnScreen Hidden()
{
    Host::WindowOnScreen look = Look(kFramed, kDisplay, false, false);
    look.shown = false;
    return look;
}

// Only the client rectangle is set and every other field keeps its default. The case expects
// nothing to be followed.
Host::WindowOnScreen Offscreen()
{
    Host::WindowOnScreen look;
    look.client = Host::ScreenRect{0, 0, 1280, 720};
    return look;
}

const FollowCase kCases[] = {
    {"FullScreenAsShown", true, 1920, 1080, Look(kDisplay, kDisplay, true, true), std::nullopt},
    {"ManagerGoneWindowBack", true, 1920, 1080, Look(kFramed, kDisplay, false, true), ScreenShown{false, 1280, 720}},
    {"NewManagerFramedIt", true, 1920, 1080, Look(kFramed, kDisplay, true, false), ScreenShown{false, 1280, 720}},
    {"ManagerStillAtWork", true, 1920, 1080, Look(kFramed, kDisplay, true, true), std::nullopt},
    {"ScreenShrankUnderIt", true, 1920, 1080, Look({0, 0, 1280, 720}, {0, 0, 1280, 720}, true, true),
     ScreenShown{true, 1280, 720}},
    {"ScreenGrewUnderIt", true, 1280, 720, Look({0, 0, 1366, 768}, {0, 0, 1366, 768}, true, true),
     ScreenShown{true, 1366, 768}},
    {"WindowOfAnotherSize", true, 1920, 1080, Look({10, 10, 800, 600}, kDisplay, false, false), std::nullopt},
    {"WindowAsShown", false, 1280, 720, Look(kFramed, kDisplay, true, false), std::nullopt},
    {"ManagerMadeItFullScreen", false, 1280, 720, Look(kDisplay, kDisplay, true, true), ScreenShown{true, 1920, 1080}},
    {"NoManagerWindowOverASameSizedDisplay", false, 1280, 720,
     Look({0, 0, 1280, 720}, {0, 0, 1280, 720}, false, false), std::nullopt},
    {"ManagerNotActedYet", true, 1920, 1080, NotActed(), std::nullopt},
    {"WindowNotShown", true, 1920, 1080, Hidden(), std::nullopt},
    {"NoWindowSystemLook", true, 1920, 1080, Offscreen(), std::nullopt},
};

class ScreenFollowTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P(ScreenFollowTest, TheGameFollowsOnlyWhatTheScreenShowsSettled)
{
    const FollowCase& c = GetParam();
    // 1280x720 is the windowed size in every case, so each expected windowed result carries that
    // size.
    const std::optional<ScreenShown> shown = ScreenShowsOtherMode(c.fullScreen, c.backWidth, c.backHeight, 1280, 720, c.look);
    // ASSERT rather than EXPECT, so an empty expected value is never dereferenced below.
    ASSERT_EQ(shown.has_value(), c.expected.has_value());
    if (shown) {
        EXPECT_EQ(shown->fullScreen, c.expected->fullScreen);
        EXPECT_EQ(shown->width, c.expected->width);
        EXPECT_EQ(shown->height, c.expected->height);
    }
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Looks, ScreenFollowTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FollowCase>& info) { return std::string(info.param.name); });

}  // namespace
