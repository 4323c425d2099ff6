// A start in full screen on a loaded machine: the boot script asks for full screen at 1280 x 720
// before the game's first tick while the window manager is held up (stopped, then let go on well
// within the switch's wait), as a machine too busy to run it holds it up. The switch counts only
// once the manager has made the window cover the display: the start ends in a real full screen, and
// the next Alt+Enter leaves it. Or the manager starts only after the game has its window: what the
// program said of the switch stays true once the manager has taken the window over, and the next
// Alt+Enter makes one switch to the other mode. A screen that is not as wanted stays in
// build/tests/fullscreen-shots/ for a person to look at.

#include "tests/app/startup/ProgramRun.h"
#include "tests/game/fullscreen/DesktopRunSupport.h"
#include "tests/game/fullscreen/VirtualDesktop.h"
#include "tests/game/scene/SceneLayout.h"
#include "tests/game/support/BuiltDemoFolder.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

namespace GameTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kPictureWidth = 1280;
constexpr int kPictureHeight = 720;
constexpr std::uint32_t kBlack = 0xFF000000;

// shown.txt once the window is shown, then the script waits until the test says go (go.txt);
// asking.txt just before the request and asked.txt once it is over; started.txt once the scene has
// run a while. Alt+Enter records the mode it switched to and saves it, which leaves switchN-M.txt
// (N counting the switches, M the mode recorded: 1 full screen, 0 window).
constexpr char kBootScript[] = R"(
SetWindowText("Vireo");
config_data <- { window_mode = 1 };
switches <- 0;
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
Say("shown.txt");
while (!Told())
  Sleep(10);
Say("asking.txt");
SetWindowMode(1280, 720, true, false, false);
Say("asked.txt");
// The rest of a boot that loads for a while before the scene's first frame.
Sleep(500);
orrery.CompileFile("data/script/scene.nut", null);
StartScene();
ticks <- 0;
orrery.SetGlobalUpdateFunction(function() {
  ++::ticks;
  if (::ticks == 20)
    Say("started.txt");
  UpdateScene();
});
)";

// When the window manager is stopped: before the program starts, so that the window is shown while
// it is held up (showing waits until the manager has mapped the window, so the hold ends a moment
// after the window exists and the request comes after it), or once the window is shown, so that the
// request and the first part of the switch's wait fall within the hold. Or no manager runs when the
// window is shown, as in a session that starts its manager after the game, and one starts once
// the request is made (while the switch waits) or once the switch is over; it takes the window
// over as it finds it.
enum class HoldFrom { BeforeTheWindow, OnceShown, ManagerStartsDuringTheSwitch, ManagerStartsAfterTheSwitch };

struct HeldStartCase {
    const char* name;
    int width;
    int height;
    const char* windowManager;
    HoldFrom holdFrom;
};

const HeldStartCase kHeldStartCases[] = {
    {"WindowShownWhileHeldOpenbox2560x1440", 2560, 1440, "openbox", HoldFrom::BeforeTheWindow},
    {"RequestWhileHeldOpenbox2560x1440", 2560, 1440, "openbox", HoldFrom::OnceShown},
    {"WindowShownWhileHeldMetacity1920x1080", 1920, 1080, "metacity", HoldFrom::BeforeTheWindow},
    {"RequestWhileHeldMetacity1920x1080", 1920, 1080, "metacity", HoldFrom::OnceShown},
    {"ManagerAfterTheSwitchOpenbox1280x720", 1280, 720, "openbox", HoldFrom::ManagerStartsAfterTheSwitch},
    {"ManagerAfterTheSwitchMetacity1280x720", 1280, 720, "metacity", HoldFrom::ManagerStartsAfterTheSwitch},
    {"ManagerAfterTheSwitchIcewm1280x720", 1280, 720, "icewm", HoldFrom::ManagerStartsAfterTheSwitch},
    {"ManagerAfterTheSwitchFluxbox1280x720", 1280, 720, "fluxbox", HoldFrom::ManagerStartsAfterTheSwitch},
    {"ManagerAfterTheSwitchOpenbox2560x1440", 2560, 1440, "openbox", HoldFrom::ManagerStartsAfterTheSwitch},
    {"ManagerDuringTheSwitchMetacity1920x1080", 1920, 1080, "metacity", HoldFrom::ManagerStartsDuringTheSwitch},
};

std::vector<std::string> SwitchFiles(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("switch", 0) == 0)
            names.push_back(entry.path().filename().string());
    }
    return names;
}

// Holds the window manager stopped until LetGo; it goes on when the test ends, however it ends.
// Test thread only.
class StoppedWindowManager {
public:
    explicit StoppedWindowManager(const VirtualDesktop& desktop)
        : desktop_(desktop), stopped_(desktop.StopWindowManager())
    {
    }
    ~StoppedWindowManager() { LetGo(); }
    StoppedWindowManager(const StoppedWindowManager&) = delete;
    StoppedWindowManager& operator=(const StoppedWindowManager&) = delete;

    bool Stopped() const { return stopped_; }
    void LetGo()
    {
        if (stopped_)
            desktop_.LetWindowManagerGo();
        stopped_ = false;
    }

private:
    const VirtualDesktop& desktop_;
    bool stopped_;
};

// The program's window exists, shown or not.
bool WaitForWindow(const VirtualDesktop& desktop)
{
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(60s);
    while (!desktop.FindWindow("Vireo")) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A manager that announced itself may still be starting up, and one stopped then loses the windows
// asked to be shown meanwhile: a probe window it takes over says it is past that. The probe is gone
// when this returns (it closes itself after a while at the latest).
bool WaitUntilTheManagerTakesWindows(const VirtualDesktop& desktop)
{
    const std::string display = "DISPLAY=" + desktop.Display();
    if (std::system((display + " xmessage -timeout 30 -title vireo-probe probe > /dev/null 2>&1 &").c_str()) != 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(20s);
    bool taken = false;
    while (!taken && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        const std::string look = display + " xprop -name vireo-probe WM_STATE 2>/dev/null | grep -q 'window state'";
        taken = std::system(look.c_str()) == 0;
    }
    std::system((display + " xdotool search --name '^vireo-probe$' windowkill > /dev/null 2>&1").c_str());
    const auto closing = std::chrono::steady_clock::now() + TestSupport::Scaled(40s);
    while (desktop.FindWindow("vireo-probe") && std::chrono::steady_clock::now() < closing)
        std::this_thread::sleep_for(20ms);
    return taken && !desktop.FindWindow("vireo-probe");
}

// The parts of a screen of the size around the picture centred on it: left, right, top, bottom.
std::array<Rect, 4> BarsAroundThePicture(int width, int height)
{
    const int left = (width - kPictureWidth) / 2;
    const int top = (height - kPictureHeight) / 2;
    return {Rect{0, 0, left, height}, Rect{left + kPictureWidth, 0, width, height}, Rect{0, 0, width, top},
            Rect{0, top + kPictureHeight, width, height}};
}

// The scene's picture centred on the screen between black bars: the sky where nothing stands, the
// hero at its start, the picture's corners not black, and nothing but black around it.
void ExpectTheSceneCentred(const ShotFrame& screen)
{
    const int left = (screen.width - kPictureWidth) / 2;
    const int top = (screen.height - kPictureHeight) / 2;
    const auto share = [&](const Rect& r, bool near, std::uint32_t colour) {
        const Rect at{r.left + left, r.top + top, r.right + left, r.bottom + top};
        const int count = near ? screen.CountNear(at.left, at.top, at.right, at.bottom, colour)
                               : screen.CountDiffering(at.left, at.top, at.right, at.bottom, colour);
        return static_cast<double>(count) / ((at.right - at.left) * (at.bottom - at.top));
    };
    EXPECT_GT(share(kEmptySky, true, SkyColor()), 0.95) << "the empty sky";
    EXPECT_GT(share(kHeroStart, false, SkyColor()), 0.8) << "the hero at its start";
    constexpr int kInside = 3;
    for (const auto& [x, y] : {std::pair{kInside, kInside}, std::pair{kPictureWidth - 1 - kInside, kInside},
                               std::pair{kInside, kPictureHeight - 1 - kInside},
                               std::pair{kPictureWidth - 1 - kInside, kPictureHeight - 1 - kInside}}) {
        EXPECT_GT(share(Rect{x, y, x + 1, y + 1}, false, kBlack), 0.5) << "the picture's corner at " << x << ", " << y;
    }
    for (const Rect& bar : BarsAroundThePicture(screen.width, screen.height)) {
        EXPECT_EQ(screen.CountDiffering(bar.left, bar.top, bar.right, bar.bottom, kBlack, 4), 0)
            << "the bar " << bar.left << ", " << bar.top << " - " << bar.right << ", " << bar.bottom;
    }
}

// The window covers the display, on the screen, with the scene centred between black bars.
void ExpectAFullScreen(const VirtualDesktop& desktop, const HeldStartCase& c)
{
    // The pointer, wherever a manager left it, is on the screen too: the picture's middle is
    // none of the places looked at.
    ASSERT_TRUE(desktop.MovePointer(c.width / 2, c.height / 2));
    ShotFrame screen;
    ASSERT_TRUE(desktop.Shoot(screen));
    const std::optional<WindowPlace> place = desktop.FindWindow("Vireo");
    ASSERT_TRUE(place.has_value());
    ExpectCoversTheDisplay(*place, c.width, c.height);
    EXPECT_TRUE(place->viewable);
    ExpectTheSceneCentred(screen);
}

// A window of the picture's size on the screen.
void ExpectAWindowOfThePicture(const VirtualDesktop& desktop)
{
    const std::optional<WindowPlace> place = desktop.FindWindow("Vireo");
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->width, kPictureWidth);
    EXPECT_EQ(place->height, kPictureHeight);
    EXPECT_TRUE(place->viewable);
}

// Reads the screen again and again from the end of the start's switch until the scene has run for
// a second; of the screens that show the window over the whole display, the most pixels other than
// black in the bars, and how many such screens were read. The worst screen is kept.
std::pair<int, int> WorstBarsUntilTheSceneHasRun(const VirtualDesktop& desktop, const fs::path& run,
                                                 const HeldStartCase& c)
{
    const bool barsShown = c.width > kPictureWidth || c.height > kPictureHeight;
    // The pointer, wherever the manager left it, is on the screen too.
    desktop.MovePointer(c.width / 2, c.height / 2);
    int worst = 0;
    int shots = 0;
    std::optional<std::chrono::steady_clock::time_point> started;
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(60s);
    while ((!started || std::chrono::steady_clock::now() - *started < 1s) &&
           std::chrono::steady_clock::now() < deadline) {
        if (!started && fs::exists(run / "started.txt"))
            started = std::chrono::steady_clock::now();
        if (!fs::exists(run / "asked.txt") || !barsShown) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        const std::optional<WindowPlace> window = desktop.FindWindow("Vireo");
        ShotFrame screen;
        if (!window || window->left != 0 || window->top != 0 || window->width != c.width ||
            window->height != c.height || !desktop.Shoot(screen))
            continue;
        ++shots;
        int dirty = 0;
        for (const Rect& bar : BarsAroundThePicture(c.width, c.height))
            dirty += screen.CountDiffering(bar.left, bar.top, bar.right, bar.bottom, kBlack, 4);
        if (dirty > worst) {
            worst = dirty;
            KeepScreen(desktop, std::string("start-") + c.name + "-bars");
        }
    }
    return {worst, shots};
}

class StartInFullScreenProgramTest : public ::testing::TestWithParam<HeldStartCase> {
protected:
    BuiltDemoFolder folder_{"fullscreen-start"};
};

TEST_P(StartInFullScreenProgramTest, EndsInARealFullScreenThatAltEnterLeaves)
{
    const HeldStartCase& c = GetParam();
    const bool lateManager =
        c.holdFrom == HoldFrom::ManagerStartsDuringTheSwitch || c.holdFrom == HoldFrom::ManagerStartsAfterTheSwitch;
    VirtualDesktop desktop(c.width, c.height, lateManager ? "" : c.windowManager);
    if (const std::string skip = DesktopSkip(desktop, true); !skip.empty())
        GTEST_SKIP() << skip;
    if (lateManager && !ProgramOnPath(c.windowManager))
        GTEST_SKIP() << c.windowManager << " is not installed (scripts/setup installs it)";
    if (!ProgramOnPath("xmessage"))
        GTEST_SKIP() << "no probe to show: xmessage is not installed (scripts/setup installs it)";
    KeepScreenOnFailure keep{desktop, std::string("start-") + c.name};
    ASSERT_EQ(folder_.Prepare(kBootScript), "");
    if (!lateManager) {
        ASSERT_TRUE(WaitUntilTheManagerTakesWindows(desktop)) << c.windowManager << " takes no window over";
    }

    std::optional<StoppedWindowManager> hold;
    if (c.holdFrom == HoldFrom::BeforeTheWindow) {
        Tell(folder_.Run());
        hold.emplace(desktop);
        ASSERT_TRUE(hold->Stopped());
    }
    ProgramRun run(folder_.Run() / "vireo", folder_.Run(), folder_.Runtime(), {},
                   {{"DISPLAY", desktop.Display()}, {"SDL_VIDEODRIVER", "x11"}});
    if (c.holdFrom == HoldFrom::BeforeTheWindow) {
        ASSERT_TRUE(WaitForWindow(desktop)) << run.ErrorOutputSoFar();
        std::this_thread::sleep_for(500ms);
    } else if (lateManager) {
        ASSERT_TRUE(WaitForFile(folder_.Run() / "shown.txt", 60s)) << run.ErrorOutputSoFar();
        Tell(folder_.Run());
        const bool during = c.holdFrom == HoldFrom::ManagerStartsDuringTheSwitch;
        ASSERT_TRUE(WaitForFile(folder_.Run() / (during ? "asking.txt" : "asked.txt"), 60s)) << run.ErrorOutputSoFar();
        desktop.StartWindowManager(c.windowManager);
        ASSERT_EQ(desktop.Failure(), "");
        ASSERT_TRUE(WaitUntilTheManagerTakesWindows(desktop)) << c.windowManager << " takes no window over";
    } else {
        ASSERT_TRUE(WaitForFile(folder_.Run() / "shown.txt", 60s)) << run.ErrorOutputSoFar();
        hold.emplace(desktop);
        ASSERT_TRUE(hold->Stopped());
        Tell(folder_.Run());
        ASSERT_TRUE(WaitForFile(folder_.Run() / "asking.txt", 60s)) << run.ErrorOutputSoFar();
        // A moment for the request to reach the manager; the switch waits for it far longer.
        std::this_thread::sleep_for(300ms);
        ASSERT_FALSE(fs::exists(folder_.Run() / "asked.txt"))
            << "the switch was over before the manager went on: the test held nothing up";
    }
    if (hold)
        hold->LetGo();
    // From the end of the switch the screen shows the game's own frames only: nothing of what the
    // screen held before (the manager's frame of the window, the picture at its old place) is
    // left in the bars while the boot script goes on and the scene starts.
    const auto [dirtyBars, shots] = WorstBarsUntilTheSceneHasRun(desktop, folder_.Run(), c);
    EXPECT_EQ(dirtyBars, 0) << "pixels other than black in the bars, the worst of " << shots
                            << " screens in full screen (kept as start-" << c.name << "-bars.png)";
    ASSERT_TRUE(WaitForFile(folder_.Run() / "started.txt", 60s)) << run.ErrorOutputSoFar();
    // Whatever the manager still does with the window after the switch is over.
    std::this_thread::sleep_for(TestSupport::Scaled(1s));

    // Without a manager at the request, a display larger than the picture cannot be covered:
    // the request is refused aloud and the window stays, and a manager that comes later leaves it
    // so. Otherwise the start ends in full screen.
    const bool refused = run.ErrorOutputSoFar().find("no full screen") != std::string::npos;
    const bool mayBeRefused = lateManager && (c.width != kPictureWidth || c.height != kPictureHeight);
    if (!mayBeRefused) {
        EXPECT_FALSE(refused) << run.ErrorOutputSoFar();
    }
    if (c.holdFrom == HoldFrom::ManagerStartsAfterTheSwitch) {
        EXPECT_EQ(refused, mayBeRefused) << run.ErrorOutputSoFar();
    }
    if (refused) {
        ExpectAWindowOfThePicture(desktop);
    } else {
        ExpectAFullScreen(desktop, c);
    }

    // The next press switches once, to the other mode, which is had.
    ASSERT_TRUE(desktop.PressAltEnter("Vireo"));
    const std::string next = refused ? "switch1-1.txt" : "switch1-0.txt";
    ASSERT_TRUE(WaitForFile(folder_.Run() / next, 30s))
        << "no switch to " << next << ": " << ::testing::PrintToString(SwitchFiles(folder_.Run())) << "\n"
        << run.ErrorOutputSoFar();
    std::this_thread::sleep_for(TestSupport::Scaled(1s));
    EXPECT_EQ(SwitchFiles(folder_.Run()), std::vector<std::string>{next});
    if (refused) {
        ExpectAFullScreen(desktop, c);
    } else {
        ExpectAWindowOfThePicture(desktop);
    }

    const std::string errors = run.ErrorOutputSoFar();
    run.Signal(SIGTERM);
    const ProgramResult result = run.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.endingSignal << ": " << result.errorOutput;
    EXPECT_EQ(errors.find("no full screen"), errors.rfind("no full screen")) << "more than one refusal: " << errors;
}

// A manager that is held up does not map the window: the program waits for it, and a request to
// quit ends the program normally meanwhile, with nothing shown and the manager still held.
class QuitBeforeTheWindowIsShownProgramTest : public ::testing::TestWithParam<int> {
protected:
    BuiltDemoFolder folder_{"fullscreen-unshown"};
};

TEST_P(QuitBeforeTheWindowIsShownProgramTest, EndsNormallyWhileTheManagerHoldsTheWindow)
{
    VirtualDesktop desktop(1920, 1080, "openbox");
    if (const std::string skip = DesktopSkip(desktop, false); !skip.empty())
        GTEST_SKIP() << skip;
    if (!ProgramOnPath("xmessage"))
        GTEST_SKIP() << "no probe to show: xmessage is not installed (scripts/setup installs it)";
    ASSERT_EQ(folder_.Prepare(kBootScript), "");
    ASSERT_TRUE(WaitUntilTheManagerTakesWindows(desktop)) << "openbox takes no window over";

    StoppedWindowManager hold(desktop);
    ASSERT_TRUE(hold.Stopped());
    ProgramRun run(folder_.Run() / "vireo", folder_.Run(), folder_.Runtime(), {},
                   {{"DISPLAY", desktop.Display()}, {"SDL_VIDEODRIVER", "x11"}});
    ASSERT_TRUE(WaitForWindow(desktop)) << run.ErrorOutputSoFar();
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(fs::exists(folder_.Run() / "shown.txt")) << "the window was shown: the test held nothing up";

    run.Signal(GetParam());
    const ProgramResult result = run.Wait(std::chrono::duration_cast<std::chrono::seconds>(TestSupport::Scaled(15s)));
    EXPECT_FALSE(result.timedOut) << "the program did not end while the manager held its window";
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.endingSignal << ": " << result.errorOutput;
    EXPECT_FALSE(fs::exists(folder_.Run() / "shown.txt"));
}

INSTANTIATE_TEST_SUITE_P(Desktops, QuitBeforeTheWindowIsShownProgramTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Terminate" : "Interrupt");
                         });

INSTANTIATE_TEST_SUITE_P(Desktops, StartInFullScreenProgramTest, ::testing::ValuesIn(kHeldStartCases),
                         [](const ::testing::TestParamInfo<HeldStartCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace GameTests
