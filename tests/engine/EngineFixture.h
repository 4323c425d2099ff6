#pragma once

// The engine as the game runs it, for tests of the script-visible scene objects: a hidden window
// (headless under SDL_VIDEODRIVER=offscreen) with the real graphics object, the real System on
// the game's script machine (the "orrery" table with the engine's classes, the root functions
// and the render manager), and ticks and frames run the way the game loop runs them. Everything
// runs on the test's thread, which plays the game thread.

#include <gtest/gtest.h>

#include <squirrel.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/script/bind/Object.h"
#include "host/d3d9/Screenshot.h"
#include "host/win32/Win32Types.h"

namespace GX4 {
class IGraphics;
class IGraphicsContext;
}  // namespace GX4

namespace Orrery {
class System;
}

namespace EngineTests {

// Usable outside GoogleTest fixtures too (the script runner has one per script file). Only one
// harness may live at a time: it sets the global system reference.
class EngineHarness {
public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    // Throws std::runtime_error when the window or the graphics device cannot be made.
    explicit EngineHarness(int width = kWidth, int height = kHeight);
    ~EngineHarness();
    EngineHarness(const EngineHarness&) = delete;
    EngineHarness& operator=(const EngineHarness&) = delete;

    // Compiles and runs source with the root table as `this`; empty on success, otherwise the
    // machine's error text.
    std::string Run(const std::string& source, const std::string& name = "test");
    // The value of a script expression (null when it fails).
    Sqrat::Object Evaluate(const std::string& expression);

    // Fires the update signal count times, as the game thread's ticks do.
    void Tick(int count = 1);
    // Draws count frames as the game thread does: back to the back buffer, clear to clearColor,
    // the system's draw, present.
    void Frame(int count = 1);
    // Work the game loop does beside the system's: afterUpdate runs after each system update,
    // beforeScene before each frame's scene begins, afterDraw after the system's draw in the
    // scene; at destruction afterClose runs once the script machine is closed, before the device
    // goes.
    struct LoopHooks {
        std::function<void()> afterUpdate;
        std::function<void()> beforeScene;
        std::function<void()> afterDraw;
        std::function<void()> afterClose;
    };
    void SetLoopHooks(LoopHooks hooks) { hooks_ = std::move(hooks); }
    // The colour the frames are cleared to (0xAARRGGBB); black at first.
    void SetClearColor(std::uint32_t color) { clearColor_ = color; }
    // The back buffer as the last frame left it.
    Host::RgbaImage ReadBack();

    HSQUIRRELVM Vm() const { return vm_; }
    const std::shared_ptr<Orrery::System>& System() const { return system_; }
    const std::shared_ptr<GX4::IGraphics>& Graphics() const { return graphics_; }
    GX4::IGraphicsContext& Context() const;
    HWND Window() const { return window_; }

private:
    HWND window_ = nullptr;
    std::shared_ptr<GX4::IGraphics> graphics_;
    HSQUIRRELVM vm_ = nullptr;
    std::shared_ptr<Orrery::System> system_;
    std::uint32_t clearColor_ = 0xFF000000;
    LoopHooks hooks_;
};

// A GoogleTest fixture owning one harness; a failing test writes the last read-back frame to
// <build>/test-output/<suite>.<test>.png.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    EngineHarness& Engine() { return *engine_; }
    // Runs source and fails the test with the script's error when it fails.
    void Run(const std::string& source);
    Host::RgbaImage ReadBack();

private:
    std::unique_ptr<EngineHarness> engine_;
    Host::RgbaImage lastImage_;
};

}  // namespace EngineTests
