#include "app/game/GameThread.h"

#include "app/game/AppState.h"
#include "app/game/PacingRecorder.h"
#include "app/game/ScreenFollow.h"
#include "core/script/ScriptErrorLog.h"
#include "app/system/System.h"
#include "host/os/TerminationWatchdog.h"
#include "host/os/Timer.h"
#include "host/window/Messages.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "zan/core/libzan/IScriptAPI.h"

#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Without vsync one iteration lasts 16 ms (not 16.67): up to 62.5 iterations a second.
constexpr std::chrono::nanoseconds kNormalIteration{16'000'000};
// Half-rate mode: two ticks 1/60 s apart, one frame.
constexpr std::chrono::nanoseconds kHalfRateStep{16'666'666};
constexpr DWORD kFpsPeriodMs = 1000;
constexpr DWORD kLostFrameSleepMs = 16;
constexpr D3DCOLOR kClearColor = 0x00000000;
constexpr D3DCOLOR kBarColor = 0xFF000000;
constexpr int kBarBlendMode = 1;

// A timed wait can wake a few hundred microseconds late, which every iteration would lose:
// the last stretch before a deadline is waited out by spinning instead. Not by yielding: a
// yield hands the core to any other runnable thread (the rasteriser's, another program's) for
// a whole time slice, several milliseconds.
constexpr std::chrono::microseconds kSpinStretch{300};

// The thread's sleep: a timed wait on a condition variable that nothing notifies, so it
// returns at the deadline, or at once when the deadline has passed.
class DeadlineWaiter {
public:
    explicit DeadlineWaiter(PacingRecorder* recorder) : recorder_(recorder) {}

    void WaitUntil(Clock::time_point deadline)
    {
        // An iteration that overran its deadline does not wait: nothing overshoots.
        const bool overran = Clock::now() >= deadline;
        {
            std::unique_lock lock(mutex_);
            never_.wait_until(lock, deadline - kSpinStretch, [] { return false; });
        }
        while (Clock::now() < deadline) {
        }
        if (recorder_ != nullptr && !overran)
            recorder_->RecordOvershoot((Clock::now() - deadline).count());
    }

private:
    PacingRecorder* recorder_;
    std::mutex mutex_;
    std::condition_variable never_;
};


// Black over the back buffer around the picture frame.
void DrawLetterboxBars(GX4::IGraphics& graphics, GX4::IGraphicsContext& context)
{
    const GX4::PictureFrame frame = graphics.GetPictureFrame();
    std::int32_t backWidth = 0;
    std::int32_t backHeight = 0;
    graphics.GetBackBufferSize(&backWidth, &backHeight);
    const float width = static_cast<float>(backWidth);
    const float height = static_cast<float>(backHeight);
    context.SetBlend(kBarBlendMode);
    if (frame.x > 0.0f) {
        context.DrawRect(0, 0, frame.x, height, kBarColor, true);
        context.DrawRect(frame.x + frame.width, 0, width, height, kBarColor, true);
    }
    if (frame.y > 0.0f) {
        context.DrawRect(0, 0, width, frame.y, kBarColor, true);
        context.DrawRect(0, frame.y + frame.height, width, height, kBarColor, true);
    }
}

}  // namespace

std::thread StartGameThread()
{
    return std::thread([] { GameThreadMain(); });
}

void Tick()
{
    std::shared_lock lock(App().sharedLock);
    if (auto system = Orrery::System::GetInstance())
        system->Update();
    try {
        Zan::RootScriptAPI().Update();
    } catch (const std::exception& error) {
        Orrery::ReportScriptError("layout update", error);
    }
    App().tickCounter.fetch_add(1);
}

void RenderFrame(PacingRecorder* recorder)
{
    std::lock_guard lock(App().renderMutex);
    bool presented = false;
    try {
        Zan::RootScriptAPI().PreDraw();
        auto system = Orrery::System::GetInstance();
        std::shared_ptr<GX4::IGraphicsContext> context;
        std::shared_ptr<GX4::IGraphics> graphics;
        if (system) {
            context = *system->GetGraphicsContext();
            graphics = *system->GetGraphics();
        }
        // The device's own calls end by themselves, also when they wait for the window's thread
        // to let go of the device (a request to quit during a mode switch): they count as own work
        // for the termination watchdog; the scripts' drawing does not.
        bool begun = false;
        if (context) {
            Host::TerminationWatchdog::OwnWork beginning;
            begun = context->BeginScene();
            if (begun) {
                // A render target bound outside the render function (by the update) would take
                // the frame's clear and scene and leave the screen as it was.
                system->RestoreScreenTarget();
                context->Clear(kClearColor);
            }
        }
        if (begun) {
            system->Draw();
            // The layout documents and the bars go where the cameras put the scene.
            const GX4::PictureFrame frame = graphics ? graphics->GetPictureFrame() : GX4::PictureFrame{};
            Zan::RootScriptAPI().Draw(frame.x, frame.y);
            if (graphics && graphics->IsFullScreen())
                DrawLetterboxBars(*graphics, *context);
            Host::TerminationWatchdog::OwnWork presenting;
            context->EndScene();
            // A failed present has already started the device's lost-device handling.
            const Clock::time_point presentStart = Clock::now();
            presented = context->Present(0);
            if (recorder != nullptr)
                recorder->RecordPresent((Clock::now() - presentStart).count());
        }
    } catch (const std::exception& error) {
        Orrery::ReportScriptError("frame", error);
    } catch (...) {
        Orrery::ReportScriptError("frame", "unknown error");
    }
    // With vsync the loop has no wait of its own: a lost frame must not make it spin.
    if (!presented && App().vsyncInUse)
        Sleep(kLostFrameSleepMs);
}

void GameThreadMain(PacingRecorder* recorder)
{
    timeBeginPeriod(1);
    const DWORD start = timeGetTime();
    // Rounding to nearest; SSE has no precision control to set.
    std::fesetround(FE_TONEAREST);
    DeadlineWaiter waiter(recorder);
    AppState& app = App();
    // The game's mode follows the screen when the desktop changes under it.
    ScreenFollower follower;

    if (!app.quit) {
        DWORD fpsDeadline = start + kFpsPeriodMs;
        do {
            const std::int32_t frames = app.frameCounter.fetch_add(1) + 1;
            if (fpsDeadline < timeGetTime()) {
                // The deadline advances by a whole second, not to now.
                fpsDeadline += kFpsPeriodMs;
                app.framesPerSecond = frames;
                app.frameCounter = 0;
            }
            const Clock::time_point iterationStart = Clock::now();
            follower.Look();
            if (!app.halfRate) {
                Tick();
                const Clock::time_point tickEnd = Clock::now();
                RenderFrame(recorder);
                if (recorder != nullptr)
                    recorder->RecordIteration(iterationStart.time_since_epoch().count(),
                                              (tickEnd - iterationStart).count(), (Clock::now() - tickEnd).count());
                if (!app.vsyncInUse)
                    waiter.WaitUntil(iterationStart + kNormalIteration);
            } else {
                Tick();
                waiter.WaitUntil(iterationStart + kHalfRateStep);
                Tick();
                RenderFrame();
                waiter.WaitUntil(iterationStart + 2 * kHalfRateStep);
            }
        } while (!app.quit);
    }

    std::fesetround(FE_TONEAREST);
    SendMessageA(app.window, WM_DESTROY, 0, 0);
}
