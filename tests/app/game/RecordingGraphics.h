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
        bool operator==(const Rect&) const = default;
    };

    using NullGraphicsContext::NullGraphicsContext;

    bool BeginScene() override
    {
        calls.push_back("BeginScene");
        return beginSucceeds;
    }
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
        context = std::make_shared<RecordingContext>(vsync_);
        context_ = context;
    }

    bool SetScreenMode(bool fullScreen, bool vsync) override
    {
        ++modeSwitches;
        return switchSucceeds && NullGraphics::SetScreenMode(fullScreen, vsync);
    }
    bool ToggleScreenMode() override
    {
        ++modeSwitches;
        return switchSucceeds && NullGraphics::ToggleScreenMode();
    }
    void SetFullScreen(bool fullScreen) { fullScreen_ = fullScreen; }
    void SetDeviceVsync(bool vsync) { *vsync_ = vsync; }

    std::shared_ptr<RecordingContext> context;
    bool switchSucceeds = true;
    int modeSwitches = 0;
};
