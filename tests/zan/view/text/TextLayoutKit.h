/*
 * FixedCellRasteriser writes every measure and drawn character into a RasterLog that it shares
 * with the fixture. TextGraphics stands in for the global graphics instance and records draw
 * calls, texture creations, uploads and device-event callbacks, while DrivenClock replaces the
 * layout clock. TextLayoutFixture installs both globals in its constructor and builds an owner
 * layer and a StringLayout whose rasteriser factory hands out fixed-cell rasterisers over that
 * same log. Its destructor puts both globals back. Tests push text through Place, then read
 * results back through Glyph, Diffuse, Left and Top, or through the graphics and log counters.
 */
#pragma once

// Stand-ins for text layout tests: a rasteriser of fixed cells (a one-byte character is h/2 x h,
// a two-byte one h x h, h the font height; every cell pixel is the text colour word, alpha | B
// | G | R), a backend with textures in memory whose locks honour the rectangle, counted uploads
// and device events the test raises, and a clock the test drives.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/zan/support/CpuTextureGraphics.h"
#include "zan/view/layer/Layer.h"
#include "zan/view/text/CharNext.h"
#include "zan/view/text/FontGDI.h"
#include "zan/view/text/StringLayout.h"

namespace Zan::Testing {

// Shared by the fixture and every rasteriser a layout makes, so one log sees all of them.
struct RasterLog {
    struct Drawn {
        std::string character;
        FontFormatInfo format;
    };
    // One entry per Draw call, holding only the first character of the text and the format set at
    // that moment.
    std::vector<Drawn> drawn;
    // Counts Measure calls only; Draw measures through Cell and leaves this alone.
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
    // Fills the cell from the target's top-left, clipped to the target width and height but not to
    // pitch. With fontHeight 32, "A" fills 16x32 pixels and a two-byte character fills 32x32.
    void Draw(const char* text, int* right, int* bottom) override
    {
        int w = 0, h = 0;
        Cell(text, &w, &h);
        log_->drawn.push_back({std::string(text, static_cast<std::size_t>(CharNextA(text) - text)), format_});
        // Red goes in the low byte, so colorR 255, G 0, B 0 gives 0xFF0000FF.
        const std::uint32_t word = 0xFF000000u | (static_cast<std::uint32_t>(format_.colorB & 0xFF) << 16) |
                                   (static_cast<std::uint32_t>(format_.colorG & 0xFF) << 8) |
                                   static_cast<std::uint32_t>(format_.colorR & 0xFF);
        for (int y = 0; y < h && y < height_; ++y)
            for (int x = 0; x < w && x < width_; ++x)
                pixels_[static_cast<std::size_t>(y) * pitch_ + x] = word;
        *right = w;
        *bottom = h;
    }

private:
    // Size depends only on the first character. Empty text gives 0x0, and a fontHeight of zero or
    // below gives zero height and width.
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

class TextGraphics final : public IGraphics {
public:
    struct Draw {
        std::array<Sprite::Vertex, 4> vertices;
    };
    std::vector<Draw> draws;
    int uploads = 0;
    int textures = 0;
    bool failTextures = false;
    // Weak references, so a callback stops firing once the holder drops the handle returned by
    // ConnectDeviceEvents.
    std::vector<std::weak_ptr<GX4::RestoreCallback>> events;

    static CpuTexture* TextureOf(const TextureHandle& handle) { return static_cast<CpuTexture*>(handle.Get()); }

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

    HRESULT BeginScene() override { return S_OK; }
    HRESULT EndScene() override { return S_OK; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return S_OK; }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*, DWORD) override { return S_OK; }
    // Copies the first four vertices whatever the primitive count, one quad per call.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void* vertices, UINT, DWORD) override
    {
        Draw draw;
        std::memcpy(draw.vertices.data(), vertices, sizeof draw.vertices);
        draws.push_back(draw);
        return S_OK;
    }
    void SetRenderTarget(TextureHandle, DWORD) override {}
    TextureHandle GetRenderTarget(DWORD) override { return TextureHandle(); }
    DeviceLock LockDevice() override { return nullptr; }
    DeviceEvents ConnectDeviceEvents(std::function<void()> lost, std::function<void()> reset) override
    {
        auto callback = std::make_shared<GX4::RestoreCallback>();
        callback->lost = std::move(lost);
        callback->restore = std::move(reset);
        events.push_back(callback);
        // The caller owns the only strong reference; events keeps a weak one.
        return callback;
    }
    void SetAlphaState(bool, bool) override {}
    void SetDepthState(bool, bool) override {}
    DWORD SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return 0; }
    DWORD SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return 0; }
    DWORD GetRenderState(D3DRENDERSTATETYPE) override { return 0; }
    DWORD GetSamplerState(DWORD, D3DSAMPLERSTATETYPE) override { return 0; }
    void SetBlendMode(int) override {}
    HRESULT SetTexture(TextureHandle, DWORD) override { return S_OK; }
    TextureHandle CreateTexture(UINT width, UINT height, D3DFORMAT format, D3DPOOL, DWORD, UINT) override
    {
        TextureHandle handle;
        // Zero-sized, oversized (any side above 4096) or forced failures return an empty handle
        // and leave textures uncounted.
        if (failTextures || width == 0 || height == 0 || width > 4096 || height > 4096)
            return handle;
        ++textures;
        handle.Reset(new CpuTexture(static_cast<int>(width), static_cast<int>(height)));
        handle.info = TexturePtrInfo{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                     static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                     static_cast<std::uint32_t>(format)};
        return handle;
    }
    TextureHandle LoadTexture(const char*) override { return TextureHandle(); }
    HRESULT SaveTexture(const char*, TextureHandle, D3DXIMAGE_FILEFORMAT) override { return E_FAIL; }
    Size2D GetBackBufferDesc() override { return Size2D{1280, 720}; }
    Size2D GetTextureDesc(TextureHandle texture) override
    {
        // Reports the size stored in the handle's info at creation; an empty handle gives a
        // default Size2D.
        return texture ? Size2D{texture.info.textureWidth, texture.info.textureHeight} : Size2D{};
    }
    HRESULT CopyRenderTargetData(TextureHandle, TextureHandle) override { return E_FAIL; }
    bool CaptureBackBuffer(TextureHandle) override { return false; }
    HRESULT UpdateTexture(TextureHandle source, TextureHandle destination) override
    {
        CpuTexture* from = TextureOf(source);
        CpuTexture* to = TextureOf(destination);
        // Sizes must match byte for byte; on E_FAIL uploads is not counted.
        if (from == nullptr || to == nullptr || from->bytes.size() != to->bytes.size())
            return E_FAIL;
        to->bytes = from->bytes;
        ++uploads;
        return S_OK;
    }
    std::shared_ptr<void> LockTextureRect(TextureHandle texture, UINT level, const RECT* rect, DWORD,
                                          int* pitch) override
    {
        CpuTexture* cpu = TextureOf(texture);
        if (!cpu || level != 0)
            return {};
        // Byte offset of the rectangle's top-left in a 4-byte-per-pixel buffer: top 2, left 3 on a
        // 64-wide texture gives (2*64+3)*4 = 524.
        const std::size_t offset =
            rect ? (static_cast<std::size_t>(rect->top) * cpu->width + static_cast<std::size_t>(rect->left)) * 4 : 0;
        if (pitch)
            *pitch = cpu->width * 4;
        // The reference is held until the last copy of the returned pointer goes, when the deleter
        // releases it.
        cpu->AddRef();
        return std::shared_ptr<void>(cpu->bytes.data() + offset, [cpu](void*) { cpu->Release(); });
    }
};

// The clock the layouts read while a test runs; each read adds `step`.
struct DrivenClock {
    static inline std::uint32_t now = 1000;
    static inline std::uint32_t step = 0;
    static std::uint32_t Read()
    {
        // Returns the value before stepping: with step 5, reads give 1000, 1005, 1010.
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
        // Saved first so the destructor can restore whatever was installed before.
        previousGraphics_ = GraphicsInstance();
        GraphicsInstance() = &graphics;
        previousClock_ = StringLayout::clock;
        // Reset on each construction because the clock state is static and shared across tests.
        DrivenClock::now = 1000;
        DrivenClock::step = 0;
        StringLayout::clock = &DrivenClock::Read;
        owner = Layer::CreateShared();
        // log is a default-initialised member, so it already exists when MakeLayout captures it
        // here.
        layout = MakeLayout();
    }
    ~TextLayoutFixture()
    {
        // Teardown runs in reverse of construction: layout, then owner, then clock, then graphics.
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
        // The lambda copies the log pointer, so rasterisers made later still write to this
        // fixture's log.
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

    // Uses at(), so an index past the last glyph throws std::out_of_range.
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
