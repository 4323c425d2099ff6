// What the program believes of its mode is what the screen shows, both ways and after the desktop
// changes under it: the built program on virtual X servers with real window managers. A switch
// back to a window counts only once the window is a window again; a window manager that goes
// away, or a screen resized through RandR while the game is full screen, leave the
// picture right and the next Alt+Enter judged against the display as it is; a manager that starts
// while a switch waits leaves the window's place as it was; a refused request leaves no stale
// picture in the window, nor does a window the manager makes full screen before the program draws
// into it. A screen that is not as wanted stays in build/tests/fullscreen-shots/ for
// a person to look at.

#include "tests/app/startup/ProgramRun.h"
#include "tests/game/fullscreen/DesktopRunSupport.h"
#include "tests/game/fullscreen/VirtualDesktop.h"
#include "tests/game/scene/SceneLayout.h"
#include "tests/game/support/BuiltDemoFolder.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace GameTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kPictureWidth = 1280;
constexpr int kPictureHeight = 720;
constexpr std::uint32_t kBlack = 0xFF000000;

// started.txt once the scene has run a while. Full screen is asked for by the script at boot when
// kAtBoot, or once told (go.txt) between asking.txt and asked.txt. Alt+Enter records the mode it switched to and
// saves it, which leaves switchN-M.txt (N counting the switches, M the mode: 1 full screen, 0 a
// window).
constexpr char kBootScript[] = R"(
SetWindowText("Vireo");
config_data <- { window_mode = kAtBoot ? 1 : 0 };
switches <- 0;
asked <- false;
function Say(name) {
  local f = file(name, "w");
  f.writen('r', 'c');
  f.close();
}
function Told() {
  try {
    file("go.txt", "r").close();
    return true;
  } catch (e) {
    return false;
  }
}
function SaveSystemConfig() {
  ++::switches;
  Say("switch" + ::switches + "-" + ::config_data.window_mode + ".txt");
}
if (kAtBoot)
  SetWindowMode(1280, 720, true, false, false);
orrery.CompileFile("data/script/scene.nut", null);
StartScene();
ticks <- 0;
orrery.SetGlobalUpdateFunction(function() {
  ++::ticks;
  if (::ticks == 20)
    Say("started.txt");
  if (!::asked && ::ticks > 20 && Told()) {
    ::asked = true;
    Say("asking.txt");
    SetWindowMode(1280, 720, true, false, false);
    Say("asked.txt");
  }
  UpdateScene();
});
)";

std::string Script(bool atBoot)
{
    return std::string("const kAtBoot = ") + (atBoot ? "true" : "false") + ";\n" + kBootScript;
}



// The switches Alt+Enter made so far and the mode the last one recorded (-1: none yet).
struct Switches {
    int count = 0;
    int lastMode = -1;
};

Switches SwitchesSoFar(const fs::path& folder)
{
    Switches switches;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("switch", 0) != 0)
            continue;
        const int number = std::atoi(name.c_str() + 6);
        if (number > switches.count) {
            switches.count = number;
            switches.lastMode = name.find("-1.txt") != std::string::npos ? 1 : 0;
        }
    }
    return switches;
}

std::unique_ptr<ProgramRun> Start(const VirtualDesktop& desktop, const BuiltDemoFolder& folder, bool atBoot)
{
    const std::string prepared = folder.Prepare(Script(atBoot));
    EXPECT_EQ(prepared, "");
    if (!prepared.empty())
        return nullptr;
    auto run = std::make_unique<ProgramRun>(folder.Run() / "vireo", folder.Run(), folder.Runtime(), std::vector<int>{},
                                            std::vector<std::pair<std::string, std::string>>{
                                                {"DISPLAY", desktop.Display()}, {"SDL_VIDEODRIVER", "x11"}});
    const bool started = WaitForFile(folder.Run() / "started.txt", 60s);
    EXPECT_TRUE(started) << run->ErrorOutputSoFar();
    return started ? std::move(run) : nullptr;
}

// Presses Alt+Enter and waits until the program has made a switch or refused one; the answer is
// whether a switch was made (then its mode is in SwitchesSoFar).
std::optional<bool> PressAndWait(const VirtualDesktop& desktop, const BuiltDemoFolder& folder, const ProgramRun& run)
{
    const int hadBefore = SwitchesSoFar(folder.Run()).count;
    const int refusedBefore = CountOccurrences(run.ErrorOutputSoFar(), "no full screen could be had") +
                              CountOccurrences(run.ErrorOutputSoFar(), "no window could be had");
    if (!desktop.PressAltEnter("Vireo"))
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(30s);
    while (std::chrono::steady_clock::now() < deadline) {
        if (SwitchesSoFar(folder.Run()).count > hadBefore)
            return true;
        const std::string errors = run.ErrorOutputSoFar();
        if (CountOccurrences(errors, "no full screen could be had") + CountOccurrences(errors, "no window could be had") >
            refusedBefore)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

// Why the screen does not show the scene's 1280 x 720 picture unscaled with its corner at the origin
// (empty when it does): the empty sky, the hero at its start, the picture's corners, each where it
// lies on the display of the size (a window may reach past its edge).
std::string SceneAt(const ShotFrame& screen, int originX, int originY, int width, int height)
{
    const auto share = [&](const Rect& r, bool near, std::uint32_t colour) {
        const Rect at{r.left + originX, r.top + originY, r.right + originX, r.bottom + originY};
        if (at.left < 0 || at.top < 0 || at.right > std::min(width, screen.width) ||
            at.bottom > std::min(height, screen.height))
            return 1.0;  // off the display: nothing there to look at
        const int count = near ? screen.CountNear(at.left, at.top, at.right, at.bottom, colour)
                               : screen.CountDiffering(at.left, at.top, at.right, at.bottom, colour);
        return static_cast<double>(count) / ((at.right - at.left) * (at.bottom - at.top));
    };
    if (share(kEmptySky, true, SkyColor()) <= 0.95)
        return "no empty sky";
    if (share(kHeroStart, false, SkyColor()) <= 0.8)
        return "no hero at its start";
    constexpr int kInside = 3;
    for (const auto& [x, y] : {std::pair{kInside, kInside}, std::pair{kPictureWidth - 1 - kInside, kInside},
                               std::pair{kInside, kPictureHeight - 1 - kInside},
                               std::pair{kPictureWidth - 1 - kInside, kPictureHeight - 1 - kInside}}) {
        if (originX + x >= std::min(width, screen.width) || originY + y >= std::min(height, screen.height))
            continue;
        if (share(Rect{x, y, x + 1, y + 1}, false, kBlack) <= 0.5)
            return "the picture's corner at " + std::to_string(x) + ", " + std::to_string(y) + " is black";
    }
    return "";
}

// Why the screen is not what the program's mode says (empty when it is): in full screen the window
// covers the display, its state says full screen, and the picture is centred whole between black
// bars; as a window it is of the picture's size, its state does not say full screen and the
// picture is whole at its corner.
std::string ScreenShowsTheMode(const VirtualDesktop& desktop, bool fullScreen, int width, int height)
{
    // The pointer, wherever a manager or the keys left it, shows on the screen too: the picture's
    // middle is none of the places looked at.
    ShotFrame screen;
    const std::optional<WindowPlace> window = desktop.FindWindow("Vireo");
    if (window && ProgramOnPath("xdotool"))
        desktop.MovePointer(fullScreen ? width / 2 : window->left + kPictureWidth / 2,
                            fullScreen ? height / 2 : window->top + kPictureHeight / 2);
    if (!window || !desktop.Shoot(screen))
        return "no window or screen to look at";
    const bool marked = desktop.WindowStates("Vireo").find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
    const std::string place = std::to_string(window->width) + " x " + std::to_string(window->height) + " at " +
                              std::to_string(window->left) + ", " + std::to_string(window->top);
    if (!window->viewable)
        return "the window is not on the screen";
    if (fullScreen) {
        if (window->left != 0 || window->top != 0 || window->width != width || window->height != height || !marked)
            return "full screen said, but the window is " + place + (marked ? "" : " and not marked full screen");
        const int left = (width - kPictureWidth) / 2;
        const int top = (height - kPictureHeight) / 2;
        if (screen.CountDiffering(0, 0, left, height, kBlack, 4) + screen.CountDiffering(0, 0, width, top, kBlack, 4) +
                screen.CountDiffering(left + kPictureWidth, 0, width, height, kBlack, 4) +
                screen.CountDiffering(0, top + kPictureHeight, width, height, kBlack, 4) !=
            0)
            return "full screen, but the bars around the picture are not all black";
        const std::string scene = SceneAt(screen, left, top, width, height);
        return scene.empty() ? "" : "full screen: " + scene;
    }
    if (window->width != kPictureWidth || window->height != kPictureHeight || marked)
        return "a window said, but the window is " + place + (marked ? " and marked full screen" : "");
    const std::string scene = SceneAt(screen, window->left, window->top, width, height);
    return scene.empty() ? "" : "a window: " + scene;
}

// Waits (the limit stretched by the timing factor) until the screen shows the mode; the last
// reason it did not, or empty. The screen it did not show it on is kept.
std::string WaitUntilTheScreenShows(const VirtualDesktop& desktop, bool fullScreen, int width, int height)
{
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(10s);
    std::string why = ScreenShowsTheMode(desktop, fullScreen, width, height);
    while (!why.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        why = ScreenShowsTheMode(desktop, fullScreen, width, height);
    }
    if (!why.empty()) {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        KeepScreen(desktop, name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000));
    }
    return why;
}

void EndNormally(ProgramRun& run)
{
    run.Signal(SIGTERM);
    const ProgramResult result = run.Wait(30s);
    EXPECT_FALSE(result.timedOut) << result.errorOutput;
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.endingSignal << ": " << result.errorOutput;
}

// --- A switch back to a window counts once the window is a window -------------------------------

struct BackCase {
    const char* name;
    int width;
    int height;
    const char* windowManager;
    bool atBoot;  // the game starts in full screen
};

const BackCase kBackCases[] = {
    {"Metacity1280x720", 1280, 720, "metacity", false},
    {"StartFullMetacity1280x720", 1280, 720, "metacity", true},
    {"Openbox1280x720", 1280, 720, "openbox", false},
};

class SwitchBackProgramTest : public ::testing::TestWithParam<BackCase> {
protected:
    BuiltDemoFolder folder_{"switch-back"};
};

// Four presses: after each, the screen shows the mode the program counts, and each press that
// was counted changed the mode.
TEST_P(SwitchBackProgramTest, WhatEachPressSaysIsWhatTheScreenShows)
{
    const BackCase& c = GetParam();
    VirtualDesktop desktop(c.width, c.height, c.windowManager);
    if (const std::string skip = DesktopSkip(desktop, true); !skip.empty())
        GTEST_SKIP() << skip;
    KeepScreenOnFailure keep{desktop, std::string("back-") + c.name};
    const std::unique_ptr<ProgramRun> started = Start(desktop, folder_, c.atBoot);
    ASSERT_TRUE(started);
    ProgramRun& run = *started;
    bool fullScreen = c.atBoot;
    ASSERT_EQ(WaitUntilTheScreenShows(desktop, fullScreen, c.width, c.height), "") << run.ErrorOutputSoFar();
    int changes = 0;
    for (int press = 1; press <= 4; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        const std::optional<bool> had = PressAndWait(desktop, folder_, run);
        ASSERT_TRUE(had.has_value()) << "neither a switch nor a refusal: " << run.ErrorOutputSoFar();
        if (*had) {
            const int mode = SwitchesSoFar(folder_.Run()).lastMode;
            EXPECT_NE(mode == 1, fullScreen) << "a switch that changed nothing";
            fullScreen = mode == 1;
            ++changes;
        }
        EXPECT_EQ(WaitUntilTheScreenShows(desktop, fullScreen, c.width, c.height), "") << run.ErrorOutputSoFar();
    }
    // These managers carry both ways out.
    EXPECT_EQ(changes, 4) << run.ErrorOutputSoFar();
    EndNormally(run);
}

INSTANTIATE_TEST_SUITE_P(Desktops, SwitchBackProgramTest, ::testing::ValuesIn(kBackCases),
                         [](const ::testing::TestParamInfo<BackCase>& info) { return std::string(info.param.name); });

// --- The desktop changes under a full-screen game ---------------------------------------------

enum class Change { ManagerKilled, ScreenResized };

struct ChangeCase {
    const char* name;
    int width;
    int height;
    const char* windowManager;
    Change change;
    int newWidth;             // for ScreenResized
    int newHeight;
};

const ChangeCase kChangeCases[] = {
    {"OpenboxKilled1920x1080", 1920, 1080, "openbox", Change::ManagerKilled, 0, 0},
    {"ScreenResizedOpenbox1920x1080To1280x720", 1920, 1080, "openbox", Change::ScreenResized, 1280, 720},
    {"ScreenResizedOpenbox1920x1080To1366x768", 1920, 1080, "openbox", Change::ScreenResized, 1366, 768},
};

class DesktopChangeProgramTest : public ::testing::TestWithParam<ChangeCase> {
protected:
    BuiltDemoFolder folder_{"desktop-change"};
};

// Full screen, then the change: once the desktop has settled the screen shows the picture whole
// and unscaled in whatever the window now is, and the next two presses of Alt+Enter each switch,
// judged against the display as it is now.
TEST_P(DesktopChangeProgramTest, ThePictureAndTheNextSwitchFollowTheDesktop)
{
    const ChangeCase& c = GetParam();
    VirtualDesktop desktop(c.width, c.height, c.windowManager);
    if (const std::string skip = DesktopSkip(desktop, true); !skip.empty())
        GTEST_SKIP() << skip;
    if (c.change == Change::ScreenResized && !ProgramOnPath("xrandr"))
        GTEST_SKIP() << "no screen to resize: xrandr is not installed (scripts/setup installs it)";
    KeepScreenOnFailure keep{desktop, std::string("change-") + c.name};
    const std::unique_ptr<ProgramRun> started = Start(desktop, folder_, false);
    ASSERT_TRUE(started);
    ProgramRun& run = *started;
    Tell(folder_.Run());
    ASSERT_TRUE(WaitForFile(folder_.Run() / "asked.txt", 60s)) << run.ErrorOutputSoFar();
    ASSERT_EQ(WaitUntilTheScreenShows(desktop, true, c.width, c.height), "") << run.ErrorOutputSoFar();

    int width = c.width;
    int height = c.height;
    switch (c.change) {
    case Change::ManagerKilled:
        ASSERT_TRUE(desktop.KillWindowManager());
        break;
    case Change::ScreenResized:
        ASSERT_EQ(desktop.ResizeScreen(c.newWidth, c.newHeight), "");
        width = c.newWidth;
        height = c.newHeight;
        break;
    }
    // The desktop settles in its own time: the window is full screen over the display as it is now,
    // or a window again, and the picture whole in it.
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(10s);
    std::string asFull;
    std::string asWindow;
    for (;;) {
        asFull = ScreenShowsTheMode(desktop, true, width, height);
        asWindow = ScreenShowsTheMode(desktop, false, width, height);
        if (asFull.empty() || asWindow.empty() || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(200ms);
    }
    if (!asFull.empty() && !asWindow.empty())
        KeepScreen(desktop, std::string("change-settled-") + c.name);
    ASSERT_TRUE(asFull.empty() || asWindow.empty()) << asFull << "; " << asWindow << "\n" << run.ErrorOutputSoFar();
    // The program's mode is what the screen shows: the next press switches to the other one, and
    // the one after it back.
    bool fullScreen = asFull.empty();
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE("press " + std::to_string(press) + (fullScreen ? ", out of full screen" : ", into full screen"));
        const std::optional<bool> had = PressAndWait(desktop, folder_, run);
        ASSERT_TRUE(had.has_value()) << "neither a switch nor a refusal: " << run.ErrorOutputSoFar();
        // Without a manager only a display of the picture's size can be covered.
        const bool coverable = c.change != Change::ManagerKilled || (width == kPictureWidth && height == kPictureHeight);
        if (!*had) {
            EXPECT_TRUE(!fullScreen && !coverable) << "refused: " << run.ErrorOutputSoFar();
        } else {
            EXPECT_EQ(SwitchesSoFar(folder_.Run()).lastMode, fullScreen ? 0 : 1) << run.ErrorOutputSoFar();
            fullScreen = !fullScreen;
        }
        EXPECT_EQ(WaitUntilTheScreenShows(desktop, fullScreen, width, height), "") << run.ErrorOutputSoFar();
    }
    EndNormally(run);
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopChangeProgramTest, ::testing::ValuesIn(kChangeCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// --- A manager that starts while the switch waits keeps the window's place --------------------

TEST(ManagerDuringTheWaitProgramTest, BackFromFullScreenTheWindowIsWhereItWas)
{
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    VirtualDesktop desktop(kWidth, kHeight, "");
    if (const std::string skip = DesktopSkip(desktop, true); !skip.empty())
        GTEST_SKIP() << skip;
    if (!ProgramOnPath("openbox"))
        GTEST_SKIP() << "no window manager to start: openbox is not installed (scripts/setup installs it)";
    KeepScreenOnFailure keep{desktop, "manager-during-the-wait"};
    BuiltDemoFolder folder("manager-during-wait");
    const std::unique_ptr<ProgramRun> started = Start(desktop, folder, false);
    ASSERT_TRUE(started);
    ProgramRun& run = *started;
    ASSERT_TRUE(desktop.MoveWindow("Vireo", 200, 150));
    const std::optional<WindowPlace> moved = desktop.FindWindow("Vireo");
    ASSERT_TRUE(moved.has_value());
    ASSERT_EQ(moved->left, 200);
    ASSERT_EQ(moved->top, 150);
    // The manager starts while the switch waits for one: once the request is made (the window's own
    // state says full screen), the program is held up until the manager has taken the window over,
    // as a loaded machine may hold it, so that the manager's start falls within the wait however
    // slowly it starts.
    Tell(folder.Run());
    ASSERT_TRUE(WaitForFile(folder.Run() / "asking.txt", 60s)) << run.ErrorOutputSoFar();
    const auto asked = std::chrono::steady_clock::now() + TestSupport::Scaled(30s);
    while (desktop.WindowStates("Vireo").find("_NET_WM_STATE_FULLSCREEN") == std::string::npos &&
           std::chrono::steady_clock::now() < asked)
        std::this_thread::sleep_for(5ms);
    run.Signal(SIGSTOP);
    ASSERT_TRUE(run.WaitUntilStopped(10s));
    desktop.StartWindowManager("openbox");
    const auto taken = std::chrono::steady_clock::now() + TestSupport::Scaled(20s);
    for (std::optional<WindowPlace> w = desktop.FindWindow("Vireo");
         !(w && w->left == 0 && w->top == 0 && w->width == kWidth) && std::chrono::steady_clock::now() < taken;
         w = desktop.FindWindow("Vireo"))
        std::this_thread::sleep_for(20ms);
    run.Continue();
    ASSERT_EQ(desktop.Failure(), "");
    ASSERT_TRUE(WaitForFile(folder.Run() / "asked.txt", 60s)) << run.ErrorOutputSoFar();
    ASSERT_EQ(run.ErrorOutputSoFar().find("no full screen"), std::string::npos) << run.ErrorOutputSoFar();
    ASSERT_EQ(WaitUntilTheScreenShows(desktop, true, kWidth, kHeight), "") << run.ErrorOutputSoFar();
    const std::optional<bool> back = PressAndWait(desktop, folder, run);
    ASSERT_TRUE(back.has_value()) << run.ErrorOutputSoFar();
    ASSERT_TRUE(*back) << "the window refused: " << run.ErrorOutputSoFar();
    EXPECT_EQ(WaitUntilTheScreenShows(desktop, false, kWidth, kHeight), "") << run.ErrorOutputSoFar();
    const std::optional<WindowPlace> after = desktop.FindWindow("Vireo");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->left, 200);
    EXPECT_EQ(after->top, 150);
    EndNormally(run);
}

// --- A refused request leaves no stale picture ---------------------------------------------------

// fluxbox does not make a window full screen on a desktop of the window's own size: the request is
// refused, and the window comes back where the player moved it. Read again and again for a while
// after the refusal, the window's top rows show the scene's picture as before, or black until the
// next frame, never a strip of a picture from another place.
TEST(RefusedRequestPictureProgramTest, TheWindowShowsThePictureAtItsCornerAfterTheRefusal)
{
    constexpr int kWidth = 1280;
    constexpr int kHeight = 720;
    VirtualDesktop desktop(kWidth, kHeight, "fluxbox");
    if (const std::string skip = DesktopSkip(desktop, true); !skip.empty())
        GTEST_SKIP() << skip;
    KeepScreenOnFailure keep{desktop, "refused-picture"};
    BuiltDemoFolder folder("refused-picture");
    const std::unique_ptr<ProgramRun> started = Start(desktop, folder, false);
    ASSERT_TRUE(started);
    ProgramRun& run = *started;
    ASSERT_TRUE(desktop.MoveWindow("Vireo", 70, 50));
    std::this_thread::sleep_for(TestSupport::Scaled(500ms));
    ASSERT_EQ(WaitUntilTheScreenShows(desktop, false, kWidth, kHeight), "") << run.ErrorOutputSoFar();
    ShotFrame before;
    const std::optional<WindowPlace> moved = desktop.FindWindow("Vireo");
    ASSERT_TRUE(moved.has_value());
    ASSERT_TRUE(desktop.Shoot(before));
    Tell(folder.Run());
    ASSERT_TRUE(WaitForFile(folder.Run() / "asked.txt", 60s)) << run.ErrorOutputSoFar();
    ASSERT_NE(run.ErrorOutputSoFar().find("no full screen could be had"), std::string::npos) << run.ErrorOutputSoFar();
    // The picture does not move in the scene: the window's rows show what they showed before.
    int worst = 0;
    int worstRow = -1;
    const auto until = std::chrono::steady_clock::now() + TestSupport::Scaled(1500ms);
    int shots = 0;
    while (std::chrono::steady_clock::now() < until) {
        ShotFrame screen;
        const std::optional<WindowPlace> window = desktop.FindWindow("Vireo");
        if (!window || !desktop.Shoot(screen))
            continue;
        ++shots;
        if (window->left != moved->left || window->top != moved->top)
            continue;  // the manager has not put it back yet
        for (int row = 0; row < 40; ++row) {
            const int y = window->top + row;
            int differing = 0;
            for (int x = std::max(window->left, 0); x < std::min(window->left + kPictureWidth, kWidth); ++x) {
                // Black is a frame not drawn yet; anything else that differs is a picture from elsewhere.
                const std::uint32_t a = screen.pixels[static_cast<std::size_t>(y) * screen.width + x];
                const std::uint32_t b = before.pixels[static_cast<std::size_t>(y) * before.width + x];
                differing += a != b && a != kBlack ? 1 : 0;
            }
            if (differing > worst) {
                worst = differing;
                worstRow = row;
            }
        }
    }
    EXPECT_GT(shots, 0);
    EXPECT_LT(worst, kPictureWidth / 20) << "row " << worstRow << " of the window differs from the picture";
    EndNormally(run);
}

// --- The window shows black where the program has not drawn yet -------------------------------

struct UndrawnCase {
    const char* name;
    int width;
    int height;
    const char* windowManager;
};

const UndrawnCase kUndrawnCases[] = {
    {"Metacity1920x1080", 1920, 1080, "metacity"},
    {"Openbox1920x1080", 1920, 1080, "openbox"},
};

class UndrawnWindowProgramTest : public ::testing::TestWithParam<UndrawnCase> {
protected:
    BuiltDemoFolder folder_{"undrawn-window"};
};

// The manager makes the window cover the display while the program cannot draw into it (held up
// within the switch, as a loaded machine holds it for a second or more): the screen shows black,
// nothing of what it held before (the manager's frame, the picture at its old place). The
// program is held from its request on (the manager is stopped until then), and the screen read
// once the manager has acted.
TEST_P(UndrawnWindowProgramTest, TheScreenShowsBlackUntilTheProgramDraws)
{
    const UndrawnCase& c = GetParam();
    VirtualDesktop desktop(c.width, c.height, c.windowManager);
    if (const std::string skip = DesktopSkip(desktop, true); !skip.empty())
        GTEST_SKIP() << skip;
    KeepScreenOnFailure keep{desktop, std::string("undrawn-") + c.name};
    const std::unique_ptr<ProgramRun> started = Start(desktop, folder_, false);
    ASSERT_TRUE(started);
    ProgramRun& run = *started;
    ASSERT_EQ(WaitUntilTheScreenShows(desktop, false, c.width, c.height), "") << run.ErrorOutputSoFar();
    // The pointer shows on the screen too: it goes to the corner, where only its tip is.
    ASSERT_TRUE(desktop.MovePointer(c.width - 1, c.height - 1));

    FullScreenRequestWatch watch(desktop);
    ASSERT_TRUE(desktop.StopWindowManager());
    Tell(folder_.Run());
    const bool requested = watch.Wait(TestSupport::Scaled(std::chrono::milliseconds(30s)));
    run.Signal(SIGSTOP);
    const bool stopped = run.WaitUntilStopped(10s);
    ASSERT_TRUE(desktop.LetWindowManagerGo());
    std::optional<WindowPlace> window;
    const auto covered = std::chrono::steady_clock::now() + TestSupport::Scaled(10s);
    while (requested && stopped && std::chrono::steady_clock::now() < covered) {
        window = desktop.FindWindow("Vireo");
        if (window && window->left == 0 && window->top == 0 && window->width == c.width && window->height == c.height)
            break;
        std::this_thread::sleep_for(20ms);
    }
    // Whatever else the manager does with the window meanwhile.
    std::this_thread::sleep_for(TestSupport::Scaled(500ms));
    ShotFrame screen;
    const bool shot = desktop.Shoot(screen);
    window = desktop.FindWindow("Vireo");
    if (shot && screen.CountDiffering(0, 0, c.width, c.height, kBlack, 4) > 0)
        KeepScreen(desktop, std::string("undrawn-held-") + c.name);
    run.Continue();
    ASSERT_TRUE(requested) << "no request for full screen: " << run.ErrorOutputSoFar();
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(shot);
    ASSERT_TRUE(window.has_value());
    ExpectCoversTheDisplay(*window, c.width, c.height);
    constexpr int kPointerTip = 32;
    EXPECT_EQ(screen.CountDiffering(0, 0, c.width, c.height - kPointerTip, kBlack, 4) +
                  screen.CountDiffering(0, c.height - kPointerTip, c.width - kPointerTip, c.height, kBlack, 4),
              0)
        << "the window shows what the screen held before";

    // The time held counts against the program's wait for the manager: the request may be
    // refused aloud. Either way the screen then shows what the program says.
    ASSERT_TRUE(WaitForFile(folder_.Run() / "asked.txt", 60s)) << run.ErrorOutputSoFar();
    const bool refused = run.ErrorOutputSoFar().find("no full screen could be had") != std::string::npos;
    EXPECT_EQ(WaitUntilTheScreenShows(desktop, !refused, c.width, c.height), "") << run.ErrorOutputSoFar();
    EndNormally(run);
}

INSTANTIATE_TEST_SUITE_P(Desktops, UndrawnWindowProgramTest, ::testing::ValuesIn(kUndrawnCases),
                         [](const ::testing::TestParamInfo<UndrawnCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace GameTests
