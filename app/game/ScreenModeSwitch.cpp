#include "app/game/ScreenModeSwitch.h"

#include "app/game/AppState.h"
#include "app/system/System.h"
#include "host/os/TerminationWatchdog.h"
#include "host/window/WindowOnScreen.h"
#include "host/window/WindowPlace.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"

#include <chrono>
#include <cstdio>

namespace {

// How long a window manager may take to make the window cover the display after a full-screen
// request, or to make it a window again after a request for one; one that acts at all does so
// within a few frames.
constexpr std::chrono::milliseconds kWindowManagerLimit{2000};
constexpr D3DCOLOR kBlack = 0xFF000000;

// The mode in effect before a switch: what a switch that is not had goes back to.
struct ModeInEffect {
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::int32_t backWidth = 0;
    std::int32_t backHeight = 0;
    bool fullScreen = false;
    bool vsync = false;
    std::int32_t displayWidth = 0;
    std::int32_t displayHeight = 0;
};

ModeInEffect ModeOf(GX4::IGraphics& graphics, const AppState& app)
{
    ModeInEffect mode;
    graphics.GetScreenSize(&mode.screenWidth, &mode.screenHeight);
    graphics.GetBackBufferSize(&mode.backWidth, &mode.backHeight);
    mode.fullScreen = graphics.IsFullScreen();
    mode.vsync = graphics.IsVSync();
    mode.displayWidth = app.displayWidth;
    mode.displayHeight = app.displayHeight;
    return mode;
}

void ReportNoFullScreenMode(std::int32_t width, std::int32_t height)
{
    std::fprintf(stderr,
                 "vireo: no full screen could be had: the display offers no %d x %d mode at 60 Hz, and its desktop "
                 "is smaller; the window stays\n",
                 static_cast<int>(width), static_cast<int>(height));
}

void ReportNoWindowManager(std::int32_t width, std::int32_t height)
{
    std::fprintf(stderr,
                 "vireo: no full screen could be had: the window manager did not make the window cover the %d x %d "
                 "display within %d ms (none runs, or it does not do full screen); the window stays\n",
                 static_cast<int>(width), static_cast<int>(height), static_cast<int>(kWindowManagerLimit.count()));
}

// Full screen is had once the window covers the back buffer's size; without a window (headless)
// the device's word is enough.
bool WindowManagerConfirms(GX4::IGraphics& graphics, HWND window)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    graphics.GetBackBufferSize(&width, &height);
    if (window == nullptr)
        return true;
    // Without a window manager nobody carries the request out: a window of the display's size
    // is put over the display here.
    Host::PlaceOverDisplayWithoutManager(window);
    if (Host::WaitForFullScreen(window, width, height, kWindowManagerLimit))
        return true;
    ReportNoWindowManager(width, height);
    return false;
}

void ReportNoWindow(std::int32_t width, std::int32_t height)
{
    std::fprintf(stderr,
                 "vireo: no window could be had: the window manager did not make the window a %d x %d window again "
                 "within %d ms (it kept it full screen or another size); the game stays in full screen\n",
                 static_cast<int>(width), static_cast<int>(height), static_cast<int>(kWindowManagerLimit.count()));
}

// A window is had once the manager has let the window go from full screen and it has the window's
// size; without a manager the window's own state is written here first.
bool WindowManagerLetsGo(GX4::IGraphics& graphics, HWND window)
{
    if (window == nullptr)
        return true;
    std::int32_t width = 0;
    std::int32_t height = 0;
    graphics.GetBackBufferSize(&width, &height);
    Host::MarkWindowedWithoutManager(window);
    // A manager may let full screen go and leave the window a size of its own (fluxbox, a few rows
    // taller): once it has let go, the window's own size is asked for, with a wait of its own.
    if (Host::WaitForLetGo(window, kWindowManagerLimit)) {
        Host::ResizeClientInPlace(window, width, height);
        if (Host::WaitForWindow(window, width, height, kWindowManagerLimit))
            return true;
    }
    ReportNoWindow(width, height);
    return false;
}

// The device goes back to the mode it had; the display size with it.
void GoBack(GX4::IGraphics& graphics, AppState& app, const ModeInEffect& before)
{
    graphics.SetScreenSize(before.screenWidth, before.screenHeight);
    std::int32_t backWidth = 0;
    std::int32_t backHeight = 0;
    graphics.GetBackBufferSize(&backWidth, &backHeight);
    if (graphics.IsFullScreen() != before.fullScreen || graphics.IsVSync() != before.vsync ||
        backWidth != before.backWidth || backHeight != before.backHeight)
        graphics.SetScreenMode(before.fullScreen, before.vsync);
    app.displayWidth = before.displayWidth;
    app.displayHeight = before.displayHeight;
}

// Where the logical picture sits in the back buffer of the mode now in effect: centred in a
// larger full-screen mode, at the corner of a window.
GX4::PictureFrame FrameOf(GX4::IGraphics& graphics, const AppState& app)
{
    const float width = static_cast<float>(app.logicalWidth);
    const float height = static_cast<float>(app.logicalHeight);
    if (!graphics.IsFullScreen())
        return GX4::PictureFrame{0.0f, 0.0f, width, height};
    std::int32_t backWidth = 0;
    std::int32_t backHeight = 0;
    graphics.GetBackBufferSize(&backWidth, &backHeight);
    return GX4::CentredPicture(width, height, static_cast<float>(backWidth), static_cast<float>(backHeight));
}

// Until the game draws its next frame, the window shows whatever the screen held where it now
// lies: the window manager's old frame, the last picture at its old corner. Black frames at
// once; a boot script that goes on loading after the switch may be long in drawing the first.
// Two: a software GL driver learns the window's new size only at a frame's swap, so the first
// frame after the window changed size covers only as much as the window had before.
void ShowBlackFrames(Orrery::ISystem& system)
{
    std::shared_ptr<GX4::IGraphicsContext> context = *system.GetGraphicsContext();
    for (int frame = 0; frame < 2 && context && context->BeginScene(); ++frame) {
        system.RestoreScreenTarget();
        context->Clear(kBlack);
        context->EndScene();
        context->Present(0);
    }
}

// The end of every switch, had or not: a window goes back where the player had it, and black is
// shown at once wherever the window now lies, also each time the manager moves it meanwhile.
void PutBackAndShowBlack(Orrery::ISystem& system, GX4::IGraphics& graphics, AppState& app)
{
    const HWND window = app.window;
    if (!graphics.IsFullScreen()) {
        Host::MarkWindowedWithoutManager(window);
        if (app.windowPlace) {
            // The corner is the player's; the size is the window's own, whatever a manager left it.
            Host::ClientPlace place = *app.windowPlace;
            graphics.GetBackBufferSize(&place.width, &place.height);
            Host::PutClientAt(window, place, [&] { ShowBlackFrames(system); });
        }
    }
    Host::TellSdlTheWindowSize(window);
    ShowBlackFrames(system);
}

}  // namespace

bool SwitchScreenMode(const ScreenModeRequest& request)
{
    AppState& app = App();
    // A switch ends by itself, though the wait for the window manager outlasts the grace.
    Host::TerminationWatchdog::OwnWork switching;
    std::shared_lock shared(app.sharedLock);
    std::lock_guard render(app.renderMutex);

    auto system = Orrery::System::GetInstance();
    std::shared_ptr<GX4::IGraphics> graphics = system ? *system->GetGraphics() : nullptr;
    if (!graphics) {
        app.displayWidth = request.width;
        app.displayHeight = request.height;
        app.vsyncInUse = request.vsync;
        app.halfRate = request.halfRate;
        return false;
    }

    const HWND window = app.window;
    const ModeInEffect before = ModeOf(*graphics, app);
    if (!before.fullScreen) {
        if (std::optional<Host::ClientPlace> place = Host::GetClientPlace(window))
            app.windowPlace = place;
    }

    app.displayWidth = request.width;
    app.displayHeight = request.height;
    if (request.fullScreen)
        graphics->SetScreenSize(request.width, request.height);
    else
        graphics->SetScreenSize(app.logicalWidth, app.logicalHeight);
    bool had = graphics->SetScreenMode(request.fullScreen, request.vsync);
    if (!had && request.fullScreen)
        ReportNoFullScreenMode(request.width, request.height);
    if (had && graphics->IsFullScreen())
        had = WindowManagerConfirms(*graphics, window);
    else if (had && before.fullScreen)
        had = WindowManagerLetsGo(*graphics, window);

    if (had) {
        if (graphics->IsFullScreen()) {
            // The display size is the mode's, also when the device took a larger one than asked.
            std::int32_t backWidth = 0;
            std::int32_t backHeight = 0;
            graphics->GetBackBufferSize(&backWidth, &backHeight);
            if (backWidth > 0 && backHeight > 0) {
                app.displayWidth = backWidth;
                app.displayHeight = backHeight;
            }
        }
        graphics->SetPictureFrame(FrameOf(*graphics, app));
        app.halfRate = request.halfRate;
    } else {
        GoBack(*graphics, app, before);
    }
    PutBackAndShowBlack(*system, *graphics, app);
    app.vsyncInUse = graphics->IsVSync();
    return had;
}

void FollowTheScreen(const ScreenShown& shown)
{
    AppState& app = App();
    Host::TerminationWatchdog::OwnWork switching;
    std::shared_lock shared(app.sharedLock);
    std::lock_guard render(app.renderMutex);
    auto system = Orrery::System::GetInstance();
    std::shared_ptr<GX4::IGraphics> graphics = system ? *system->GetGraphics() : nullptr;
    if (!graphics)
        return;
    if (shown.fullScreen) {
        std::fprintf(stderr, "vireo: the window now covers the %d x %d display: the game goes on in full screen there\n",
                     static_cast<int>(shown.width), static_cast<int>(shown.height));
        app.displayWidth = shown.width;
        app.displayHeight = shown.height;
        graphics->SetScreenSize(shown.width, shown.height);
    } else {
        std::fprintf(stderr, "vireo: the window is no longer full screen (its window manager let it go): the game "
                             "goes on in a window\n");
        graphics->SetScreenSize(app.logicalWidth, app.logicalHeight);
    }
    graphics->SetScreenMode(shown.fullScreen, graphics->IsVSync());
    graphics->SetPictureFrame(FrameOf(*graphics, app));
    PutBackAndShowBlack(*system, *graphics, app);
    app.vsyncInUse = graphics->IsVSync();
}

void FollowTheDisplaySize(std::int32_t width, std::int32_t height)
{
    AppState& app = App();
    std::shared_lock shared(app.sharedLock);
    std::lock_guard render(app.renderMutex);
    app.displayWidth = width;
    app.displayHeight = height;
}
