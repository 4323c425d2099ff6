/*
 * Two do-nothing graphics classes share one vsync flag through a shared atomic. NullGraphics owns
 * the flag, writes it on Create and SetScreenMode, and hands it to each context it makes; the
 * context's Present reads it to decide whether to wait. Create must run before GetContext yields a
 * context, and Release drops it again. The resource factories return empty handles, and the
 * context's reference getters return addresses of members that are never set.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"

// Stands in for the graphics object until the device layer is built: creation succeeds, the
// context draws nothing and a present with vsync waits for the next 1/60 s, as a display
// would, so the game loop is paced the same way. Tests derive recording fakes from it.

namespace Vireo {


// Ignores every draw and state call; only Present does anything, and the reference getters point
// into this object, so they stay valid only while it lives.
class NullGraphicsContext : public GX4::IGraphicsContext,
                                  public std::enable_shared_from_this<NullGraphicsContext> {
public:
    using Clock = std::chrono::steady_clock;
    // One 60 Hz frame: 1/60 s is 16,666,666.67 ns, rounded up.
    static constexpr std::chrono::nanoseconds kRefreshPeriod{16'666'667};

    // Shares the graphics object's flag, so a later SetScreenMode changes whether Present waits
    // without making a new context.
    explicit NullGraphicsContext(std::shared_ptr<std::atomic<bool>> vsync) : vsync_(std::move(vsync)) {}

    // The object must already be owned by a shared_ptr, as make_shared in Create makes it;
    // otherwise shared_from_this throws bad_weak_ptr.
    std::shared_ptr<IGraphicsContext> GetShared() override { return shared_from_this(); }
    std::shared_ptr<GX4::D3D9DeviceContext>* GetDeviceContext() override { return &deviceContext_; }
    bool BeginScene() override { return true; }
    void EndScene() override {}
    bool Present(std::uint32_t flags) override;
    void InvalidateStateCache() override {}
    void Clear(D3DCOLOR) override {}
    void ResetRenderState() override {}
    SurfaceRef* GetDefaultRenderTarget() override { return &surface_; }
    SurfaceRef* GetDefaultDepthStencil() override { return &surface_; }
    EffectRef* GetEffect() override { return &effect_; }
    InputLayoutRef* GetInputLayout(int) override { return &layout_; }
    // Returns an empty reference by value, unlike the default-target getters, which return a
    // member.
    SurfaceRef GetRenderTarget(std::uint32_t) override { return {}; }
    void SetRenderTexture(std::uint32_t, GX4::TextureHandle) override {}
    void SetRenderTarget(std::uint32_t, const SurfaceRef&) override {}
    void SetInputLayout(const InputLayoutRef*) override {}
    void SetIndexBuffer(const IndexBufferRef*) override {}
    void SetVertexBufferAt(std::uint32_t, const VertexBufferRef*, std::uint32_t, std::uint32_t) override {}
    void SetVertexBuffer(std::uint32_t, const VertexBufferRef*, std::uint32_t) override {}
    void SetAlphaTest(bool) override {}
    void SetAlphaBlend(bool) override {}
    void SetZTest(bool) override {}
    void SetZWrite(bool) override {}
    void SetBlend(int) override {}
    void SetFilter(D3DTEXTUREFILTERTYPE) override {}
    void SetCulling(D3DCULL) override {}
    void SetStencil(int, BYTE) override {}
    void SetViewProjection(const D3DMATRIX*) override {}
    void DrawLine(float, float, float, float, D3DCOLOR) override {}
    void DrawRect(float, float, float, float, D3DCOLOR, bool) override {}
    void DrawPrimitive(D3DPRIMITIVETYPE, std::uint32_t, std::uint32_t) override {}
    void DrawIndexedPrimitive(D3DPRIMITIVETYPE, std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                              std::uint32_t) override {}
    void DrawPrimitiveUP(D3DPRIMITIVETYPE, std::uint32_t, const void*, std::uint32_t) override {}

protected:
    std::shared_ptr<std::atomic<bool>> vsync_;
    // The time the next present may return. It starts at the clock's epoch, so the first present
    // with vsync resets it to now and returns at once; a present 5 ms after that one then sleeps
    // until 16.67 ms after the first.
    Clock::time_point nextBlank_{};
    // Never set, so GetDeviceContext points at an empty pointer.
    std::shared_ptr<GX4::D3D9DeviceContext> deviceContext_;
    SurfaceRef surface_;
    EffectRef effect_;
    InputLayoutRef layout_;
};

// Keeps the screen size, full-screen flag, vsync flag and picture frame it is given and reports
// them back; nothing is drawn or loaded.
class NullGraphics : public GX4::IGraphics, public std::enable_shared_from_this<NullGraphics> {
public:
    std::shared_ptr<IGraphics> GetShared() override { return shared_from_this(); }
    // Same as Create with no window, a 0 x 0 screen and vsync off; the device is ignored.
    bool CreateFromDevice(IDirect3DDevice9*) override { return Create(nullptr, 0, 0, false); }
    bool Create(HWND, std::int32_t width, std::int32_t height, bool vsync) override
    {
        *vsync_ = vsync;
        width_ = width;
        height_ = height;
        // The picture frame starts as the whole screen, e.g. 0, 0, 1280, 720 after a 1280 x 720
        // Create.
        pictureFrame_.Set(GX4::PictureFrame{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
        // Each Create makes a new context on the same flag; a context taken earlier through
        // GetContext stays alive with its holder and still follows that flag.
        context_ = std::make_shared<NullGraphicsContext>(vsync_);
        return true;
    }
    // After this, GetContext points at an empty pointer until the next Create.
    void Release() override { context_.reset(); }
    std::shared_ptr<GX4::ID3D9Device>* GetDevice() override { return &device_; }
    std::shared_ptr<GX4::ID3D9Resource>* GetResource() override { return &resource_; }
    std::shared_ptr<GX4::IGraphicsContext>* GetContext() override { return &context_; }
    std::shared_ptr<GX4::RestoreCallback> CreateRestoreCallback(std::function<void()>,
                                                                std::function<void()>) override
    {
        return {};
    }
    bool ApplyPresentParameters() override { return true; }
    bool TestCooperativeLevel() override { return true; }
    void NotifyLost() override {}
    void NotifyRestore() override {}
    // Also changes vsync for the live context, through the shared flag.
    bool SetScreenMode(bool fullScreen, bool vsync) override
    {
        fullScreen_ = fullScreen;
        *vsync_ = vsync;
        return true;
    }
    bool ToggleScreenMode() override
    {
        fullScreen_ = !fullScreen_;
        return true;
    }
    bool IsFullScreen() override { return fullScreen_; }
    bool IsVSync() override { return *vsync_; }
    // Changes only the reported size, not the picture frame.
    void SetScreenSize(std::int32_t width, std::int32_t height) override
    {
        width_ = width;
        height_ = height;
    }
    void GetScreenSize(std::int32_t* width, std::int32_t* height) override
    {
        // Either pointer may be null to ask for one side only.
        if (width != nullptr)
            *width = width_;
        if (height != nullptr)
            *height = height_;
    }
    // There is no separate back buffer: it reports the screen size.
    void GetBackBufferSize(std::int32_t* width, std::int32_t* height) override { GetScreenSize(width, height); }
    void SetPictureFrame(const GX4::PictureFrame& frame) override { pictureFrame_.Set(frame); }
    GX4::PictureFrame GetPictureFrame() override { return pictureFrame_.Get(); }
    // Every texture, buffer, effect, layout, mesh and take factory from here on returns an empty
    // handle or pointer.
    GX4::TextureHandle CreateTextureFromImage(const GX4::Image&, const GX4::Palette*, std::uint32_t*,
                                              std::uint32_t*) override
    {
        return {};
    }
    GX4::TextureHandle LoadTexture(const char*, const GX4::Palette*, std::uint32_t*, std::uint32_t*,
                                   std::uint32_t*, std::uint32_t*) override
    {
        return {};
    }
    GX4::TextureHandle CreateTexture(std::uint32_t, std::uint32_t, D3DFORMAT) override { return {}; }
    GX4::TextureHandle LoadTextureEx(const char*, const GX4::Palette*, std::uint32_t*, std::uint32_t*,
                                     std::uint32_t*, std::uint32_t*) override
    {
        return {};
    }
    GX4::TextureHandle CreateRenderTexture(std::uint32_t, std::uint32_t, D3DFORMAT) override { return {}; }
    std::shared_ptr<GX4::ComResource<IDirect3DVertexBuffer9>> CreateVertexBuffer(std::uint32_t) override
    {
        return {};
    }
    std::shared_ptr<GX4::ComResource<IDirect3DIndexBuffer9>> CreateIndexBuffer(std::uint32_t, std::uint32_t) override
    {
        return {};
    }
    std::shared_ptr<GX4::D3D9Effect::Resource> CreateEffect(const void*, std::uint32_t) override { return {}; }
    std::shared_ptr<GX4::D3D9Effect::Resource> CreateEffectFromFile(const char*) override { return {}; }
    std::shared_ptr<GX4::D3D9InputLayout::Resource> CreateInputLayout(const D3DVERTEXELEMENT9*) override
    {
        return {};
    }
    std::shared_ptr<GX4::_Mesh> LoadMesh(const char*) override { return {}; }
    std::shared_ptr<GX4::_Take> LoadTake(const char*) override { return {}; }

protected:
    // Heap-held so that contexts can keep it after a new Create or a Release; starts false.
    std::shared_ptr<std::atomic<bool>> vsync_ = std::make_shared<std::atomic<bool>>(false);
    bool fullScreen_ = false;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    // device_ and resource_ are never filled, so GetDevice and GetResource point at empty
    // shared_ptrs.
    std::shared_ptr<GX4::ID3D9Device> device_;
    std::shared_ptr<GX4::ID3D9Resource> resource_;
    std::shared_ptr<GX4::IGraphicsContext> context_;
    GX4::PictureFrameSlot pictureFrame_;
};

}  // namespace Vireo
