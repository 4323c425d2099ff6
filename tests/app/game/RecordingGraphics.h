/*
 * Test doubles for the frame code. RecordingContext appends each frame call to `calls` as text and
 * lets the test choose what BeginScene and Present return. It also collects each filled
 * opaque-black DrawRect as a bar. RecordingGraphics creates a 1280x720 windowed NullGraphics and
 * puts a RecordingContext in place of its context. It counts every mode switch, lets a test make
 * switches fail, and can report a fixed full-screen back-buffer size.
 */
#pragma once

#include "app/startup/null/NullGraphics.h"

#include <string>
#include <vector>

// A graphics object whose context records the frame calls and whose mode switches a test
// can make fail.
class RecordingContext final : public Vireo::NullGraphicsContext {
public:
    struct Rect {
        float left, top, right, bottom;
        // The defaulted comparison lets EXPECT_EQ compare whole vectors of bars.
        bool operator==(const Rect&) const = default;
    };

    using NullGraphicsContext::NullGraphicsContext;

    bool BeginScene() override
    {
        calls.push_back("BeginScene");
        return beginSucceeds;
    }
    // The colour is written in decimal, so black with zero alpha is "Clear 0".
    void Clear(D3DCOLOR color) override { calls.push_back("Clear " + std::to_string(color)); }
    void EndScene() override { calls.push_back("EndScene"); }
    bool Present(std::uint32_t) override
    {
        calls.push_back("Present");
        return presentSucceeds;
    }
    void SetBlend(int mode) override { calls.push_back("SetBlend " + std::to_string(mode)); }
    void DrawRect(float left, float top, float right, float bottom, D3DCOLOR color, bool filled) override
    {
        calls.push_back("DrawRect");
        // Only filled rectangles of 0xFF000000, opaque black in ARGB, count as bars. Any other
        // DrawRect shows up only in `calls`.
        if (color == 0xFF000000 && filled)
            bars.push_back({left, top, right, bottom});
    }

    bool beginSucceeds = true;
    bool presentSucceeds = true;
    std::vector<std::string> calls;
    std::vector<Rect> bars;
};

class RecordingGraphics final : public Vireo::NullGraphics {
public:
    RecordingGraphics()
    {
        Create(nullptr, 1280, 720, false);
        // The context gets the same vsync_ as the graphics, so SetDeviceVsync reaches both. It is
        // kept in `context` for tests and in the base's context_.
        context = std::make_shared<RecordingContext>(vsync_);
        context_ = context;
    }

    bool SetScreenMode(bool fullScreen, bool vsync) override
    {
        ++modeSwitches;
        // The count rises before the check, so a refused switch still counts. Because of the
        // short-circuit, the base is not called on refusal and its state stays as it was.
        return switchSucceeds && NullGraphics::SetScreenMode(fullScreen, vsync);
    }
    bool ToggleScreenMode() override
    {
        ++modeSwitches;
        return switchSucceeds && NullGraphics::ToggleScreenMode();
    }
    // Full screen at a mode of its own (width 0: the screen size), as a device takes the
    // desktop's when the display has no mode of the screen size.
    void GetBackBufferSize(std::int32_t* width, std::int32_t* height) override
    {
        // A window, or a width of zero or less, falls back to the base size.
        if (!fullScreen_ || fullScreenWidth <= 0) {
            NullGraphics::GetBackBufferSize(width, height);
            return;
        }
        // Either pointer may be null. This lets callers such as GetScreenSize(&width, nullptr) ask
        // for one side only.
        if (width)
            *width = fullScreenWidth;
        if (height)
            *height = fullScreenHeight;
    }
    // This sets the flag without counting a switch or calling the base.
    void SetFullScreen(bool fullScreen) { fullScreen_ = fullScreen; }
    void SetDeviceVsync(bool vsync) { *vsync_ = vsync; }

    std::shared_ptr<RecordingContext> context;
    bool switchSucceeds = true;
    int modeSwitches = 0;
    std::int32_t fullScreenWidth = 0;
    std::int32_t fullScreenHeight = 0;
};
