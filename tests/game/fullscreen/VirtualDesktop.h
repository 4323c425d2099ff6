#pragma once

// A desktop for tests that run the program on a real X server: a virtual X server (Xvfb) of a
// given size, whose only mode is that size (so it offers no 1280 x 720 mode unless that is its
// size), with a window manager of choice or none, read back by screenshots. The server repeats
// a held key as a real one does (after 660 ms, every 40 ms). Used from the test's thread only.

#include "tests/support/ShotRun.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

struct WindowPlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;  // mapped, with every ancestor mapped: on the screen, not hidden
};

class VirtualDesktop {
public:
    // windowManager: a program name ("openbox", "icewm", "twm", "fluxbox", "metacity") or empty
    // for none. Each manager keeps its settings in the desktop's own folder, not the user's.
    VirtualDesktop(int width, int height, const std::string& windowManager);
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // Empty when the desktop is up; otherwise why it could not be had.
    const std::string& Failure() const { return failure_; }
    // The value of DISPLAY that reaches it.
    std::string Display() const { return ":" + std::to_string(displayNumber_); }

    // The whole screen as the X server shows it now; false when it cannot be read.
    bool Shoot(ShotFrame& frame) const;
    // Puts the mouse pointer there (the screen shows it).
    bool MovePointer(int x, int y) const;
    // Writes the screen as PNG, for a person to look at.
    void Keep(const std::filesystem::path& png) const;
    // Gives the window of the title the keyboard and presses Alt+Enter in it (xdotool); false
    // when the keys could not be sent.
    bool PressAltEnter(const std::string& title) const;
    // As PressAltEnter, with Enter held down for the time given, so that the server repeats it;
    // Alt goes down the lead before Enter.
    bool HoldAltEnter(const std::string& title, std::chrono::milliseconds held,
                      std::chrono::milliseconds lead = std::chrono::milliseconds(0)) const;
    // Gives the window of the title the keyboard and holds a key (an xdotool key name) down in
    // it, until ReleaseKey.
    bool HoldKey(const std::string& title, const std::string& key) const;
    bool ReleaseKey(const std::string& key) const;
    // Sends the window of the title a key release made up by this program, as tools that type
    // into a window do: the server's keyboard still holds the key. keysym: an X key symbol.
    bool SendMadeUpRelease(const std::string& title, unsigned long keysym) const;
    // Stops the window manager (SIGSTOP) for the time given, as a machine too busy to run it
    // would, then lets it go on; false without one.
    bool HoldWindowManager(std::chrono::milliseconds time) const;
    // Where the top-level window of the title is on the screen and its size.
    std::optional<WindowPlace> FindWindow(const std::string& title) const;
    // Stops the window manager (SIGSTOP) until LetWindowManagerGo, as a machine too busy to run
    // it would; false without one.
    bool StopWindowManager() const;
    bool LetWindowManagerGo() const;
    // Starts a window manager on a desktop made without one, as a player's session may start
    // its manager after the game; Failure() says why when it does not run. Without the wait it
    // returns once the manager is started, while it may still be getting ready.
    void StartWindowManager(const std::string& windowManager, bool waitUntilItRuns = true);
    // Ends the window manager (SIGTERM, as a session's end or a player's kill does: it lets the
    // windows go as it leaves) and waits until it is gone; false without one.
    bool KillWindowManager();
    // Sets the screen to a new size through RandR (xrandr), as a player's display settings do; the
    // size may not be larger than the one the desktop was made with. Empty when done, otherwise why
    // not.
    std::string ResizeScreen(int width, int height);
    // Moves the window of the title (the corner of the client area when no manager runs); false when
    // it could not be moved.
    bool MoveWindow(const std::string& title, int left, int top) const;
    // The window states (_NET_WM_STATE) of the window of the title, as xprop lists them.
    std::string WindowStates(const std::string& title) const;

private:
    void StartServer(int width, int height);
    // Gives the window of the title the keyboard; false when there is no such window.
    bool Focus(const std::string& title) const;
    // Runs xdotool commands (keys, the pointer) on the display, whatever window has the keyboard.
    bool Keys(const std::string& commands) const;

    int displayNumber_ = -1;
    int serverPid_ = -1;
    int windowManagerPid_ = -1;
    bool resized_ = false;  // the screen file no longer shows the screen
    std::string failure_;
    std::string folder_;
};

// Sees a program ask the window manager to make a window full screen (a _NET_WM_STATE message to
// the root adding _NET_WM_STATE_FULLSCREEN), also while the manager is stopped: the server hands
// such a message to every client that watches the root's children. It watches from its making on.
// Used from the test's thread only.
class FullScreenRequestWatch {
public:
    explicit FullScreenRequestWatch(const VirtualDesktop& desktop);
    ~FullScreenRequestWatch();
    FullScreenRequestWatch(const FullScreenRequestWatch&) = delete;
    FullScreenRequestWatch& operator=(const FullScreenRequestWatch&) = delete;

    // Whether such a request came, waiting for it up to the limit.
    bool Wait(std::chrono::milliseconds limit);

private:
    struct _XDisplay* display_ = nullptr;
};

// True when a program of the name is on the PATH.
bool ProgramOnPath(const std::string& name);
