#include "app/game/SetWindowMode.h"

#include "app/game/AppState.h"
#include "app/system/System.h"
#include "host/window/ClientSize.h"
#include "platform/graphics/IGraphics.h"

#include <chrono>
#include <cstdio>

namespace {

// How long a window manager may take to make the window cover the display after a full-screen
// request; one that acts at all does so within a few frames.
constexpr std::chrono::milliseconds kWindowManagerLimit{2000};

}  // namespace

bool IsScreenSize(std::int32_t width, std::int32_t height)
{
    return width >= 1 && width <= kLargestScreenSide && height >= 1 && height <= kLargestScreenSide;
}

bool SetWindowMode(std::int32_t width, std::int32_t height, bool fullScreen, bool vsync, bool halfRate)
{
    if (!IsScreenSize(width, height))
        return false;
    AppState& app = App();
    std::shared_lock shared(app.sharedLock);
    std::lock_guard render(app.renderMutex);

    bool useVsync = vsync;
    if (!fullScreen && !app.vsyncAllowed)
        useVsync = false;
    if (halfRate)
        useVsync = false;
    app.vsyncInUse = useVsync;

    auto system = Orrery::System::GetInstance();
    std::shared_ptr<GX4::IGraphics> graphics = system ? *system->GetGraphics() : nullptr;

    const std::int32_t oldDisplayWidth = app.displayWidth;
    const std::int32_t oldDisplayHeight = app.displayHeight;
    const float oldLetterboxX = app.letterboxX;
    const float oldLetterboxY = app.letterboxY;
    std::int32_t oldScreenWidth = app.logicalWidth;
    std::int32_t oldScreenHeight = app.logicalHeight;
    const bool wasFullScreen = graphics && graphics->IsFullScreen();
    const bool wasVsync = graphics && graphics->IsVSync();
    if (graphics)
        graphics->GetScreenSize(&oldScreenWidth, &oldScreenHeight);

    app.displayWidth = width;
    app.displayHeight = height;
    bool switched = false;
    if (graphics) {
        if (fullScreen) {
            app.letterboxX = static_cast<float>(width - app.logicalWidth) * 0.5f;
            app.letterboxY = static_cast<float>(height - app.logicalHeight) * 0.5f;
            graphics->SetScreenSize(width, height);
        } else {
            app.letterboxX = 0.0f;
            app.letterboxY = 0.0f;
            graphics->SetScreenSize(app.logicalWidth, app.logicalHeight);
        }
        switched = graphics->SetScreenMode(fullScreen, useVsync);
        if (!switched && fullScreen)
            ReportNoFullScreen(width, height);
        if (switched && fullScreen)
            switched = ConfirmFullScreen(*graphics, oldScreenWidth, oldScreenHeight, wasFullScreen, wasVsync);
        if (switched) {
            FollowFullScreenMode(*graphics);
        } else {
            // Keep drawing where the mode still in effect expects the picture.
            app.letterboxX = oldLetterboxX;
            app.letterboxY = oldLetterboxY;
            app.displayWidth = oldDisplayWidth;
            app.displayHeight = oldDisplayHeight;
            graphics->SetScreenSize(oldScreenWidth, oldScreenHeight);
        }
        app.vsyncInUse = graphics->IsVSync();
    }
    app.halfRate = halfRate;
    return switched;
}

void FollowFullScreenMode(GX4::IGraphics& graphics)
{
    if (!graphics.IsFullScreen())
        return;
    AppState& app = App();
    std::int32_t width = 0;
    std::int32_t height = 0;
    graphics.GetBackBufferSize(&width, &height);
    if (width <= 0 || height <= 0 || (width == app.displayWidth && height == app.displayHeight))
        return;
    app.displayWidth = width;
    app.displayHeight = height;
    app.letterboxX = static_cast<float>(width - app.logicalWidth) * 0.5f;
    app.letterboxY = static_cast<float>(height - app.logicalHeight) * 0.5f;
}

void ReportNoFullScreen(std::int32_t width, std::int32_t height)
{
    std::fprintf(stderr,
                 "vireo: no full screen could be had: the display offers no %d x %d mode at 60 Hz, and its desktop "
                 "is smaller; the window stays\n",
                 static_cast<int>(width), static_cast<int>(height));
}

bool ConfirmFullScreen(GX4::IGraphics& graphics, std::int32_t oldScreenWidth, std::int32_t oldScreenHeight,
                       bool wasFullScreen, bool wasVsync)
{
    const HWND window = App().window;
    std::int32_t width = 0;
    std::int32_t height = 0;
    graphics.GetBackBufferSize(&width, &height);
    if (window == nullptr || !graphics.IsFullScreen() ||
        Host::WaitForClientSize(window, width, height, kWindowManagerLimit))
        return true;
    graphics.SetScreenSize(oldScreenWidth, oldScreenHeight);
    graphics.SetScreenMode(wasFullScreen, wasVsync);
    std::fprintf(stderr,
                 "vireo: no full screen could be had: the window manager did not make the window cover the %d x %d "
                 "display within %d ms (none runs, or it does not do full screen); the window stays\n",
                 static_cast<int>(width), static_cast<int>(height), static_cast<int>(kWindowManagerLimit.count()));
    return false;
}
