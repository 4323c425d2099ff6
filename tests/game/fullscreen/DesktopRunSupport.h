#pragma once

// What the desktop tests share around a run of the program: why a test cannot run here, waiting
// for a file its script writes, and keeping the screen when a test failed. Test thread only.

#include "tests/game/fullscreen/VirtualDesktop.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace GameTests {

// The window's client area lies exactly over the whole display: full screen as a player sees it.
inline void ExpectCoversTheDisplay(const WindowPlace& window, int width, int height)
{
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);
    EXPECT_EQ(window.width, width);
    EXPECT_EQ(window.height, height);
}

// Why the test skips (empty when it can run): no desktop, or no xdotool where it presses keys or
// moves the window.
inline std::string DesktopSkip(const VirtualDesktop& desktop, bool needsKeys)
{
    if (!desktop.Failure().empty())
        return "no desktop to run on: " + desktop.Failure();
    if (needsKeys && !ProgramOnPath("xdotool"))
        return "no keys to press or window to move: xdotool is not installed (scripts/setup installs it)";
    return "";
}

// Tells the program's script to go on (go.txt in its folder).
inline void Tell(const std::filesystem::path& run)
{
    std::ofstream(run / "go.txt") << "go";
}

// How often the part stands in the text (standard error's sayings, say).
inline int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Waits for a file the program's script writes; the limit stretches by the timing factor.
inline bool WaitForFile(const std::filesystem::path& path, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(limit);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::filesystem::exists(path);
}

// Keeps the screen, as build/tests/fullscreen-shots/NAME.png, for a person to look at when the
// test failed.
inline void KeepScreen(const VirtualDesktop& desktop, const std::string& name)
{
    const std::filesystem::path shots = std::filesystem::path(VIREO_BINARY_DIR) / "tests" / "fullscreen-shots";
    std::filesystem::create_directories(shots);
    desktop.Keep(shots / (name + ".png"));
}

struct KeepScreenOnFailure {
    const VirtualDesktop& desktop;
    std::string name;
    ~KeepScreenOnFailure()
    {
        if (::testing::Test::HasFailure())
            KeepScreen(desktop, name);
    }
};

}  // namespace GameTests
