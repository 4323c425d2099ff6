/*
 * Tests RenderFrame, Tick and SetWindowMode against a RecordingGraphics installed as the graphics
 * of a fresh System. Each test starts from a 1280x720 display. The tests check the order of a
 * frame's calls, the black bars around a centred picture, the update signal, and how a mode switch
 * sets the picture frame, vsync, half rate and display size. They also check that refused or
 * failed switches leave all of these as they were.
 */
#include "app/game/AppState.h"
#include "app/game/GameThread.h"
#include "app/game/SetWindowMode.h"
#include "app/system/System.h"
#include "tests/app/game/AppStateReset.h"
#include "tests/app/game/RecordingGraphics.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using Rect = RecordingContext::Rect;

class GameFrameTest : public ::testing::Test {
protected:
    // App() is process-wide, so a reset is needed here. Without it, display size, vsync and half
    // rate set by one test would leak into the next.
    void SetUp() override
    {
        ResetAppState(1280, 720);
        system_ = Orrery::System::Create();
        graphics_ = std::make_shared<RecordingGraphics>();
        system_->SetGraphics(graphics_);
        Orrery::System::SetInstance(system_);
    }

    void TearDown() override
    {
        // The instance is cleared before the system is released, so no global pointer is left to a
        // released system.
        Orrery::System::SetInstance(nullptr);
        system_->Release();
    }

    std::shared_ptr<Orrery::System> system_;
    std::shared_ptr<RecordingGraphics> graphics_;
};

TEST_F(GameFrameTest, WindowedFrameClearsDrawsAndPresents)
{
    RenderFrame();
    // In a window with the picture filling it, no SetBlend or DrawRect is expected. The only draw
    // is a Clear with colour 0.
    EXPECT_EQ(graphics_->context->calls,
              (std::vector<std::string>{"BeginScene", "Clear 0", "EndScene", "Present"}));
}

TEST_F(GameFrameTest, FailedBeginSkipsTheWholeDraw)
{
    graphics_->context->beginSucceeds = false;
    RenderFrame();
    // Not even EndScene or Present may follow a failed BeginScene.
    EXPECT_EQ(graphics_->context->calls, std::vector<std::string>{"BeginScene"});
}

TEST_F(GameFrameTest, FullScreenModesLargerThanTheGameGetBlackBars)
{
    struct Case {
        std::int32_t width, height;
        std::vector<Rect> bars;
    };
    // The picture is 1280x720. At 1920x1080 the side margins are (1920-1280)/2 = 320 and the top
    // and bottom margins are (1080-720)/2 = 180, giving four bars. At 1920x720 only the side bars
    // appear. At 1280x1024 the margin is (1024-720)/2 = 152, giving bars 0..152 and 872..1024.
    const Case cases[] = {
        {1280, 720, {}},
        {1920, 1080, {{0, 0, 320, 1080}, {1600, 0, 1920, 1080}, {0, 0, 1920, 180}, {0, 900, 1920, 1080}}},
        {1920, 720, {{0, 0, 320, 720}, {1600, 0, 1920, 720}}},
        {1280, 1024, {{0, 0, 1280, 152}, {0, 872, 1280, 1024}}},
    };
    // This sets the mock's flag without a mode switch, so GetBackBufferSize reports
    // fullScreenWidth by fullScreenHeight.
    graphics_->SetFullScreen(true);
    for (const Case& c : cases) {
        // The context keeps its bars across frames, so each case clears them first.
        graphics_->context->bars.clear();
        graphics_->fullScreenWidth = c.width;
        graphics_->fullScreenHeight = c.height;
        graphics_->SetPictureFrame(GX4::CentredPicture(1280.0f, 720.0f, static_cast<float>(c.width),
                                                       static_cast<float>(c.height)));
        RenderFrame();
        EXPECT_EQ(graphics_->context->bars, c.bars) << c.width << "x" << c.height;
    }
}

TEST_F(GameFrameTest, TickFiresTheUpdateSignalAndCounts)
{
    int fired = 0;
    system_->GetUpdateSignal()->connect([&] { ++fired; });
    const std::int32_t before = App().tickCounter;
    // Each Tick fires the signal once and adds one to tickCounter.
    Tick();
    Tick();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(App().tickCounter - before, 2);
}

TEST_F(GameFrameTest, SetWindowModeFullScreenCentresTheGame)
{
    // fullScreenWidth is 0 here, so the mock's back-buffer size comes from NullGraphics. The
    // offset is (1920-1280)/2 = 320 across and (1080-720)/2 = 180 down.
    graphics_->SetDeviceVsync(true);
    EXPECT_TRUE(SetWindowMode(1920, 1080, true, true, false));
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().x, 320.0f);
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().y, 180.0f);
    EXPECT_TRUE(graphics_->IsFullScreen());
    std::int32_t width = 0;
    std::int32_t height = 0;
    graphics_->GetScreenSize(&width, &height);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    EXPECT_TRUE(App().vsyncInUse);
}

TEST_F(GameFrameTest, SetWindowModeWindowKeepsTheGivenDisplaySize)
{
    EXPECT_TRUE(SetWindowMode(1600, 900, false, true, false));
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().x, 0.0f);
    // In a window the display size takes the request, but the screen size stays at the 1280 game
    // width.
    EXPECT_EQ(App().displayWidth, 1600);
    std::int32_t width = 0;
    graphics_->GetScreenSize(&width, nullptr);
    EXPECT_EQ(width, 1280);
}

TEST_F(GameFrameTest, VsyncFollowsRefreshHalfRateAndTheDevice)
{
    struct Case {
        bool fullScreen, vsync, halfRate, vsyncAllowed;
        bool expectedVsync;
    };
    // The vsyncAllowed flag decides only in a window. Full screen gets vsync even when it is not
    // allowed, and a half-rate request gets none. halfRate always follows the request.
    const Case cases[] = {
        {false, true, false, false, false},  // desktop outside 59..61 Hz
        {false, true, false, true, true},
        {true, true, false, false, true},
        {false, true, true, true, false},  // half-rate paces itself
    };
    for (const Case& c : cases) {
        App().vsyncAllowed = c.vsyncAllowed;
        SetWindowMode(1280, 720, c.fullScreen, c.vsync, c.halfRate);
        EXPECT_EQ(App().vsyncInUse, c.expectedVsync);
        EXPECT_EQ(App().halfRate, c.halfRate);
    }
}

TEST_F(GameFrameTest, SetWindowModeRefusesSizesNoWindowCanHave)
{
    // Sides of zero or less, or above 16384, are refused in both modes.
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        std::int32_t width, height;
    } cases[] = {
        {1280, kMin}, {kMin, 720}, {kMin, kMin}, {0, 720}, {1280, 0}, {-1, 720},
        {1280, -720}, {16385, 720}, {1280, 16385}, {kMax, 720}, {kMax, kMax},
    };
    for (const bool fullScreen : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (fullScreen ? " full" : " window"));
            // The switch count is taken per case. A refusal must not even try a switch, and must
            // leave display size, frame, half rate and screen size at their reset values.
            const int switches = graphics_->modeSwitches;
            EXPECT_FALSE(SetWindowMode(c.width, c.height, fullScreen, true, true));
            EXPECT_EQ(graphics_->modeSwitches, switches);
            EXPECT_EQ(App().displayWidth, 1280);
            EXPECT_EQ(App().displayHeight, 720);
            EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().x, 0.0f);
            EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().y, 0.0f);
            EXPECT_FALSE(App().halfRate);
            std::int32_t width = 0;
            std::int32_t height = 0;
            graphics_->GetScreenSize(&width, &height);
            EXPECT_EQ(width, 1280);
            EXPECT_EQ(height, 720);
        }
    }
    // The largest side a window may have is still taken.
    EXPECT_TRUE(SetWindowMode(16384, 1, false, true, false));
    // 16384 is the largest side accepted.
    EXPECT_EQ(App().displayWidth, 16384);
}

TEST_F(GameFrameTest, FailedSetWindowModeRollsTheOffsetBack)
{
    // The mock still counts the switch but returns false. SetWindowMode must then put the offset,
    // display width and screen size back.
    graphics_->switchSucceeds = false;
    EXPECT_FALSE(SetWindowMode(1920, 1080, true, false, false));
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().x, 0.0f);
    EXPECT_FLOAT_EQ(graphics_->GetPictureFrame().y, 0.0f);
    EXPECT_EQ(App().displayWidth, 1280);
    std::int32_t width = 0;
    graphics_->GetScreenSize(&width, nullptr);
    EXPECT_EQ(width, 1280);
}

}  // namespace

namespace {

// A request that is not had takes nothing of what it asked for: not the half rate, not vsync, not
// the display size, not the picture frame.
TEST_F(GameFrameTest, ARefusedRequestKeepsTheRateVsyncAndPictureFrame)
{
    graphics_->SetDeviceVsync(true);
    App().vsyncInUse = true;
    graphics_->switchSucceeds = false;
    const GX4::PictureFrame frame = graphics_->GetPictureFrame();
    // The request asks for full screen, no vsync and half rate. Refused, it takes none of these.
    EXPECT_FALSE(SetWindowMode(1280, 720, true, false, true));
    EXPECT_FALSE(App().halfRate);
    EXPECT_TRUE(App().vsyncInUse);
    EXPECT_EQ(App().displayWidth, 1280);
    EXPECT_EQ(graphics_->GetPictureFrame(), frame);

    // Had, the same request takes the half rate.
    graphics_->switchSucceeds = true;
    // Once the switch succeeds, half rate is on and vsync is off, as in the half-rate vsync case
    // above.
    EXPECT_TRUE(SetWindowMode(1280, 720, true, false, true));
    EXPECT_TRUE(App().halfRate);
    EXPECT_FALSE(App().vsyncInUse);
}

// In full screen at a mode larger than the picture, the frame is the picture centred in the back
// buffer, whatever size was asked for; in a window it is the window's whole client area.
TEST_F(GameFrameTest, TheSwitchSetsThePictureFrameFromTheBackBuffer)
{
    // Full screen uses a 1366x768 back buffer. The offsets are (1366-1280)/2 = 43 and (768-720)/2
    // = 24, whatever size was requested.
    graphics_->fullScreenWidth = 1366;
    graphics_->fullScreenHeight = 768;
    const struct {
        std::int32_t width, height;
        bool fullScreen;
        GX4::PictureFrame frame;
    } cases[] = {
        {1280, 720, true, {43.0f, 24.0f, 1280.0f, 720.0f}},
        {1280, 720, false, {0.0f, 0.0f, 1280.0f, 720.0f}},
        {1366, 768, true, {43.0f, 24.0f, 1280.0f, 720.0f}},
        {1600, 900, false, {0.0f, 0.0f, 1280.0f, 720.0f}},
        {1280, 720, true, {43.0f, 24.0f, 1280.0f, 720.0f}},
    };
    // The last case repeats the first after a windowed switch. Going back to full screen must work
    // the offset out again, not keep the windowed 0,0.
    for (const auto& c : cases) {
        EXPECT_TRUE(SetWindowMode(c.width, c.height, c.fullScreen, false, false));
        EXPECT_EQ(graphics_->GetPictureFrame(), c.frame) << c.width << " x " << c.height << " " << c.fullScreen;
    }
}

}  // namespace
