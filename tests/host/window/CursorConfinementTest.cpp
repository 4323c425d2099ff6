// Window geometry and cursor confinement on an offscreen SDL window.

#include "host/window/CursorConfinement.h"
#include "host/window/Window.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Window procedure that answers 0 to every message; the tests only need the registered class to
// have one.
LRESULT Procedure(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

class CursorConfinementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any window exists and overwriting any earlier value, so SDL uses the
        // offscreen driver and needs no display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        WNDCLASSEXA windowClass;
        windowClass.lpfnWndProc = Procedure;
        windowClass.lpszClassName = "confinement";
        ASSERT_TRUE(RegisterClassExA(&windowClass));
        window_ = CreateWindowExA("confinement", "confinement", 320, 200);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOWDEFAULT);
        // A nonzero desktop position makes a client-to-desktop conversion that ignores the
        // window's place fail the offset checks.
        SDL_SetWindowPosition(Sdl(), 40, 30);
    }
    void TearDown() override
    {
        // Confinement is released first, so a failed test leaves no clipped cursor for the next
        // one.
        Host::ClipCursor(nullptr);
        if (window_ != nullptr)
            Host::ReleaseWindow(window_);
    }
    // The HWND is the SDL_Window pointer itself, as this cast relies on.
    SDL_Window* Sdl() const { return reinterpret_cast<SDL_Window*>(window_); }

    HWND window_ = nullptr;
};

TEST_F(CursorConfinementTest, ClientAreaAndItsDesktopPosition)
{
    // Seeded with 5s so a call that leaves the rectangle untouched fails the zero checks.
    RECT client{5, 5, 5, 5};
    ASSERT_TRUE(Host::GetClientRect(window_, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(Sdl(), &left, &top);
    POINT point{7, 9};
    ASSERT_TRUE(Host::ClientToScreen(window_, &point));
    EXPECT_EQ(point.x, left + 7);
    EXPECT_EQ(point.y, top + 9);
    EXPECT_FALSE(Host::GetClientRect(nullptr, &client));
    EXPECT_FALSE(Host::ClientToScreen(nullptr, &point));
}

TEST_F(CursorConfinementTest, ConfinementIsSetInClientCoordinatesAndReleased)
{
    // The offscreen driver gives no window the focus, so this is the main window.
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(Sdl(), &left, &top);
    // Desktop rectangle 16 pixels in from each edge; with the window at (40,30) that is 56,46 to
    // 344,214, which in client coordinates is x 16, y 16, width 320-32=288, height 200-32=168.
    const RECT area{left + 16, top + 16, left + 320 - 16, top + 200 - 16};
    ASSERT_TRUE(Host::ClipCursor(&area));
    const SDL_Rect* confined = SDL_GetWindowMouseRect(Sdl());
    ASSERT_NE(confined, nullptr);
    EXPECT_EQ(confined->x, 16);
    EXPECT_EQ(confined->y, 16);
    EXPECT_EQ(confined->w, 288);
    EXPECT_EQ(confined->h, 168);
    ASSERT_TRUE(Host::ClipCursor(nullptr));
    EXPECT_EQ(SDL_GetWindowMouseRect(Sdl()), nullptr);
    // Zero width (left equals right) must be refused and leave no confinement behind.
    const RECT empty{left + 50, top + 50, left + 50, top + 80};
    EXPECT_FALSE(Host::ClipCursor(&empty));
    EXPECT_EQ(SDL_GetWindowMouseRect(Sdl()), nullptr);
}

}  // namespace
