/*
 * Decides whether the screen shows a mode other than the game's, and makes the game follow it.
 * ScreenShowsOtherMode judges one look at the window and keeps no state. Look runs at most once
 * per kLookInterval and keeps the last difference in seen_. It calls FollowTheScreen only when two
 * looks in a row report the same mode. It also keeps the last display rectangle in display_, so
 * that a windowed game can follow a display that changed size.
 */
#include "app/game/ScreenFollow.h"

#include "app/game/AppState.h"
#include "app/system/System.h"
#include "host/window/WindowPlace.h"
#include "platform/graphics/IGraphics.h"

namespace {

constexpr std::chrono::milliseconds kLookInterval{250};

bool SameShown(const ScreenShown& a, const ScreenShown& b)
{
    return a.fullScreen == b.fullScreen && a.width == b.width && a.height == b.height;
}

}  // namespace

std::optional<ScreenShown> ScreenShowsOtherMode(bool fullScreen, std::int32_t backWidth, std::int32_t backHeight,
                                                std::int32_t windowWidth, std::int32_t windowHeight,
                                                const Host::WindowOnScreen& look)
{
    if (!look.placeKnown || !look.managerActed || !look.shown)
        return std::nullopt;
    const Host::ScreenRect& display = look.display;
    // Covering means the client rectangle equals the display rectangle.
    const bool covers = look.client == display;
    if (fullScreen) {
        if (covers) {
            // With a 1280x720 back buffer over a 1920x1080 display, the display was resized, and
            // full screen at 1920x1080 is reported.
            if (display.width == backWidth && display.height == backHeight)
                return std::nullopt;
            return ScreenShown{true, display.width, display.height};
        }
        // A manager that still marks full screen while the window does not cover the display is
        // still at work, so nothing is reported yet.
        if (look.managerRuns && look.markedFullScreen)
            return std::nullopt;
        if (look.client.width != windowWidth || look.client.height != windowHeight)
            return std::nullopt;
        return ScreenShown{false, windowWidth, windowHeight};
    }
    if (look.managerRuns && look.markedFullScreen && covers)
        return ScreenShown{true, display.width, display.height};
    return std::nullopt;
}

void ScreenFollower::Look()
{
    const auto now = std::chrono::steady_clock::now();
    if (now < nextLook_)
        return;
    nextLook_ = now + kLookInterval;
    AppState& app = App();
    auto system = Orrery::System::GetInstance();
    std::shared_ptr<GX4::IGraphics> graphics = system ? *system->GetGraphics() : nullptr;
    // Without graphics or a window, seen_ is kept; the next look still waits a full interval.
    if (!graphics || app.window == nullptr)
        return;
    const std::optional<Host::WindowOnScreen> look = Host::LookAtWindowOnScreen(app.window);
    if (!look || !look->placeKnown) {
        seen_.reset();
        return;
    }
    const bool fullScreen = graphics->IsFullScreen();
    // The display size follows only while the app's display size still equals the last display
    // seen, so a size set by a request is not overwritten.
    if (!fullScreen && display_ && !(*display_ == look->display) && app.displayWidth == display_->width &&
        app.displayHeight == display_->height)
        FollowTheDisplaySize(look->display.width, look->display.height);
    display_ = look->display;

    std::int32_t backWidth = 0;
    std::int32_t backHeight = 0;
    graphics->GetBackBufferSize(&backWidth, &backHeight);
    const std::optional<ScreenShown> shown =
        ScreenShowsOtherMode(fullScreen, backWidth, backHeight, app.logicalWidth, app.logicalHeight, *look);
    if (!shown) {
        seen_.reset();
        // A manager that took over a window another left marked full screen may keep the mark on a
        // window it frames: the game is a window, and the window's state is made to say so.
        if (!fullScreen && look->managerRuns && look->managerActed && look->markedFullScreen &&
            !(look->client == look->display))
            Host::AskToLeaveFullScreen(app.window);
        return;
    }
    // A first sighting, or one differing from the last look, is only remembered; the next look
    // must confirm it.
    if (!seen_ || !SameShown(*seen_, *shown)) {
        seen_ = shown;
        return;
    }
    // Cleared before following, so one confirmed difference triggers one switch and the next look
    // starts afresh.
    seen_.reset();
    FollowTheScreen(*shown);
}
