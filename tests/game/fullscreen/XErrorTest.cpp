// X errors met while the program's window is made, on a virtual X server: the window comes from
// the program's own window calls, which put its X error handling in place. A request the server
// refuses (BadMatch on X_SetInputFocus, as a busy window manager once drew at a start) is said
// and the program goes on; a connection to the server that is lost still ends it.

#include "host/window/Window.h"
#include "tests/game/fullscreen/DesktopRunSupport.h"
#include "tests/game/fullscreen/VirtualDesktop.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "host/window/X11Window.h"

#include <SDL.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

namespace GameTests {
namespace {

LRESULT QuietProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// In the death test's child: the program's hidden window on the desktop, and its X window.
Host::X11Window MakeHiddenWindow(const VirtualDesktop& desktop)
{
    setenv("DISPLAY", desktop.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    WNDCLASSEXA windowClass;
    windowClass.lpfnWndProc = &QuietProc;
    windowClass.lpszClassName = "XErrorTest";
    if (!RegisterClassExA(&windowClass)) {
        std::fputs("no window class\n", stderr);
        std::_Exit(3);
    }
    const HWND window = CreateWindowExA("XErrorTest", "XErrorTest", 320, 240);
    const std::optional<Host::X11Window> x =
        window != nullptr ? Host::X11WindowOf(reinterpret_cast<SDL_Window*>(window)) : std::nullopt;
    if (!x) {
        std::fprintf(stderr, "no X window: %s\n", SDL_GetError());
        std::_Exit(3);
    }
    return *x;
}

TEST(XErrorTest, AFocusRequestTheServerRefusesIsSaidAndTheProgramGoesOn)
{
    VirtualDesktop desktop(640, 480, "");
    if (const std::string skip = DesktopSkip(desktop, false); !skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_EXIT(
        {
            const Host::X11Window x = MakeHiddenWindow(desktop);
            // Not mapped yet: the server refuses it the keyboard.
            XSetInputFocus(x.display, x.window, RevertToParent, CurrentTime);
            XSync(x.display, False);
            // The connection still answers.
            XWindowAttributes attributes{};
            const bool answered = XGetWindowAttributes(x.display, x.window, &attributes) != 0;
            std::fprintf(stderr, "went on, %s\n", answered ? "answered" : "no answer");
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "BadMatch.*X_SetInputFocus.*game goes on.*went on, answered");
}

TEST(XErrorTest, ALostConnectionToTheServerStillEndsTheProgram)
{
    VirtualDesktop desktop(640, 480, "");
    if (const std::string skip = DesktopSkip(desktop, false); !skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_EXIT(
        {
            const Host::X11Window x = MakeHiddenWindow(desktop);
            shutdown(ConnectionNumber(x.display), SHUT_RDWR);
            XSync(x.display, False);
            std::fputs("went on\n", stderr);
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "X connection to .* broken");
}

}  // namespace
}  // namespace GameTests
