/*
 * Checks switching between windowed and full screen through a recording graphics device. SetUp
 * resets the app state, gives a new system the device and the script table, and installs it as the
 * instance. ToggleWindowMode and GameWndProc are called with no system argument and act on that
 * instance. The tests check the picture frame and screen size after each switch and the
 * window_mode value written into the script's config_data. They also check the calls to
 * SaveSystemConfig, failure reporting on standard error, and the Alt+Enter switch being put off to
 * the next tick.
 */
#include "app/system/System.h"
#include "app/window/GameWindow.h"
#include "app/window/ToggleWindowMode.h"
#include "tests/app/game/AppStateReset.h"
#include "tests/app/game/RecordingGraphics.h"
#include "tests/app/support/OrreryMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ToggleWindowModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetAppState(1920, 1080);
        system_ = Orrery::System::Create();
        graphics_ = std::make_shared<RecordingGraphics>();
        system_->SetGraphics(graphics_);
        system_->AttachScriptTable(machine_.Orrery());
        // The instance is set last, after the device and script table are in place, and is cleared
        // again in TearDown before Release.
        Orrery::System::SetInstance(system_);
    }

    void TearDown() override
    {
        Orrery::System::SetInstance(nullptr);
        system_->Release();
    }

    void Run(const std::string& source) { machine_.Run(source); }
    SQInteger Integer(const std::string& expression) { return machine_.Integer(expression); }

    OrreryMachine machine_;
    std::shared_ptr<Orrery::System> system_;
    std::shared_ptr<RecordingGraphics> graphics_;
};

TEST_F(ToggleWindowModeTest, SwitchesToFullScreenCentredAndBack)
{
    EXPECT_TRUE(ToggleWindowMode());
    EXPECT_TRUE(graphics_->IsFullScreen());
    // The picture is centred: with 1920 x 1080 and a 1280 x 720 picture, x is (1920 - 1280) / 2 =
    // 320 and y is (1080 - 720) / 2 = 180.
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().x, 320.0f);
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().y, 180.0f);

    EXPECT_TRUE(ToggleWindowMode());
    EXPECT_FALSE(graphics_->IsFullScreen());
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().x, 0.0f);
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().y, 0.0f);
    std::int32_t width = 0;
    std::int32_t height = 0;
    graphics_->GetScreenSize(&width, &height);
    // Back in the window, the screen size is 1280 x 720 again.
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
}

TEST_F(ToggleWindowModeTest, RecordsTheModeAndSavesOnce)
{
    Run("config_data <- { window_mode = 0 }; saves <- 0;"
        "function SaveSystemConfig() { ::saves++; }");
    ToggleWindowMode();
    EXPECT_EQ(Integer("config_data.window_mode"), 1);
    EXPECT_EQ(Integer("saves"), 1);
    ToggleWindowMode();
    EXPECT_EQ(Integer("config_data.window_mode"), 0);
    EXPECT_EQ(Integer("saves"), 2);
}

TEST_F(ToggleWindowModeTest, WritesTheModeWithoutASaveFunction)
{
    Run("config_data <- { window_mode = 0 };");
    ToggleWindowMode();
    EXPECT_EQ(Integer("config_data.window_mode"), 1);
}

TEST_F(ToggleWindowModeTest, LeavesScriptsAloneWithoutTheWindowModeKey)
{
    struct Case {
        const char* setup;
        const char* check;
        SQInteger expected;
    };
    // Cases: a table without window_mode, a config_data that is not a table, and a window_mode set
    // to null; in each, the toggle succeeds, nothing is written and no save runs.
    const Case cases[] = {
        {"config_data <- { other = 5 };", "config_data.rawin(\"window_mode\") ? 1 : 0", 0},
        {"config_data <- 3;", "config_data", 3},
        {"config_data <- { window_mode = null };", "config_data.window_mode == null ? 1 : 0", 1},
    };
    for (const Case& c : cases) {
        Run(std::string("saves <- 0; function SaveSystemConfig() { ::saves++; }") + c.setup);
        EXPECT_TRUE(ToggleWindowMode());
        EXPECT_EQ(Integer(c.check), c.expected) << c.setup;
        EXPECT_EQ(Integer("saves"), 0) << c.setup;
    }
}

TEST_F(ToggleWindowModeTest, FailedSwitchChangesNothing)
{
    Run("config_data <- { window_mode = 0 };");
    // With the switch set to fail, the toggle returns false and the frame, mode and screen size
    // stay as they were.
    graphics_->switchSucceeds = false;
    EXPECT_FALSE(ToggleWindowMode());
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().x, 0.0f);
    EXPECT_EQ(Integer("config_data.window_mode"), 0);
    std::int32_t width = 0;
    graphics_->GetScreenSize(&width, nullptr);
    EXPECT_EQ(width, 1280);
}

// The display offers no mode of the size asked for: the device goes full screen at the desktop's
// mode, and the picture is letterboxed in it.
TEST_F(ToggleWindowModeTest, FullScreenAtALargerModeThanAskedIsLetterboxedInIt)
{
    App().displayWidth = 1280;
    App().displayHeight = 720;
    graphics_->fullScreenWidth = 1920;
    graphics_->fullScreenHeight = 1200;
    EXPECT_TRUE(ToggleWindowMode());
    EXPECT_TRUE(graphics_->IsFullScreen());
    // The 1280 x 720 picture sits in the 1920 x 1200 mode the device chose: x is (1920 - 1280) / 2
    // = 320 and y is (1200 - 720) / 2 = 240, and the display size becomes that mode's size.
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().x, 320.0f);
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().y, 240.0f);
    EXPECT_EQ(App().displayWidth, 1920);
    EXPECT_EQ(App().displayHeight, 1200);

    EXPECT_TRUE(ToggleWindowMode());
    EXPECT_FALSE(graphics_->IsFullScreen());
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().x, 0.0f);
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().y, 0.0f);
}

TEST_F(ToggleWindowModeTest, NoFullScreenToBeHadIsSaidOnStandardError)
{
    graphics_->switchSucceeds = false;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ToggleWindowMode());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no full screen could be had"), std::string::npos) << said;
    // The message names the size that ResetAppState was given in SetUp.
    EXPECT_NE(said.find("1920 x 1080"), std::string::npos) << said;
}

TEST_F(ToggleWindowModeTest, SaveFunctionErrorsAreContained)
{
    // SaveSystemConfig needs one argument, so calling it with none fails in the script; the toggle
    // still succeeds and the mode is still written.
    Run("config_data <- { window_mode = 0 };"
        "function SaveSystemConfig(extra) { }");
    EXPECT_TRUE(ToggleWindowMode());
    EXPECT_EQ(Integer("config_data.window_mode"), 1);
}

TEST_F(ToggleWindowModeTest, AltEnterHandsTheSwitchToTheNextTick)
{
    // The key message is answered with 0 and does not switch at once; the first tick switches, and
    // the second does not switch again.
    EXPECT_EQ(GameWndProc(nullptr, WM_SYSKEYDOWN, VK_RETURN, 0), 0);
    EXPECT_EQ(graphics_->modeSwitches, 0);
    system_->Update();
    EXPECT_EQ(graphics_->modeSwitches, 1);
    system_->Update();
    EXPECT_EQ(graphics_->modeSwitches, 1);
}

TEST_F(ToggleWindowModeTest, AHeldAltEnterSwitchesOnlyOnItsFirstKeyDown)
{
    // Bit 30 of lParam is the flag Windows sets when the key was already down, so these messages
    // are auto-repeats of one key press.
    constexpr LPARAM kRepeat = 0x40000000;
    EXPECT_EQ(GameWndProc(nullptr, WM_SYSKEYDOWN, VK_RETURN, 0), 0);
    for (int repeat = 0; repeat < 20; ++repeat)
        EXPECT_EQ(GameWndProc(nullptr, WM_SYSKEYDOWN, VK_RETURN, kRepeat), 0);
    system_->Update();
    system_->Update();
    EXPECT_EQ(graphics_->modeSwitches, 1);
}

TEST_F(ToggleWindowModeTest, WindowProcedureRefusesScreenSaverAndMonitorPowerOff)
{
    // A result of 1 refuses the screen saver and monitor power-off commands, while F10 as a system
    // key is answered with 0.
    EXPECT_EQ(GameWndProc(nullptr, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
    EXPECT_EQ(GameWndProc(nullptr, WM_SYSCOMMAND, SC_MONITORPOWER, 0), 1);
    EXPECT_EQ(GameWndProc(nullptr, WM_SYSKEYDOWN, VK_F10, 0), 0);
}

}  // namespace

namespace {

// Each entry into full screen puts the picture in the same frame, also when the first one left
// the display size at the desktop's and the screen size follows it.
TEST_F(ToggleWindowModeTest, EveryEntryIntoFullScreenCentresThePictureAlike)
{
    App().displayWidth = 1280;
    App().displayHeight = 720;
    graphics_->fullScreenWidth = 1920;
    graphics_->fullScreenHeight = 1080;
    const GX4::PictureFrame centred{320.0f, 180.0f, 1280.0f, 720.0f};
    const GX4::PictureFrame window{0.0f, 0.0f, 1280.0f, 720.0f};
    // Three rounds of entering and leaving full screen must give the same centred frame and the
    // same window frame, so nothing carries over between entries.
    for (int entry = 1; entry <= 3; ++entry) {
        EXPECT_TRUE(ToggleWindowMode());
        EXPECT_TRUE(graphics_->IsFullScreen());
        EXPECT_EQ(graphics_->GetPictureFrame(), centred) << "entry " << entry;
        EXPECT_TRUE(ToggleWindowMode());
        EXPECT_EQ(graphics_->GetPictureFrame(), window) << "return " << entry;
    }
}

}  // namespace
