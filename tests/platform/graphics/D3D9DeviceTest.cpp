/*
 * Exercises D3D9Device against a hidden SDL window on the offscreen video driver. The tests cover
 * creation with its fallbacks and failures, publication through CurrentD3D9Device, and the
 * lost/restore callback list. They also cover resets blocked or delayed by device loss,
 * screen-mode switches chosen from overridden display modes, and running commands on the window
 * thread. Each test starts from a fresh, uncreated device. TearDown destroys the device before the
 * window and clears both display overrides. Host test hooks inject creation failures, capabilities
 * and device loss.
 */
#include "platform/graphics/D3D9Device.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "host/d3d9/DeviceWindow.h"
#include "host/glcheck/GlDriverHold.h"
#include "host/os/DisplayModes.h"
#include "host/window/WindowThreadCall.h"
#include "platform/graphics/RestoreCallback.h"

namespace GX4 {
namespace {

class D3D9DeviceTest : public ::testing::Test {
protected:
    // The window's client size; a Create with zero width and height takes exactly these values for
    // its back buffer.
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override
    {
        // The last argument 0 keeps a video driver already chosen in the environment; otherwise
        // the offscreen driver lets the tests run without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("device test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        // Some cases never make a context; the window has loaded the GL driver already.
        Host::GlDriverHold::KeepLoaded();
        device_ = std::make_shared<D3D9Device>();
    }

    void TearDown() override
    {
        // The device goes first, while its window and the SDL video subsystem still exist.
        device_.reset();
        // Clearing both display overrides means the next test sees no override left from this one.
        Host::SetDisplaySettingsForTesting(std::nullopt);
        Host::SetDesktopDisplayModeForTesting(std::nullopt);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The device takes the SDL window pointer itself as its HWND; GetWindow hands back the same
    // value, as the first test checks.
    HWND Window() const { return reinterpret_cast<HWND>(window_); }

    SDL_Window* window_ = nullptr;
    std::shared_ptr<D3D9Device> device_;
};

TEST_F(D3D9DeviceTest, CreateMakesAWindowedDeviceAndPublishesIt)
{
    // The arguments are the window, the back buffer width and height, and the vsync flag that
    // IsVSync reports back.
    ASSERT_TRUE(device_->Create(Window(), 32, 24, true));
    EXPECT_NE(device_->GetDevice(), nullptr);
    EXPECT_EQ(CurrentD3D9Device.load(), device_.get());
    EXPECT_FALSE(device_->IsFullScreen());
    EXPECT_TRUE(device_->IsVSync());
    EXPECT_EQ(device_->GetWindow(), Window());
    std::int32_t width = 0;
    std::int32_t height = 0;
    device_->GetBackBufferSize(&width, &height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 24);
    EXPECT_TRUE(device_->TestCooperativeLevel());

    // A second device is not published while the first lives.
    auto second = std::make_shared<D3D9Device>();
    // The second device still creates on the same window, but the first stays published.
    ASSERT_TRUE(second->Create(Window(), 32, 24, false));
    EXPECT_EQ(CurrentD3D9Device.load(), device_.get());
    EXPECT_FALSE(second->IsVSync());
    // The second goes before the first, so once the first is destroyed no live device remains and
    // the slot ends empty; Destroy also clears the inner device pointer.
    second->Destroy();
    device_->Destroy();
    EXPECT_EQ(CurrentD3D9Device.load(), nullptr);
    EXPECT_EQ(device_->GetDevice(), nullptr);
}

TEST_F(D3D9DeviceTest, ZeroSizeTakesTheClientAreaAndKeepsTheScreenSize)
{
    // With zero width and height the back buffer takes the window's 64×48 client area, while the
    // screen size keeps the 0×0 that was asked for.
    ASSERT_TRUE(device_->Create(Window(), 0, 0, false));
    std::int32_t width = -1;
    std::int32_t height = -1;
    device_->GetBackBufferSize(&width, &height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    device_->GetScreenSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // Null out-pointers are accepted for either value or both; these calls pass by not crashing.
    device_->GetScreenSize(nullptr, nullptr);
    device_->GetBackBufferSize(nullptr, &height);
    device_->GetBackBufferSize(&width, nullptr);
}

TEST_F(D3D9DeviceTest, FailsWhenEveryCreationAttemptFails)
{
    // Three forced creation failures exhaust every attempt Create makes, so it returns false,
    // keeps no device and publishes nothing; two failures still leave an attempt that succeeds.
    Host::D3D9TestHooks::FailNextCreateDevices(3);
    EXPECT_FALSE(device_->Create(Window(), 32, 24, false));
    EXPECT_EQ(device_->GetDevice(), nullptr);
    EXPECT_EQ(CurrentD3D9Device.load(), nullptr);
}

TEST_F(D3D9DeviceTest, FallsBackToTheLaterCreationAttempts)
{
    Host::D3D9TestHooks::FailNextCreateDevices(2);
    EXPECT_TRUE(device_->Create(Window(), 32, 24, false));
    // Clears any forced failure still pending so that it cannot reach a later test.
    Host::D3D9TestHooks::FailNextCreateDevices(0);
}

TEST_F(D3D9DeviceTest, ShaderModelBelowTwoWarnsAndGoesOn)
{
    D3DCAPS9 caps{};
    // A Direct3D9 object is made only to fill caps with the default adapter's HAL values, then
    // released; only the pixel shader version is changed.
    IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3D, nullptr);
    direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    direct3D->Release();
    caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    // Create then sees pixel shader 1.4, below 2.0; stderr is captured around it because the only
    // sign of this is the warning written there.
    Host::D3D9TestHooks::SetCaps(caps);
    ::testing::internal::CaptureStderr();
    const bool created = device_->Create(Window(), 32, 24, false);
    const std::string warning = ::testing::internal::GetCapturedStderr();
    // The caps override is cleared right after Create so that later tests see unchanged caps.
    Host::D3D9TestHooks::SetCaps(std::nullopt);
    EXPECT_TRUE(created);
    // The caption and, in UTF-8, the start of the text.
    EXPECT_NE(warning.find("warning: \xE3\x81\x94\xE4\xBD\xBF\xE7\x94\xA8"), std::string::npos) << warning;
}

TEST_F(D3D9DeviceTest, WithoutAWindowTheDeviceThreadRunsTheCommandsAndEnds)
{
    // The stand-in draws only into a window, so creation fails; the thread must still end.
    EXPECT_FALSE(device_->Create(nullptr, 32, 24, false));
    // A failed Create leaves no device, so the cooperative-level check reports false, just as it
    // does before any Create.
    EXPECT_FALSE(device_->TestCooperativeLevel());
}

TEST_F(D3D9DeviceTest, TestCooperativeLevelWithoutDeviceIsFalse)
{
    EXPECT_FALSE(device_->TestCooperativeLevel());
}

TEST_F(D3D9DeviceTest, RestoreCallbacksRunLostThenRestoreInRegistrationOrder)
{
    ASSERT_TRUE(device_->Create(Window(), 32, 24, false));
    std::vector<std::string> calls;
    // b has no lost handler. ApplyPresentParameters runs every non-null lost handler in
    // registration order, resets, then runs every restore handler in the same order.
    auto a = device_->CreateRestoreCallback([&] { calls.push_back("lost a"); }, [&] { calls.push_back("restore a"); });
    auto b = device_->CreateRestoreCallback(nullptr, [&] { calls.push_back("restore b"); });
    auto c = device_->CreateRestoreCallback([&] { calls.push_back("lost c"); }, [&] { calls.push_back("restore c"); });
    ASSERT_TRUE(device_->ApplyPresentParameters());
    EXPECT_EQ(calls, (std::vector<std::string>{"lost a", "lost c", "restore a", "restore b", "restore c"}));

    // Dropping the last pointer unregisters.
    calls.clear();
    // a's only shared pointer goes, so its callback leaves the list; b and c keep their order.
    a.reset();
    ASSERT_TRUE(device_->ApplyPresentParameters());
    EXPECT_EQ(calls, (std::vector<std::string>{"lost c", "restore b", "restore c"}));
}

// A resource's `lost` may drop another resource (and its callback) or make a new one.
TEST_F(D3D9DeviceTest, CallbacksMayDropOrCreateCallbacksWhileTheyRun)
{
    ASSERT_TRUE(device_->Create(Window(), 32, 24, false));
    std::vector<std::string> calls;
    std::shared_ptr<RestoreCallback> second;
    std::shared_ptr<RestoreCallback> created;
    auto first = device_->CreateRestoreCallback(
        [&] {
            calls.push_back("lost first");
            // Dropping second before its turn means its lost handler never runs in this round.
            second.reset();
            created = device_->CreateRestoreCallback([&] { calls.push_back("lost created"); },
                                                     [&] { calls.push_back("restore created"); });
        },
        [&] { calls.push_back("restore first"); });
    second = device_->CreateRestoreCallback([&] { calls.push_back("lost second"); }, nullptr);
    ASSERT_TRUE(device_->ApplyPresentParameters());
    // Trace: first's lost logs, drops second and creates created; no other lost runs. After the
    // reset, first and then created restore in registration order, so a callback made during the
    // lost pass still gets its restore.
    EXPECT_EQ(calls, (std::vector<std::string>{"lost first", "restore first", "restore created"}));
}

TEST_F(D3D9DeviceTest, AddingTwiceKeepsOneEntryAndRemovingAnAbsentOneChangesNothing)
{
    ASSERT_TRUE(device_->Create(Window(), 32, 24, false));
    int losses = 0;
    // Plain RestoreCallback objects on the stack, registered by raw pointer rather than through
    // CreateRestoreCallback.
    RestoreCallback callback{[&] { ++losses; }, nullptr};
    RestoreCallback absent{[&] { losses += 100; }, nullptr};
    device_->AddRestoreTarget(&callback);
    // The second add of the same pointer is ignored, so one NotifyLost counts one loss, not two;
    // removing absent, which was never added, changes nothing.
    device_->AddRestoreTarget(&callback);
    device_->RemoveRestoreTarget(&absent);
    device_->NotifyLost();
    EXPECT_EQ(losses, 1);
    // After removal NotifyLost reaches nobody, so losses stays 1.
    device_->RemoveRestoreTarget(&callback);
    device_->NotifyLost();
    EXPECT_EQ(losses, 1);
}

TEST_F(D3D9DeviceTest, ResetWithALiveDefaultPoolResourceFailsAfterLostWithoutRestore)
{
    ASSERT_TRUE(device_->Create(Window(), 32, 24, false));
    IDirect3DTexture9* renderTexture = nullptr;
    // An 8×8 render target in D3DPOOL_DEFAULT stays alive across the reset and makes it fail.
    ASSERT_EQ(device_->GetDevice()->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                  &renderTexture, nullptr),
              D3D_OK);
    int lost = 0;
    int restored = 0;
    auto callback = device_->CreateRestoreCallback([&] { ++lost; }, [&] { ++restored; });
    // lost runs once and restore never, because restore follows only a successful reset; the
    // device is left not operational.
    EXPECT_FALSE(device_->ApplyPresentParameters());
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(restored, 0);
    EXPECT_FALSE(device_->TestCooperativeLevel());

    // Released in `lost`, the next reset succeeds.
    auto releasing = device_->CreateRestoreCallback([&] {
        if (renderTexture) {
            renderTexture->Release();
            renderTexture = nullptr;
        }
    }, nullptr);
    EXPECT_TRUE(device_->ApplyPresentParameters());
    EXPECT_EQ(restored, 1);
    EXPECT_TRUE(device_->TestCooperativeLevel());
}

TEST_F(D3D9DeviceTest, ALostDeviceThatNeverBecomesResettableGivesUpWithoutLost)
{
    ASSERT_TRUE(device_->Create(Window(), 32, 24, false));
    int lost = 0;
    auto callback = device_->CreateRestoreCallback([&] { ++lost; }, nullptr);
    // A loss of 1000 outlasts every poll ApplyPresentParameters makes, so it gives up and returns
    // false before any lost handler runs.
    Host::D3D9TestHooks::ForceDeviceLoss(device_->GetDevice(), 1000);
    EXPECT_FALSE(device_->ApplyPresentParameters());
    EXPECT_EQ(lost, 0);
    EXPECT_FALSE(device_->TestCooperativeLevel());

    // One that becomes resettable within the polls is reset.
    Host::D3D9TestHooks::ForceDeviceLoss(device_->GetDevice(), 5);
    EXPECT_TRUE(device_->ApplyPresentParameters());
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(device_->TestCooperativeLevel());
}

TEST_F(D3D9DeviceTest, ToggleScreenModeTwiceReturnsToTheWindowWithTheSameVsync)
{
    // DisplaySetting fields run width, height, refresh rate, bits; only the third entry is the
    // exact 64×48, 60 Hz, 32-bit mode, while the 75 Hz one of the same size does not match.
    Host::SetDisplaySettingsForTesting(std::vector<Host::DisplaySetting>{{640, 480, 60, 32}, {64, 48, 75, 32},
                                                                         {64, 48, 60, 32}});
    ASSERT_TRUE(device_->Create(Window(), kWidth, kHeight, true));
    // Each toggle flips between full screen and windowed, and the vsync chosen at Create survives
    // both switches.
    ASSERT_TRUE(device_->ToggleScreenMode());
    EXPECT_TRUE(device_->IsFullScreen());
    EXPECT_TRUE(device_->IsVSync());
    ASSERT_TRUE(device_->ToggleScreenMode());
    EXPECT_FALSE(device_->IsFullScreen());
    EXPECT_TRUE(device_->IsVSync());
}

TEST_F(D3D9DeviceTest, FullScreenWithoutAMatchingModeFailsAndChangesNothing)
{
    // No mode of the size at 60 Hz and 32 bits, and a desktop the picture does not fit in.
    Host::SetDisplaySettingsForTesting(std::vector<Host::DisplaySetting>{{64, 48, 75, 32}, {64, 48, 60, 16}});
    // DisplayMode fields run width, height, bits, refresh rate, unlike DisplaySetting; a 64×40
    // desktop is shorter than the 48-pixel picture, so the desktop fallback is ruled out too.
    Host::SetDesktopDisplayModeForTesting(Host::DisplayMode{64, 40, 32, 60});
    ASSERT_TRUE(device_->Create(Window(), kWidth, kHeight, false));
    int lost = 0;
    auto callback = device_->CreateRestoreCallback([&] { ++lost; }, nullptr);
    // The failure is found before any reset: the device stays windowed and no lost handler runs.
    EXPECT_FALSE(device_->SetScreenMode(true, false));
    EXPECT_FALSE(device_->IsFullScreen());
    EXPECT_EQ(lost, 0);
}

// A virtual display, another size or a refresh rate reported as 0: without the exact mode the
// device goes full screen at the desktop's own mode, which the picture is letterboxed into.
TEST_F(D3D9DeviceTest, FullScreenWithoutTheExactModeTakesTheDesktopsOwnMode)
{
    struct Case {
        const char* name;
        std::vector<Host::DisplaySetting> settings;
        Host::DisplayMode desktop;
    };
    // Each case lacks the exact mode, and each time the full-screen back buffer takes the
    // desktop's size, e.g. 128×96 in the first case.
    const Case cases[] = {
        {"larger display", {{128, 96, 60, 32}}, {128, 96, 32, 60}},
        {"refresh rate 0", {{64, 48, 0, 32}}, {64, 48, 32, 0}},
        {"no modes listed", {}, {96, 48, 32, 75}},
    };
    for (const Case& c : cases) {
        Host::SetDisplaySettingsForTesting(c.settings);
        Host::SetDesktopDisplayModeForTesting(c.desktop);
        // A fresh device for each case, created after that case's overrides are set.
        device_ = std::make_shared<D3D9Device>();
        ASSERT_TRUE(device_->Create(Window(), kWidth, kHeight, false)) << c.name;
        ASSERT_TRUE(device_->SetScreenMode(true, false)) << c.name;
        EXPECT_TRUE(device_->IsFullScreen()) << c.name;
        std::int32_t width = 0;
        std::int32_t height = 0;
        device_->GetBackBufferSize(&width, &height);
        EXPECT_EQ(width, static_cast<std::int32_t>(c.desktop.width)) << c.name;
        EXPECT_EQ(height, static_cast<std::int32_t>(c.desktop.height)) << c.name;
        // Back in a window, the back buffer returns to the 64 pixels given to Create.
        ASSERT_TRUE(device_->SetScreenMode(false, false)) << c.name;
        device_->GetBackBufferSize(&width, &height);
        EXPECT_EQ(width, kWidth) << c.name;
        // The device is destroyed before the next case changes the overrides; TearDown later finds
        // device_ empty.
        device_.reset();
    }
}

TEST_F(D3D9DeviceTest, SetScreenSizeChangesTheBackBufferAtTheNextModeChange)
{
    ASSERT_TRUE(device_->Create(Window(), 32, 24, false));
    // The new size is only stored; the back buffer keeps 32×24 until a mode change.
    device_->SetScreenSize(40, 30);
    std::int32_t width = 0;
    std::int32_t height = 0;
    device_->GetBackBufferSize(&width, &height);
    EXPECT_EQ(width, 32);
    // Windowed to windowed still counts as a mode change, and the stored 40×30 takes effect.
    ASSERT_TRUE(device_->SetScreenMode(false, false));
    device_->GetBackBufferSize(&width, &height);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
}

TEST_F(D3D9DeviceTest, ResetRunsOnTheCallingThread)
{
    ASSERT_TRUE(device_->Create(Window(), 32, 24, false));
    std::vector<std::string> calls;
    auto callback = device_->CreateRestoreCallback([&] { calls.push_back("lost"); }, [&] { calls.push_back("restore"); });
    // Reset calls lost and then restore on the test thread itself, with no event pumping.
    EXPECT_TRUE(device_->Reset());
    EXPECT_EQ(calls, (std::vector<std::string>{"lost", "restore"}));
}

// A caller on another thread waits while the window's thread runs the command.
TEST_F(D3D9DeviceTest, CommandsRunOnTheWindowThread)
{
    ASSERT_TRUE(device_->Create(Window(), 32, 24, false));
    // The window was made on this thread in SetUp, so this is the window thread.
    const std::thread::id windowThread = std::this_thread::get_id();
    std::thread::id lostThread;
    auto callback = device_->CreateRestoreCallback([&] { lostThread = std::this_thread::get_id(); }, nullptr);
    // With pumping on, the caller's command is handed to the window thread as an SDL event, and
    // the caller waits until the loop below dispatches it.
    Host::SetWindowThreadPumping(true);
    std::atomic<bool> done{false};
    bool applied = false;
    std::thread caller([&] {
        applied = device_->ApplyPresentParameters();
        done = true;
    });
    // done is atomic because this loop reads it while the caller writes it; applied is read only
    // after join.
    while (!done) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            Host::DispatchWindowThreadCall(event);
        }
        SDL_Delay(1);
    }
    caller.join();
    Host::SetWindowThreadPumping(false);
    EXPECT_TRUE(applied);
    EXPECT_EQ(lostThread, windowThread);
}

}  // namespace
}  // namespace GX4
