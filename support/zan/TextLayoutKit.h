#pragma once

// Stand-ins for text layout tests: a rasteriser of fixed cells (a one-byte character is h/2 x h,
// a two-byte one h x h, h the font height; every cell pixel is the text colour word, alpha | B
// | G | R), a backend with textures in memory whose locks honour the rectangle, counted uploads
// and device events the test raises, and a clock the test drives.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/zan/CpuTextureGraphics.h"
#include "zan/core/document/Layer.h"
#include "zan/view/text/CharNext.h"
#include "zan/view/text/FontGDI.h"
#include "zan/view/text/StringLayout.h"

namespace Zan::Testing {

struct RasterLog {
    struct Drawn {
        std::string character;
        FontFormatInfo format;
    };
    std::vector<Drawn> drawn;
    int measures = 0;
};

class FixedCellRasteriser final : public FontGDI {
public:
    explicit FixedCellRasteriser(std::shared_ptr<RasterLog> log) : log_(std::move(log)) {}

    void SetFormat(const FontFormatInfo& format) override { format_ = format; }
    void SetTarget(std::uint32_t* pixels, int width, int height, int pitch) override
    {
        pixels_ = pixels;
        width_ = width;
        height_ = height;
        pitch_ = pitch;
    }
    void Measure(const char* text, int* width, int* height) override
    {
        ++log_->measures;
        Cell(text, width, height);
    }
    void Draw(const char* text, int* right, int* bottom) override
    {
        int w = 0, h = 0;
        Cell(text, &w, &h);
        log_->drawn.push_back({std::string(text, static_cast<std::size_t>(CharNextA(text) - text)), format_});
        const std::uint32_t word = 0xFF000000u | (static_cast<std::uint32_t>(format_.colorB & 0xFF) << 16) |
                                   (static_cast<std::uint32_t>(format_.colorG & 0xFF) << 8) |
                                   static_cast<std::uint32_t>(format_.colorR & 0xFF);
        const int rowPixels = std::min(w, width_);
        for (int y = 0; y < h && y < height_; ++y)
            if (rowPixels > 0)
                std::fill_n(pixels_ + static_cast<std::size_t>(y) * pitch_, rowPixels, word);
        *right = w;
        *bottom = h;
    }

private:
    void Cell(const char* text, int* width, int* height) const
    {
        const int h = format_.fontHeight > 0 ? format_.fontHeight : 0;
        const bool wide = CharNextA(text) - text == 2;
        *width = text[0] == '\0' ? 0 : (wide ? h : h / 2);
        *height = text[0] == '\0' ? 0 : h;
    }

    std::shared_ptr<RasterLog> log_;
    FontFormatInfo format_;
    std::uint32_t* pixels_ = nullptr;
    int width_ = 0, height_ = 0, pitch_ = 0;
};

// Textures in memory (see CpuTextureGraphics) whose locks honour the rectangle, uploads that
// copy and count, texture creation that can be made to fail, recorded draws and device events
// the test raises.
class TextGraphics final : public CpuTextureGraphics {
public:
    struct Draw {
        std::array<Sprite::Vertex, 4> vertices;
    };
    std::vector<Draw> draws;
    int uploads = 0;
    bool failTextures = false;
    std::vector<std::weak_ptr<GX4::RestoreCallback>> events;

    void LoseDevice()
    {
        for (auto& weak : events)
            if (auto callback = weak.lock(); callback && callback->lost)
                callback->lost();
    }
    void ResetDevice()
    {
        for (auto& weak : events)
            if (auto callback = weak.lock(); callback && callback->restore)
                callback->restore();
    }

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void* vertices, UINT, DWORD) override
    {
        Draw draw;
        std::memcpy(draw.vertices.data(), vertices, sizeof draw.vertices);
        draws.push_back(draw);
        return S_OK;
    }
    DeviceEvents ConnectDeviceEvents(std::function<void()> lost, std::function<void()> reset) override
    {
        auto callback = std::make_shared<GX4::RestoreCallback>();
        callback->lost = std::move(lost);
        callback->restore = std::move(reset);
        events.push_back(callback);
        return callback;
    }
    TextureHandle CreateTexture(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage,
                                UINT levels) override
    {
        return failTextures ? TextureHandle() : CpuTextureGraphics::CreateTexture(width, height, format, pool, usage, levels);
    }
    HRESULT UpdateTexture(TextureHandle source, TextureHandle destination) override
    {
        CpuTexture* from = TextureOf(source);
        CpuTexture* to = TextureOf(destination);
        if (from == nullptr || to == nullptr || from->bytes.size() != to->bytes.size())
            return E_FAIL;
        to->bytes = from->bytes;
        ++uploads;
        return S_OK;
    }
    std::shared_ptr<void> LockTextureRect(TextureHandle texture, UINT level, const RECT* rect, DWORD flags,
                                          int* pitch) override
    {
        std::shared_ptr<void> whole = CpuTextureGraphics::LockTextureRect(texture, level, rect, flags, pitch);
        CpuTexture* cpu = TextureOf(texture);
        if (!whole || rect == nullptr)
            return whole;
        const std::size_t offset = (static_cast<std::size_t>(rect->top) * cpu->width + rect->left) * 4;
        return std::shared_ptr<void>(whole, static_cast<std::uint8_t*>(whole.get()) + offset);
    }
};

// The clock the layouts read while a test runs; each read adds `step`.
struct DrivenClock {
    static inline std::uint32_t now = 1000;
    static inline std::uint32_t step = 0;
    static std::uint32_t Read()
    {
        const std::uint32_t value = now;
        now += step;
        return value;
    }
};

// A backend, a driven clock, an owner layer at the origin and a layout over fixed cells.
class TextLayoutFixture {
public:
    TextLayoutFixture()
    {
        previousGraphics_ = GraphicsInstance();
        GraphicsInstance() = &graphics;
        previousClock_ = StringLayout::clock;
        DrivenClock::now = 1000;
        DrivenClock::step = 0;
        StringLayout::clock = &DrivenClock::Read;
        owner = Layer::CreateShared();
        layout = MakeLayout();
    }
    ~TextLayoutFixture()
    {
        layout.reset();
        owner->ReleaseSelf();
        StringLayout::clock = previousClock_;
        GraphicsInstance() = previousGraphics_;
    }
    TextLayoutFixture(const TextLayoutFixture&) = delete;
    TextLayoutFixture& operator=(const TextLayoutFixture&) = delete;

    std::shared_ptr<StringLayout> MakeLayout()
    {
        auto made = std::make_shared<StringLayout>();
        made->SetRasteriserFactory([log = log] { return std::make_unique<FixedCellRasteriser>(log); });
        made->SetOwner(owner);
        return made;
    }

    // Queues text and runs one update pass.
    HRESULT Place(const std::string& text)
    {
        layout->PushBack(text.c_str());
        return layout->Update();
    }

    const StringLayout::CharactorSprite& Glyph(std::size_t index) const { return *layout->Glyphs().at(index); }
    // The diffuse colour of a glyph's top-left corner.
    std::uint32_t Diffuse(std::size_t index) const { return Glyph(index).sprite.Vertices()[0].diffuse; }
    // The drawn top-left corner (the half-pixel shift taken back).
    float Left(std::size_t index) const { return Glyph(index).sprite.Vertices()[0].x + 0.5f; }
    float Top(std::size_t index) const { return Glyph(index).sprite.Vertices()[0].y + 0.5f; }

    TextGraphics graphics;
    std::shared_ptr<RasterLog> log = std::make_shared<RasterLog>();
    std::shared_ptr<Layer> owner;
    std::shared_ptr<StringLayout> layout;

private:
    IGraphics* previousGraphics_ = nullptr;
    std::uint32_t (*previousClock_)() = nullptr;
};

}  // namespace Zan::Testing
