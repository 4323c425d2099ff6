// Full screen as a person sees it: the built program, beside the demo archive, on a virtual X
// server whose only mode is its desktop's (no 1280 x 720 mode), with and without a window
// manager. A second archive's boot script starts the demo's playable scene and asks for full
// screen at 1280 x 720; the screen is then read back. A manager that carries the request out
// gives a window covering the desktop with the scene whole and centred between black bars; one
// that does not (none, twm) leaves the 1280 x 720 window with the scene laid out for it, and
// standard error says so. A screen that is not as wanted stays in build/tests/fullscreen-shots/
// for a person to look at.

#include "tests/app/startup/ProgramRun.h"
#include "tests/game/fullscreen/DesktopRunSupport.h"
#include "tests/game/fullscreen/VirtualDesktop.h"
#include "tests/game/support/BuiltDemoFolder.h"
#include "tests/game/scene/SceneLayout.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace GameTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr std::uint32_t kBlack = 0xFF000000;

// Starts the demo's scene and says so with started.txt. Full screen is asked for at 1280 x 720 by
// the script itself on the second tick, or by Alt+Enter from the test; once the scene has run for
// a while after the request, ready.txt says so. It goes on until the test ends it.
constexpr char kBootScript[] = R"(
SetWindowText("Vireo");
if (kAskItself && kAtBoot)
  SetWindowMode(1280, 720, true, false, false);
orrery.CompileFile("data/script/scene.nut", null);
StartScene();
ticks <- 0;
altDown <- false;
requestTick <- kAskItself ? (kAtBoot ? 1 : 2) : 0;
function Say(name) {
  local f = file(name, "w");
  f.writen('r', 'c');
  f.close();
}
orrery.SetGlobalUpdateFunction(function() {
  ++::ticks;
  if (::ticks == 2 && kAskItself && !kAtBoot)
    SetWindowMode(1280, 720, true, false, false);
  if (::ticks == 5)
    Say("started.txt");
  // Alt+Enter switches at the next tick: the switch has been made once Alt is up again.
  local alt = orrery.IsKeyDown(56);
  if (::altDown && !alt && ::requestTick == 0)
    ::requestTick = ::ticks;
  ::altDown = alt;
  UpdateScene();
  if (::requestTick > 0 && ::ticks == ::requestTick + 20)
    Say("ready.txt");
});
)";

struct DesktopCase {
    const char* name;
    int width;
    int height;
    const char* windowManager;  // empty: none
    bool carriesOut;            // whether the manager makes a window full screen when asked
    bool altEnter;              // asked by Alt+Enter rather than by the script's SetWindowMode
    bool atBoot = false;        // asked by the boot script itself, before the game's first tick
};

const DesktopCase kDesktops[] = {
    {"Openbox1920x1080", 1920, 1080, "openbox", true, false},
    {"Openbox1366x768", 1366, 768, "openbox", true, false},
    {"Icewm1920x1080", 1920, 1080, "icewm", true, false},
    {"NoWindowManager1920x1080", 1920, 1080, "", false, false},
    {"NoWindowManager1366x768", 1366, 768, "", false, false},
    {"Twm1920x1080", 1920, 1080, "twm", false, false},
    {"AltEnterOpenbox1920x1080", 1920, 1080, "openbox", true, true},
    {"AltEnterNoWindowManager1366x768", 1366, 768, "", false, true},
    // Fluxbox and metacity, and desktops of 1280 x 720, where the mode asked for is the desktop's
    // own: a manager that leaves the window framed there has not made it cover the display,
    // however large its client area is, and that is said.
    {"Fluxbox1920x1080", 1920, 1080, "fluxbox", true, false},
    {"Metacity1920x1080", 1920, 1080, "metacity", true, false},
    {"AltEnterMetacity1920x1080", 1920, 1080, "metacity", true, true},
    {"Openbox1280x720", 1280, 720, "openbox", true, false},
    {"Icewm1280x720", 1280, 720, "icewm", true, false},
    {"Metacity1280x720", 1280, 720, "metacity", true, false},
    {"Fluxbox1280x720", 1280, 720, "fluxbox", false, false},
    {"AltEnterFluxbox1280x720", 1280, 720, "fluxbox", false, true},
    {"Twm1280x720", 1280, 720, "twm", false, false},
    // Without a manager the window is simply placed over the whole display, without a frame.
    {"NoWindowManager1280x720", 1280, 720, "", true, false},
    // Asked for while the window manager may not have taken the just-shown window over yet.
    {"BootOpenbox2560x1440", 2560, 1440, "openbox", true, false, true},
    {"BootMetacity1920x1080", 1920, 1080, "metacity", true, false, true},
    // A manager that keeps its panel over a full-screen window that does not have the keyboard.
    {"BootIcewm1920x1080", 1920, 1080, "icewm", true, false, true},
    {"BootIcewm1280x720", 1280, 720, "icewm", true, false, true},
};

double Share(int count, int left, int top, int right, int bottom)
{
    return static_cast<double>(count) / ((right - left) * (bottom - top));
}

class FullScreenProgramTest : public ::testing::TestWithParam<DesktopCase> {
protected:
    BuiltDemoFolder folder_{"fullscreen"};
};

// The scene's 1280 x 720 picture with its top-left corner at origin: the sky where nothing
// stands, the hero standing at its start with sky above it, and the picture reaching all four
// of its edges.
void ExpectTheSceneAt(const ShotFrame& screen, int originX, int originY)
{
    const auto moved = [&](const Rect& r) { return Rect{r.left + originX, r.top + originY, r.right + originX, r.bottom + originY}; };
    const Rect sky = moved(kEmptySky);
    EXPECT_GT(Share(screen.CountNear(sky.left, sky.top, sky.right, sky.bottom, SkyColor()), sky.left, sky.top, sky.right,
                    sky.bottom),
              0.95)
        << "the empty sky";
    const Rect hero = moved(kHeroStart);
    EXPECT_GT(Share(screen.CountDiffering(hero.left, hero.top, hero.right, hero.bottom, SkyColor()), hero.left, hero.top,
                    hero.right, hero.bottom),
              0.8)
        << "the hero at its start";
    const Rect aboveHero{hero.left, hero.top - kHeroHeight, hero.right, hero.top};
    EXPECT_GT(Share(screen.CountNear(aboveHero.left, aboveHero.top, aboveHero.right, aboveHero.bottom, SkyColor()),
                    aboveHero.left, aboveHero.top, aboveHero.right, aboveHero.bottom),
              0.95)
        << "the sky above the hero";
    constexpr int kInside = 3;
    for (const auto& [x, y] : {std::pair{kInside, kInside}, std::pair{kScreenWidth - 1 - kInside, kInside},
                               std::pair{kInside, kScreenHeight - 1 - kInside},
                               std::pair{kScreenWidth - 1 - kInside, kScreenHeight - 1 - kInside}}) {
        // A framed window on a desktop of its own size reaches past the screen's edge.
        if (originX + x >= screen.width || originY + y >= screen.height)
            continue;
        EXPECT_NE(screen.CountDiffering(originX + x, originY + y, originX + x + 1, originY + y + 1, kBlack, 4), 0)
            << "the scene's corner at " << x << ", " << y << " is black";
    }
}

TEST_P(FullScreenProgramTest, TheSceneShowsWholeCentredInFullScreenOrTheWindowStaysAndSaysSo)
{
    const DesktopCase& desktopCase = GetParam();
    VirtualDesktop desktop(desktopCase.width, desktopCase.height, desktopCase.windowManager);
    if (const std::string skip = DesktopSkip(desktop, desktopCase.altEnter); !skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_EQ(folder_.Prepare(std::string("const kAskItself = ") + (desktopCase.altEnter ? "false" : "true") + ";\n" +
                              "const kAtBoot = " + (desktopCase.atBoot ? "true" : "false") + ";\n" + kBootScript),
              "");

    ProgramRun run(folder_.Run() / "vireo", folder_.Run(), folder_.Runtime(), {},
                   {{"DISPLAY", desktop.Display()}, {"SDL_VIDEODRIVER", "x11"}});
    ASSERT_TRUE(WaitForFile(folder_.Run() / "started.txt", 60s)) << run.ErrorOutputSoFar();
    if (desktopCase.altEnter) {
        ASSERT_TRUE(desktop.PressAltEnter("Vireo"));
    }
    ASSERT_TRUE(WaitForFile(folder_.Run() / "ready.txt", 30s)) << run.ErrorOutputSoFar();

    // A loaded machine may show the first frames of the new size, or the manager's last move,
    // a while after the scene has run on: the screen is read once it shows the window where it
    // is to be with the scene's sky in it, or at the end of the wait, as it is then.
    ShotFrame screen;
    std::optional<WindowPlace> window;
    const auto settled = [&] {
        if (!desktop.Shoot(screen) || !(window = desktop.FindWindow("Vireo")))
            return false;
        const bool placed = desktopCase.carriesOut
                                ? window->left == 0 && window->top == 0 && window->width == desktopCase.width &&
                                      window->height == desktopCase.height
                                : window->width == kScreenWidth && window->height == kScreenHeight;
        const int originX = desktopCase.carriesOut ? (desktopCase.width - kScreenWidth) / 2 : window->left;
        const int originY = desktopCase.carriesOut ? (desktopCase.height - kScreenHeight) / 2 : window->top;
        const Rect sky{kEmptySky.left + originX, kEmptySky.top + originY, kEmptySky.right + originX,
                       kEmptySky.bottom + originY};
        // With the bars all black: a manager's panel may stay over the window for a moment.
        const bool barsBlack = !desktopCase.carriesOut ||
                               (screen.CountDiffering(0, 0, originX, desktopCase.height, kBlack, 4) == 0 &&
                                screen.CountDiffering(0, originY + kScreenHeight, desktopCase.width,
                                                      desktopCase.height, kBlack, 4) == 0);
        return placed && barsBlack &&
               Share(screen.CountNear(sky.left, sky.top, sky.right, sky.bottom, SkyColor()), sky.left, sky.top,
                     sky.right, sky.bottom) > 0.95;
    };
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(10s);
    while (!settled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(200ms);
    ASSERT_GT(screen.width, 0) << "the screen could not be read";
    const std::string errors = run.ErrorOutputSoFar();
    run.Signal(SIGTERM);
    const ProgramResult result = run.Wait(30s);
    // A signal ends the run normally on every desktop, also while a window manager is still
    // taking its frame away from the window.
    EXPECT_FALSE(result.timedOut) << result.errorOutput;
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.endingSignal << ": " << result.errorOutput;
    // The screen stays for a person to look at when something was not as wanted.
    KeepScreenOnFailure keep{desktop, desktopCase.name};

    ASSERT_TRUE(window.has_value());
    if (desktopCase.carriesOut) {
        EXPECT_EQ(window->left, 0);
        EXPECT_EQ(window->top, 0);
        EXPECT_EQ(window->width, desktopCase.width);
        EXPECT_EQ(window->height, desktopCase.height);
        EXPECT_EQ(errors.find("no full screen"), std::string::npos) << errors;
        const int barX = (desktopCase.width - kScreenWidth) / 2;
        const int barY = (desktopCase.height - kScreenHeight) / 2;
        ExpectTheSceneAt(screen, barX, barY);
        // The bars: black all along, on each side of the picture.
        EXPECT_EQ(screen.CountDiffering(0, 0, barX, desktopCase.height, kBlack, 4), 0) << "left bar";
        EXPECT_EQ(screen.CountDiffering(barX + kScreenWidth, 0, desktopCase.width, desktopCase.height, kBlack, 4), 0)
            << "right bar";
        EXPECT_EQ(screen.CountDiffering(0, 0, desktopCase.width, barY, kBlack, 4), 0) << "top bar";
        EXPECT_EQ(screen.CountDiffering(0, barY + kScreenHeight, desktopCase.width, desktopCase.height, kBlack, 4), 0)
            << "bottom bar";
    } else {
        EXPECT_EQ(window->width, kScreenWidth);
        EXPECT_EQ(window->height, kScreenHeight);
        EXPECT_NE(errors.find("vireo: no full screen could be had"), std::string::npos) << errors;
        EXPECT_NE(errors.find("window manager"), std::string::npos) << errors;
        EXPECT_NE(errors.find("the window stays"), std::string::npos) << errors;
        ExpectTheSceneAt(screen, window->left, window->top);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, FullScreenProgramTest, ::testing::ValuesIn(kDesktops),
                         [](const ::testing::TestParamInfo<DesktopCase>& info) { return std::string(info.param.name); });


// Counts what the switches do: each switch that is had records the mode in config_data and saves
// it, which leaves switch1.txt, switch2.txt, ... behind; each refused one is said on standard
// error. The K key, when it reaches the game, leaves key.txt.
constexpr char kCountingScript[] = R"(
const kAskItself = false;
const kAtBoot = false;
config_data <- { window_mode = 0 };
saves <- 0;
function SaveSystemConfig() {
  ++::saves;
  Say("switch" + ::saves + ".txt");
}
)";

// Follows the boot script: the scene's update also notes the K key.
constexpr char kKeyWatchScript[] = R"(
sceneUpdate <- UpdateScene;
function UpdateScene() {
  if (orrery.IsKeyDown(37))
    Say("key.txt");
  ::sceneUpdate();
}
)";

int CountFilesStartingWith(const fs::path& folder, const std::string& prefix)
{
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            ++count;
    }
    return count;
}


struct HeldKeyCase {
    const char* name;
    const char* windowManager;  // empty: none
};

// metacity takes the keyboard from the window for a moment while it makes it full screen: the
// repeats after that are of a key still held, not new presses.
const HeldKeyCase kHeldKeyDesktops[] = {{"Openbox", "openbox"}, {"Metacity", "metacity"}, {"NoWindowManager", ""}};

class HeldAltEnterTest : public ::testing::TestWithParam<HeldKeyCase> {
protected:
    BuiltDemoFolder folder_{"heldkey"};
};

// The server repeats Enter about twenty times in 1.5 s; only the press itself switches.
TEST_P(HeldAltEnterTest, OnePressSwitchesOnce)
{
    VirtualDesktop desktop(1920, 1080, GetParam().windowManager);
    if (const std::string skip = DesktopSkip(desktop, true); !skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_EQ(folder_.Prepare(std::string(kCountingScript) + kBootScript), "");
    ProgramRun run(folder_.Run() / "vireo", folder_.Run(), folder_.Runtime(), {},
                   {{"DISPLAY", desktop.Display()}, {"SDL_VIDEODRIVER", "x11"}});
    ASSERT_TRUE(WaitForFile(folder_.Run() / "started.txt", 60s)) << run.ErrorOutputSoFar();
    ASSERT_TRUE(desktop.HoldAltEnter("Vireo", 1500ms));
    ASSERT_TRUE(WaitForFile(folder_.Run() / "ready.txt", 120s)) << run.ErrorOutputSoFar();

    const std::string errors = run.ErrorOutputSoFar();
    const int had = CountFilesStartingWith(folder_.Run(), "switch");
    const int refused = CountOccurrences(errors, "no full screen could be had");
    EXPECT_EQ(had + refused, 1) << had << " switches had, " << refused << " refused: " << errors;
    if (*GetParam().windowManager != '\0') {
        EXPECT_EQ(had, 1) << errors;
    }
    run.Signal(SIGTERM);
    const ProgramResult result = run.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.endingSignal << ": " << result.errorOutput;
}

INSTANTIATE_TEST_SUITE_P(Desktops, HeldAltEnterTest, ::testing::ValuesIn(kHeldKeyDesktops),
                         [](const ::testing::TestParamInfo<HeldKeyCase>& info) { return std::string(info.param.name); });

// Under metacity, Alt+Enter four times over (into full screen and out, twice): after each switch
// the window is on the screen, where what was said puts it, and keys reach the game.
TEST(MetacityTest, AltEnterNeverLeavesTheWindowHidden)
{
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    VirtualDesktop desktop(kWidth, kHeight, "metacity");
    if (const std::string skip = DesktopSkip(desktop, true); !skip.empty())
        GTEST_SKIP() << skip;
    BuiltDemoFolder folder("metacity");
    ASSERT_EQ(folder.Prepare(std::string(kCountingScript) + kBootScript + kKeyWatchScript), "");
    ProgramRun run(folder.Run() / "vireo", folder.Run(), folder.Runtime(), {},
                   {{"DISPLAY", desktop.Display()}, {"SDL_VIDEODRIVER", "x11"}});
    ASSERT_TRUE(WaitForFile(folder.Run() / "started.txt", 60s)) << run.ErrorOutputSoFar();

    const auto switchesSoFar = [&] {
        return std::pair{CountFilesStartingWith(folder.Run(), "switch"),
                         CountOccurrences(run.ErrorOutputSoFar(), "no full screen could be had")};
    };
    for (int press = 1; press <= 4; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        const auto [hadBefore, refusedBefore] = switchesSoFar();
        ASSERT_TRUE(desktop.PressAltEnter("Vireo"));
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(30s);
        std::pair<int, int> now = switchesSoFar();
        while (now.first + now.second == hadBefore + refusedBefore && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
            now = switchesSoFar();
        }
        const auto [had, refused] = now;
        ASSERT_EQ(had + refused, hadBefore + refusedBefore + 1) << run.ErrorOutputSoFar();
        // Whatever the manager still does with the window after the switch is over.
        std::this_thread::sleep_for(TestSupport::Scaled(1s));

        const std::optional<WindowPlace> window = desktop.FindWindow("Vireo");
        ASSERT_TRUE(window.has_value());
        EXPECT_TRUE(window->viewable) << "the window is hidden: " << run.ErrorOutputSoFar();
        const bool fullScreen = had % 2 == 1;
        if (fullScreen) {
            ExpectCoversTheDisplay(*window, kWidth, kHeight);
        } else {
            EXPECT_EQ(window->width, kScreenWidth);
            EXPECT_EQ(window->height, kScreenHeight);
        }
        // Held until the game has seen it: a loaded machine may draw a frame for longer than a
        // short press lasts.
        fs::remove(folder.Run() / "key.txt");
        ASSERT_TRUE(desktop.HoldKey("Vireo", "k"));
        EXPECT_TRUE(WaitForFile(folder.Run() / "key.txt", 10s)) << "the K key did not reach the game";
        ASSERT_TRUE(desktop.ReleaseKey("k"));
    }
    run.Signal(SIGTERM);
    const ProgramResult result = run.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.endingSignal << ": " << result.errorOutput;
}

// What a loaded machine does to one press under metacity, made on purpose: Alt+Enter goes down
// and stays down long enough for the server to repeat Enter, and the program is held
// up (stopped, then let go on) for a moment while metacity takes the keyboard from the window and
// gives it back, so that the window reads both at once; or metacity itself is held up. Each press
// is one switch, at whatever moment of the switch the hold comes.
struct LoadedPressCase {
    const char* name;
    bool holdProgram;  // else the window manager
};

const LoadedPressCase kLoadedPressCases[] = {{"WindowManagerHeldUp", false}, {"ProgramHeldUp", true}};

class MetacityUnderLoadTest : public ::testing::TestWithParam<LoadedPressCase> {};

TEST_P(MetacityUnderLoadTest, EachPressSwitchesOnce)
{
    VirtualDesktop desktop(1920, 1080, "metacity");
    if (const std::string skip = DesktopSkip(desktop, true); !skip.empty())
        GTEST_SKIP() << skip;
    BuiltDemoFolder folder("metacity-loaded");
    ASSERT_EQ(folder.Prepare(std::string(kCountingScript) + kBootScript), "");
    ProgramRun run(folder.Run() / "vireo", folder.Run(), folder.Runtime(), {},
                   {{"DISPLAY", desktop.Display()}, {"SDL_VIDEODRIVER", "x11"}});
    ASSERT_TRUE(WaitForFile(folder.Run() / "started.txt", 60s)) << run.ErrorOutputSoFar();
    // Alt and Enter go down together.
    constexpr auto lead = 0ms;
    // The hold begins at these moments after Enter goes down.
    const std::chrono::milliseconds holdsAfterEnter[] = {20ms, 60ms, 120ms, 200ms};
    int press = 0;
    for (const std::chrono::milliseconds holdAfter : holdsAfterEnter) {
        ++press;
        std::thread player([&] { desktop.HoldAltEnter("Vireo", 1000ms, lead); });
        std::this_thread::sleep_for(lead + holdAfter);
        if (GetParam().holdProgram) {
            run.Signal(SIGSTOP);
            std::this_thread::sleep_for(300ms);
            run.Continue();
        } else {
            desktop.HoldWindowManager(300ms);
        }
        player.join();
        ASSERT_TRUE(WaitForFile(folder.Run() / ("switch" + std::to_string(press) + ".txt"), 60s))
            << run.ErrorOutputSoFar();
        // A second switch of the same press came 1 to 4 s after the first.
        std::this_thread::sleep_for(TestSupport::Scaled(4s));
        EXPECT_EQ(CountFilesStartingWith(folder.Run(), "switch"), press)
            << "press " << press << " (held up " << holdAfter.count() << " ms after Enter went down): "
            << run.ErrorOutputSoFar();
    }
    EXPECT_EQ(CountOccurrences(run.ErrorOutputSoFar(), "no full screen could be had"), 0) << run.ErrorOutputSoFar();
    run.Signal(SIGTERM);
    const ProgramResult result = run.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.endingSignal << ": " << result.errorOutput;
}

INSTANTIATE_TEST_SUITE_P(Desktops, MetacityUnderLoadTest, ::testing::ValuesIn(kLoadedPressCases),
                         [](const ::testing::TestParamInfo<LoadedPressCase>& info) { return std::string(info.param.name); });

// A program that types into a window (rather than through the keyboard) may send it a key
// release while the keyboard still holds the key: the server goes on repeating the key, and its
// repeats are not new presses. The program is held up (stopped, then let go on) around the
// made-up release, so that it reads the release and the repeats after it together, as a loaded
// machine does.
const HeldKeyCase kMadeUpReleaseDesktops[] = {{"Metacity", "metacity"}, {"Openbox", "openbox"}};

class MadeUpReleaseTest : public ::testing::TestWithParam<HeldKeyCase> {};

TEST_P(MadeUpReleaseTest, TheRepeatsAfterItDoNotSwitchAgain)
{
    VirtualDesktop desktop(1920, 1080, GetParam().windowManager);
    if (const std::string skip = DesktopSkip(desktop, true); !skip.empty())
        GTEST_SKIP() << skip;
    BuiltDemoFolder folder("made-up-release");
    ASSERT_EQ(folder.Prepare(std::string(kCountingScript) + kBootScript), "");
    ProgramRun run(folder.Run() / "vireo", folder.Run(), folder.Runtime(), {},
                   {{"DISPLAY", desktop.Display()}, {"SDL_VIDEODRIVER", "x11"}});
    ASSERT_TRUE(WaitForFile(folder.Run() / "started.txt", 60s)) << run.ErrorOutputSoFar();
    ASSERT_TRUE(desktop.HoldKey("Vireo", "alt"));
    ASSERT_TRUE(desktop.HoldKey("Vireo", "Return"));
    ASSERT_TRUE(WaitForFile(folder.Run() / "switch1.txt", 60s)) << run.ErrorOutputSoFar();
    // Past the server's repeat delay, then the made-up release with the repeats after it.
    std::this_thread::sleep_for(1s);
    run.Signal(SIGSTOP);
    ASSERT_TRUE(run.WaitUntilStopped(10s));
    const bool sent = desktop.SendMadeUpRelease("Vireo", XK_Return);
    std::this_thread::sleep_for(300ms);
    run.Continue();
    ASSERT_TRUE(sent);
    std::this_thread::sleep_for(TestSupport::Scaled(1s));
    ASSERT_TRUE(desktop.ReleaseKey("Return"));
    ASSERT_TRUE(desktop.ReleaseKey("alt"));
    // A second switch would come within the frames after the repeats were read.
    std::this_thread::sleep_for(TestSupport::Scaled(3s));
    const std::string errors = run.ErrorOutputSoFar();
    EXPECT_EQ(CountFilesStartingWith(folder.Run(), "switch"), 1) << errors;
    EXPECT_EQ(CountOccurrences(errors, "no full screen could be had"), 0) << errors;
    run.Signal(SIGTERM);
    const ProgramResult result = run.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.endingSignal << ": " << result.errorOutput;
}

INSTANTIATE_TEST_SUITE_P(Desktops, MadeUpReleaseTest, ::testing::ValuesIn(kMadeUpReleaseDesktops),
                         [](const ::testing::TestParamInfo<HeldKeyCase>& info) { return std::string(info.param.name); });

// Follows the boot script: right.txt says whether the game holds the Right key (1 or 0), written
// each time that changes.
constexpr char kRightWatchScript[] = R"(
rightUpdate <- UpdateScene;
rightHeld <- false;
function UpdateScene() {
  local right = orrery.IsKeyDown(205);
  if (right != ::rightHeld) {
    ::rightHeld = right;
    local f = file("right.txt", "w");
    f.writen(right ? '1' : '0', 'c');
    f.close();
  }
  ::rightUpdate();
}
)";

// Waits until right.txt says what is wanted ('1' held, '0' not); false when it does not in time.
bool WaitForRight(const fs::path& folder, char wanted, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(limit);
    for (;;) {
        char said = 0;
        std::ifstream(folder / "right.txt").get(said);
        if (said == wanted)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

class HeldKeyAcrossSwitchTest : public ::testing::TestWithParam<HeldKeyCase> {};

// Right is held from a second before Alt+Enter until well after the switch, into full screen and
// back: once the switch is over, the game holds Right until the key is let go. metacity takes
// the keyboard from the window for a moment during a switch; what the keyboard holds when the
// window has it back is the server's to say (the server repeats only Enter, the key pressed last).
TEST_P(HeldKeyAcrossSwitchTest, TheGameHoldsTheKeyUntilItIsLetGo)
{
    VirtualDesktop desktop(1920, 1080, GetParam().windowManager);
    if (const std::string skip = DesktopSkip(desktop, true); !skip.empty())
        GTEST_SKIP() << skip;
    BuiltDemoFolder folder("held-right");
    ASSERT_EQ(folder.Prepare(std::string(kCountingScript) + kBootScript + kRightWatchScript), "");
    ProgramRun run(folder.Run() / "vireo", folder.Run(), folder.Runtime(), {},
                   {{"DISPLAY", desktop.Display()}, {"SDL_VIDEODRIVER", "x11"}});
    ASSERT_TRUE(WaitForFile(folder.Run() / "started.txt", 60s)) << run.ErrorOutputSoFar();
    const auto switchesSoFar = [&] {
        return CountFilesStartingWith(folder.Run(), "switch") +
               CountOccurrences(run.ErrorOutputSoFar(), "no full screen could be had");
    };
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        ASSERT_TRUE(desktop.HoldKey("Vireo", "Right"));
        ASSERT_TRUE(WaitForRight(folder.Run(), '1', 10s)) << "Right did not reach the game";
        std::this_thread::sleep_for(1s);
        const int before = switchesSoFar();
        ASSERT_TRUE(desktop.PressAltEnter("Vireo"));
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(30s);
        while (switchesSoFar() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        ASSERT_EQ(switchesSoFar(), before + 1) << run.ErrorOutputSoFar();
        // Held on after the switch as the player did; a busy machine may give the window the
        // keyboard back later still.
        std::this_thread::sleep_for(3s);
        EXPECT_TRUE(WaitForRight(folder.Run(), '1', 10s)) << "the game let go of Right while it was held: " << run.ErrorOutputSoFar();
        ASSERT_TRUE(desktop.ReleaseKey("Right"));
        EXPECT_TRUE(WaitForRight(folder.Run(), '0', 10s)) << "the game still holds Right after it was let go: " << run.ErrorOutputSoFar();
    }
    run.Signal(SIGTERM);
    const ProgramResult result = run.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.endingSignal << ": " << result.errorOutput;
}

INSTANTIATE_TEST_SUITE_P(Desktops, HeldKeyAcrossSwitchTest, ::testing::ValuesIn(kHeldKeyDesktops),
                         [](const ::testing::TestParamInfo<HeldKeyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace GameTests

// Later entries into full screen, signals during a switch, a refused request with half rate and
// a window the player moved: each way in goes through the same switch. The boot script below
// switches on the ticks it is given once the test says so (go.txt), and says each switch
// (switched-N.txt, N counting every switch, Alt+Enter ones too) 20 ticks after it; asking.txt is
// written just before a request of its own.
namespace GameTests {
namespace {

constexpr char kSwitchingScript[] = R"(
SetWindowText("Vireo");
orrery.CompileFile("data/script/scene.nut", null);
StartScene();
ticks <- 0;
switches <- 0;
sayAt <- 0;
going <- false;
rateMark <- 0;
rateStart <- 0;
rateTicks <- 0;
rateSaid <- false;
// Alt+Enter records the mode it switched to and saves it: each switch it makes counts.
config_data <- { window_mode = 0 };
function SaveSystemConfig() {
  ++::switches;
  ::sayAt = ::ticks + 20;
}
function Say(name, text = "rc") {
  local f = file(name, "w");
  foreach (c in text)
    f.writen(c, 'c');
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
function Switch(fullScreen) {
  Say("asking.txt");
  SetWindowMode(1280, 720, fullScreen, false, kHalfRate);
  ++::switches;
  ::sayAt = ::ticks + 20;
}
orrery.SetGlobalUpdateFunction(function() {
  ++::ticks;
  if (::ticks == 5)
    Say("started.txt");
  if (!::going && ::ticks > 5 && Told()) {
    ::going = true;
    ::ticks = 0;
  }
  if (::going && kSwitchTicks.find(::ticks) != null)
    Switch(::switches % 2 == 0);
  UpdateScene();
  if (::ticks == ::sayAt)
    Say("switched-" + ::switches + ".txt", GetFPS().tostring());
  // From kFpsTick on: the ticks a second over three whole seconds, and the frames of the last.
  if (::going && kFpsTick > 0 && ::ticks >= kFpsTick && !::rateSaid) {
    local now = time();
    if (::ticks == kFpsTick)
      ::rateMark = now;
    else if (::rateStart == 0 && now != ::rateMark) {
      ::rateStart = now;
      ::rateTicks = ::ticks;
    } else if (::rateStart != 0 && now - ::rateStart >= 3) {
      Say("rate.txt", ((::ticks - ::rateTicks) / (now - ::rateStart)) + " " + GetFPS());
      ::rateSaid = true;
    }
  }
});
)";

// What the switching script is given: the ticks (after go.txt) of its own requests, which
// alternate full screen and window starting with full screen; the half rate it asks for; and the
// tick (after go.txt) from which it measures its rates (rate.txt: ticks a second, then frames a
// second; 0: never).
std::string SwitchingScript(const std::string& switchTicks, bool halfRate = false, int fpsTick = 0)
{
    return "kSwitchTicks <- [" + switchTicks + "];\nconst kHalfRate = " + (halfRate ? "true" : "false") +
           ";\nconst kFpsTick = " + std::to_string(fpsTick) + ";\n" + kSwitchingScript;
}


std::string SwitchedFile(int switches)
{
    return "switched-" + std::to_string(switches) + ".txt";
}

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Prepares the folder with the script and starts the program on the desktop; once its scene
// runs, the program is handed back (null, with the failure recorded, when it did not get that
// far). The script starts switching when told.
std::unique_ptr<ProgramRun> StartSwitching(const VirtualDesktop& desktop, const BuiltDemoFolder& folder,
                                           const std::string& script)
{
    const std::string prepared = folder.Prepare(script);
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

// --- Every entry into full screen, not just the first -------------------------------------------

struct AgainCase {
    const char* name;
    int width;
    int height;
    const char* windowManager;
    // The script's own requests (ticks after go.txt), then as many Alt+Enter presses; together
    // they enter, leave and enter full screen again.
    const char* scriptTicks;
    int altEnters;
};

const AgainCase kAgainCases[] = {
    {"ScriptOpenbox1920x1080", 1920, 1080, "openbox", "2, 60, 120", 0},
    {"StartFullThenAltEnterOpenbox1366x768", 1366, 768, "openbox", "2", 2},
    {"AltEnterOpenbox1920x1080", 1920, 1080, "openbox", "", 3},
};

class FullScreenAgainProgramTest : public ::testing::TestWithParam<AgainCase> {
protected:
    BuiltDemoFolder folder_{"fullscreen-again"};
};

TEST_P(FullScreenAgainProgramTest, TheSecondEntryShowsTheSceneWholeAndCentredAsTheFirst)
{
    const AgainCase& c = GetParam();
    VirtualDesktop desktop(c.width, c.height, c.windowManager);
    if (const std::string skip = DesktopSkip(desktop, c.altEnters > 0); !skip.empty())
        GTEST_SKIP() << skip;
    KeepScreenOnFailure keep{desktop, std::string("again-") + c.name};
    const std::unique_ptr<ProgramRun> started = StartSwitching(desktop, folder_, SwitchingScript(c.scriptTicks));
    ASSERT_TRUE(started);
    ProgramRun& run = *started;
    Tell(folder_.Run());
    int scriptSwitches = 0;
    for (const char* at = c.scriptTicks; *at != '\0'; ++at)
        scriptSwitches += *at == ',' || at == c.scriptTicks ? 1 : 0;
    if (scriptSwitches > 0) {
        ASSERT_TRUE(WaitForFile(folder_.Run() / SwitchedFile(scriptSwitches), 60s)) << run.ErrorOutputSoFar();
    }
    for (int press = 1; press <= c.altEnters; ++press) {
        ASSERT_TRUE(desktop.PressAltEnter("Vireo"));
        ASSERT_TRUE(WaitForFile(folder_.Run() / SwitchedFile(scriptSwitches + press), 30s)) << run.ErrorOutputSoFar();
    }

    ShotFrame screen;
    ASSERT_TRUE(desktop.Shoot(screen));
    const std::optional<WindowPlace> window = desktop.FindWindow("Vireo");
    const std::string errors = run.ErrorOutputSoFar();
    run.Signal(SIGTERM);
    const ProgramResult result = run.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.endingSignal << ": " << result.errorOutput;

    ASSERT_TRUE(window.has_value());
    ExpectCoversTheDisplay(*window, c.width, c.height);
    EXPECT_EQ(errors.find("no full screen"), std::string::npos) << errors;
    const int barX = (c.width - kScreenWidth) / 2;
    const int barY = (c.height - kScreenHeight) / 2;
    ExpectTheSceneAt(screen, barX, barY);
    EXPECT_EQ(screen.CountDiffering(0, 0, barX, c.height, kBlack, 4), 0) << "left bar";
    EXPECT_EQ(screen.CountDiffering(barX + kScreenWidth, 0, c.width, c.height, kBlack, 4), 0) << "right bar";
    EXPECT_EQ(screen.CountDiffering(0, 0, c.width, barY, kBlack, 4), 0) << "top bar";
    EXPECT_EQ(screen.CountDiffering(0, barY + kScreenHeight, c.width, c.height, kBlack, 4), 0) << "bottom bar";
}

INSTANTIATE_TEST_SUITE_P(Desktops, FullScreenAgainProgramTest, ::testing::ValuesIn(kAgainCases),
                         [](const ::testing::TestParamInfo<AgainCase>& info) { return std::string(info.param.name); });

// --- A request to quit while the switch runs ------------------------------------------------------

struct SignalCase {
    const char* name;
    const char* windowManager;
    int signalNumber;
    int delayMs;  // after the script's request
};

const SignalCase kSignalCases[] = {
    {"TermAtOnceNoWindowManager", "", SIGTERM, 0},
    {"IntAfter500msNoWindowManager", "", SIGINT, 500},
    {"TermAtOnceOpenbox", "openbox", SIGTERM, 0},
    {"IntAfter300msOpenbox", "openbox", SIGINT, 300},
};

class SignalDuringSwitchProgramTest : public ::testing::TestWithParam<SignalCase> {
protected:
    BuiltDemoFolder folder_{"fullscreen-signal"};
};

TEST_P(SignalDuringSwitchProgramTest, EndsNormallyOnceTheSwitchIsOver)
{
    const SignalCase& c = GetParam();
    VirtualDesktop desktop(1920, 1080, c.windowManager);
    if (const std::string skip = DesktopSkip(desktop, false); !skip.empty())
        GTEST_SKIP() << skip;
    const std::unique_ptr<ProgramRun> started = StartSwitching(desktop, folder_, SwitchingScript("2"));
    ASSERT_TRUE(started);
    ProgramRun& run = *started;
    Tell(folder_.Run());
    ASSERT_TRUE(WaitForFile(folder_.Run() / "asking.txt", 30s)) << run.ErrorOutputSoFar();
    // A moment within the switch, not a limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
    run.Signal(c.signalNumber);
    const ProgramResult result = run.Wait(30s);
    EXPECT_FALSE(result.timedOut) << result.errorOutput;
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.endingSignal << ": " << result.errorOutput;
    EXPECT_EQ(result.errorOutput.find("made no progress"), std::string::npos) << result.errorOutput;
}

INSTANTIATE_TEST_SUITE_P(Desktops, SignalDuringSwitchProgramTest, ::testing::ValuesIn(kSignalCases),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// --- A request to quit during the engine's own work ---------------------------------------------

// Once told (go.txt), the script compiles a long script file: an engine call that takes a while,
// which it says just before (asking.txt) and after (compiled.txt).
constexpr char kEngineWorkScript[] = R"(
SetWindowText("Vireo");
ticks <- 0;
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
orrery.SetGlobalUpdateFunction(function() {
  ++::ticks;
  if (::ticks == 5)
    Say("started.txt");
  if (!::asked && ::ticks > 5 && Told()) {
    ::asked = true;
    Say("asking.txt");
    orrery.CompileFile("data/script/long.nut", null);
    Say("compiled.txt");
  }
});
)";

// A script of a million short lines: the engine takes a good while to compile it, and running it
// takes a moment.
std::string LongScript()
{
    std::ostringstream out;
    for (int line = 0; line < 1'000'000; ++line)
        out << "longValue <- " << line << " + 1;\n";
    return out.str();
}

// The program is held up (stopped, then let go on) for longer than the grace just after the
// request to quit, while the engine compiles: a machine too busy to run it does the same. The
// engine's own work ends by itself, so the quit ends the program normally.
TEST(QuitDuringEngineWorkProgramTest, EndsNormallyHoweverLongTheProgramIsHeldUp)
{
    VirtualDesktop desktop(1280, 720, "");
    if (const std::string skip = DesktopSkip(desktop, false); !skip.empty())
        GTEST_SKIP() << skip;
    BuiltDemoFolder folder("quit-engine-work");
    const std::string prepared = folder.Prepare(kEngineWorkScript, {{"data/script/long.nut", LongScript()}});
    ASSERT_EQ(prepared, "");
    ProgramRun run(folder.Run() / "vireo", folder.Run(), folder.Runtime(), {},
                   {{"DISPLAY", desktop.Display()}, {"SDL_VIDEODRIVER", "x11"}});
    ASSERT_TRUE(WaitForFile(folder.Run() / "started.txt", 60s)) << run.ErrorOutputSoFar();
    Tell(folder.Run());
    ASSERT_TRUE(WaitForFile(folder.Run() / "asking.txt", 30s)) << run.ErrorOutputSoFar();
    run.Signal(SIGINT);
    // A moment for the request to be taken, well within the compile.
    std::this_thread::sleep_for(50ms);
    run.Signal(SIGSTOP);
    ASSERT_TRUE(run.WaitUntilStopped(10s));
    const bool compiledBeforeTheHold = fs::exists(folder.Run() / "compiled.txt");
    std::this_thread::sleep_for(TestSupport::Scaled(std::chrono::milliseconds(3000)));
    run.Continue();
    const ProgramResult result = run.Wait(60s);
    ASSERT_FALSE(compiledBeforeTheHold) << "the compile ended before the hold: the test held nothing up: "
                                        << result.errorOutput;
    EXPECT_FALSE(result.timedOut) << result.errorOutput;
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.endingSignal << ": " << result.errorOutput;
    EXPECT_EQ(result.errorOutput.find("made no progress"), std::string::npos) << result.errorOutput;
    EXPECT_TRUE(fs::exists(folder.Run() / "compiled.txt")) << "the script's engine call did not return";
}

// --- A refused request keeps the frame rate -------------------------------------------------------

TEST(RefusedFullScreenProgramTest, ARefusedRequestWithHalfRateKeepsTheFrameRate)
{
    VirtualDesktop desktop(1920, 1080, "");
    if (const std::string skip = DesktopSkip(desktop, false); !skip.empty())
        GTEST_SKIP() << skip;
    BuiltDemoFolder folder("fullscreen-rate");
    // Asked once the game has run a while, measured once the request is long over.
    const std::unique_ptr<ProgramRun> started = StartSwitching(desktop, folder, SwitchingScript("120", true, 120 + 4 * 60));
    ASSERT_TRUE(started);
    ProgramRun& run = *started;
    Tell(folder.Run());
    ASSERT_TRUE(WaitForFile(folder.Run() / "rate.txt", 60s)) << run.ErrorOutputSoFar();
    const std::string errors = run.ErrorOutputSoFar();
    run.Signal(SIGTERM);
    const ProgramResult result = run.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_NE(errors.find("the window stays"), std::string::npos) << errors;
    // A frame a tick, however fast a loaded machine runs them; the half rate draws one frame
    // every two ticks.
    const std::string rates = ReadWhole(folder.Run() / "rate.txt");
    char* end = nullptr;
    const long ticksPerSecond = std::strtol(rates.c_str(), &end, 10);
    const long framesPerSecond = std::strtol(end, nullptr, 10);
    EXPECT_GT(framesPerSecond, 0);
    EXPECT_LT(2 * ticksPerSecond, 3 * framesPerSecond)
        << ticksPerSecond << " ticks but " << framesPerSecond << " frames a second after the refused request";
}

// --- The window comes back where the player put it -------------------------------------------------

struct PlaceCase {
    const char* name;
    const char* windowManager;
    int width;
    int height;
    int moveX;  // where the player moves the window
    int moveY;
    // Alternately full screen and back to a window, starting with full screen; a window asked
    // for after a refused request changes nothing.
    const char* scriptTicks;
    int switches;
    bool refused;
    // Rows the window is made taller by before the first switch, as a manager may leave it (0:
    // none); the way back gives it its own size again.
    int extraRows = 0;
};

const PlaceCase kPlaceCases[] = {
    {"RefusedNoWindowManager", "", 1920, 1080, 100, 100, "2", 1, true},
    {"BackFromFullScreenOpenbox", "openbox", 1920, 1080, 100, 100, "2, 60", 2, false},
    {"BackFromFullScreenFluxbox", "fluxbox", 1920, 1080, 100, 100, "2, 60", 2, false},
    // Each way back lands where the last one did, not a frame's title lower.
    {"BackThreeTimesOpenbox", "openbox", 1920, 1080, 70, 50, "2, 60, 120, 180, 240, 300", 6, false},
    {"RefusedFourTimesFluxbox1280x720", "fluxbox", 1280, 720, 70, 50, "2, 60, 120, 180, 240, 300, 360, 420", 8,
     true},
    // Without a manager, the switch itself puts the moved window over the whole display.
    {"MovedNoWindowManager1280x720", "", 1280, 720, 70, 50, "2, 60", 2, false},
    {"ResizedBackFromFullScreenFluxbox", "fluxbox", 1920, 1080, 100, 100, "2, 60", 2, false, 3},
};

class WindowPlaceProgramTest : public ::testing::TestWithParam<PlaceCase> {
protected:
    BuiltDemoFolder folder_{"fullscreen-place"};
};

TEST_P(WindowPlaceProgramTest, TheWindowComesBackWhereThePlayerMovedIt)
{
    const PlaceCase& c = GetParam();
    VirtualDesktop desktop(c.width, c.height, c.windowManager);
    if (const std::string skip = DesktopSkip(desktop, true); !skip.empty())
        GTEST_SKIP() << skip;
    KeepScreenOnFailure keep{desktop, std::string("place-") + c.name};
    const std::unique_ptr<ProgramRun> started = StartSwitching(desktop, folder_, SwitchingScript(c.scriptTicks));
    ASSERT_TRUE(started);
    ProgramRun& run = *started;
    ASSERT_EQ(std::system(("DISPLAY=" + desktop.Display() + " xdotool search --name '^Vireo$' windowmove --sync " +
                           std::to_string(c.moveX) + " " + std::to_string(c.moveY) + " > /dev/null 2>&1")
                              .c_str()),
              0);
    if (c.extraRows > 0) {
        ASSERT_EQ(std::system(("DISPLAY=" + desktop.Display() + " xdotool search --name '^Vireo$' windowsize " +
                               std::to_string(kScreenWidth) + " " + std::to_string(kScreenHeight + c.extraRows) +
                               " > /dev/null 2>&1")
                                  .c_str()),
                  0);
    }
    std::this_thread::sleep_for(TestSupport::Scaled(500ms));
    const std::optional<WindowPlace> moved = desktop.FindWindow("Vireo");
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->height, kScreenHeight + c.extraRows);
    if (std::string(c.windowManager).empty()) {
        EXPECT_EQ(moved->left, c.moveX);
        EXPECT_EQ(moved->top, c.moveY);
    }
    Tell(folder_.Run());
    if (!c.refused) {
        // Full screen, had: the window covers the whole display.
        ASSERT_TRUE(WaitForFile(folder_.Run() / SwitchedFile(1), 60s)) << run.ErrorOutputSoFar();
        const std::optional<WindowPlace> full = desktop.FindWindow("Vireo");
        ASSERT_TRUE(full.has_value());
        ExpectCoversTheDisplay(*full, c.width, c.height);
        EXPECT_TRUE(full->viewable);
    }
    ASSERT_TRUE(WaitForFile(folder_.Run() / SwitchedFile(c.switches), 120s)) << run.ErrorOutputSoFar();
    std::this_thread::sleep_for(TestSupport::Scaled(500ms));
    const std::optional<WindowPlace> after = desktop.FindWindow("Vireo");
    const std::string errors = run.ErrorOutputSoFar();
    run.Signal(SIGTERM);
    const ProgramResult result = run.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;

    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->left, moved->left) << errors;
    EXPECT_EQ(after->top, moved->top) << errors;
    EXPECT_EQ(after->width, kScreenWidth) << errors;
    EXPECT_EQ(after->height, kScreenHeight) << errors;
    EXPECT_EQ(errors.find("no full screen") != std::string::npos, c.refused) << errors;
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowPlaceProgramTest, ::testing::ValuesIn(kPlaceCases),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace GameTests
