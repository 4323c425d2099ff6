#pragma once

// The layout library's graphics backend: the four drawing interfaces, the shared COM handles
// in which textures, surfaces and shaders travel, and the one backend over the Direct3D device.
//
// Handles: every handle owns a reference to a shared cell holding one interface pointer (or
// none). Copies share the cell; the last reference releases what it holds; Release through any
// copy empties the cell for all of them. Cells count atomically, so copies may be made and
// dropped on any thread.
//
// Threads: the backend runs on the game (rendering) thread; the device-lost and device-reset
// handlers run on the thread that resets the device, and the default surfaces they replace are
// guarded so that the game thread never sees a released one. LockDevice hands out the device
// mutex (not recursive).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/ID3D9Unknown.h"
#include "platform/graphics/RestoreCallback.h"
#include "platform/graphics/texture/D3DXTexture.h"

class IDirect3DDevice9;
class IDirect3DSurface9;
class IDirect3DSwapChain9;

namespace GX4 {
class IGraphics;
}

namespace Zan {

struct NullParameterStruct {};

// Sizes and format of a texture handle; all zero in an empty handle.
struct TexturePtrInfo {
    std::int32_t textureWidth = 0;
    std::int32_t textureHeight = 0;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::uint32_t format = 0;  // a D3DFORMAT
};
static_assert(sizeof(TexturePtrInfo) == 20);

// The heap slot that copies of a handle share.
template <class T>
class ComCell {
public:
    explicit ComCell(T* object) : object_(object) {}
    ~ComCell() { Clear(); }
    ComCell(const ComCell&) = delete;
    ComCell& operator=(const ComCell&) = delete;

    T* Get() const { return object_.load(std::memory_order_acquire); }
    // Puts object in (adopting its reference) and releases what was there.
    void Reset(T* object)
    {
        if (T* old = object_.exchange(object, std::memory_order_acq_rel)) {
            old->Release();
        }
    }
    void Clear() { Reset(nullptr); }

private:
    std::atomic<T*> object_;
};

// A COM handle. Shared (last parameter 1) handles cross calls; typed ones (0) only hold what a
// query returns inside one call (see the specialisation below).
template <class T, class Info = NullParameterStruct, int Shared = 1>
class ComPtr {
public:
    ComPtr() : cell_(std::make_shared<ComCell<T>>(nullptr)) {}
    // Adopts object (no AddRef).
    explicit ComPtr(T* object) : cell_(std::make_shared<ComCell<T>>(object)) {}
    ComPtr(const ComPtr&) = default;
    ComPtr& operator=(const ComPtr&) = default;
    virtual ~ComPtr() = default;

    // Releases the object now; every copy sees the cell empty.
    virtual void Release() { cell_->Clear(); }

    T* Get() const { return cell_->Get(); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    // Replaces the object for every copy, adopting the new one.
    void Reset(T* object) { cell_->Reset(object); }

private:
    std::shared_ptr<ComCell<T>> cell_;
};

// A typed handle for the span of one call: it owns the one reference it adopted (copies add
// their own) and needs no shared cell.
template <class T, class Info>
class ComPtr<T, Info, 0> {
public:
    ComPtr() = default;
    // Adopts object (no AddRef).
    explicit ComPtr(T* object) : object_(object) {}
    ComPtr(const ComPtr& other) : object_(other.object_)
    {
        if (object_) {
            object_->AddRef();
        }
    }
    ComPtr& operator=(const ComPtr& other)
    {
        ComPtr copy(other);
        std::swap(object_, copy.object_);
        return *this;
    }
    virtual ~ComPtr() { Release(); }

    virtual void Release()
    {
        if (T* object = std::exchange(object_, nullptr)) {
            object->Release();
        }
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

using ComHandle = ComPtr<IUnknown, NullParameterStruct, 1>;

// The texture handle: its sizes, the depth-stencil surface made for a render-target texture,
// and the texture cell (which holds a surface when the handle came from GetRenderTarget).
template <>
class ComPtr<IUnknown, TexturePtrInfo, 1> {
public:
    ComPtr() : cell_(std::make_shared<ComCell<IUnknown>>(nullptr)) {}
    explicit ComPtr(IUnknown* object) : cell_(std::make_shared<ComCell<IUnknown>>(object)) {}
    ComPtr(const ComPtr&) = default;
    ComPtr& operator=(const ComPtr&) = default;
    virtual ~ComPtr() = default;

    // Releases and empties the texture cell only.
    virtual void Release() { cell_->Clear(); }

    IUnknown* Get() const { return cell_->Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset(IUnknown* object) { cell_->Reset(object); }
    // Whether both handles are copies sharing one cell.
    bool SharesCellWith(const ComPtr& other) const { return cell_ == other.cell_; }

    TexturePtrInfo info;
    ComHandle depthStencil;

private:
    std::shared_ptr<ComCell<IUnknown>> cell_;
};

using TextureHandle = ComPtr<IUnknown, TexturePtrInfo, 1>;

struct Size2D {
    int width = -1;
    int height = -1;
};

// Holding a copy keeps the device mutex locked.
using DeviceLock = std::shared_ptr<std::unique_lock<std::mutex>>;
using DeviceEvents = std::shared_ptr<GX4::RestoreCallback>;

class IGraphics {
public:
    virtual ~IGraphics() = default;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND window, const void* dirtyRegion,
                            DWORD flags) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride,
                                    DWORD fvf) = 0;
    virtual void SetRenderTarget(TextureHandle texture, DWORD index) = 0;
    virtual TextureHandle GetRenderTarget(DWORD index) = 0;
    virtual DeviceLock LockDevice() = 0;
    virtual DeviceEvents ConnectDeviceEvents(std::function<void()> lost, std::function<void()> reset) = 0;
    virtual void SetAlphaState(bool blend, bool alphaTest) = 0;
    virtual void SetDepthState(bool zEnable, bool zWrite) = 0;
    virtual DWORD SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual DWORD SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual DWORD GetRenderState(D3DRENDERSTATETYPE state) = 0;
    virtual DWORD GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) = 0;
    virtual void SetBlendMode(int mode) = 0;
    virtual HRESULT SetTexture(TextureHandle texture, DWORD stage) = 0;
    virtual TextureHandle CreateTexture(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage,
                                        UINT mipLevels) = 0;
    virtual TextureHandle LoadTexture(const char* path) = 0;
    virtual HRESULT SaveTexture(const char* path, TextureHandle texture, D3DXIMAGE_FILEFORMAT fileFormat) = 0;
    virtual Size2D GetBackBufferDesc() = 0;
    virtual Size2D GetTextureDesc(TextureHandle texture) = 0;
    // The largest texture the device makes; -1 x -1 when it does not say.
    virtual Size2D GetLargestTexture() { return Size2D{}; }
    virtual HRESULT CopyRenderTargetData(TextureHandle source, TextureHandle destination) = 0;
    virtual bool CaptureBackBuffer(TextureHandle texture) = 0;
    virtual HRESULT UpdateTexture(TextureHandle source, TextureHandle destination) = 0;
    // The locked bits; the texture stays locked until the last copy goes. Empty on failure.
    virtual std::shared_ptr<void> LockTextureRect(TextureHandle texture, UINT level, const RECT* rect, DWORD flags,
                                                  int* pitch) = 0;
};

class IGraphics3D {
public:
    virtual ~IGraphics3D() = default;
    virtual void SetProjectionTransform(const D3DMATRIX& matrix) = 0;
    virtual void GetProjectionTransform(D3DMATRIX& matrix) = 0;
    virtual void SetViewTransform(const D3DMATRIX& matrix) = 0;
    virtual void GetViewTransform(D3DMATRIX& matrix) = 0;
    virtual void SetWorldTransform(const D3DMATRIX& matrix) = 0;
    virtual void GetWorldTransform(D3DMATRIX& matrix) = 0;
    virtual void SetProjectionOffset(float x, float y) = 0;
    virtual void GetProjectionOffset(float* x, float* y) = 0;
};

class IGraphicsShape {
public:
    virtual ~IGraphicsShape() = default;
    virtual void DrawLine(float x1, float y1, float x2, float y2, D3DCOLOR color) = 0;
    virtual void DrawRect(float x1, float y1, float x2, float y2, D3DCOLOR color) = 0;
    virtual void FillRect(float x1, float y1, float x2, float y2, D3DCOLOR color) = 0;
};

class IGraphicsShader {
public:
    virtual ~IGraphicsShader() = default;
    virtual HRESULT SetPixelShader(ComHandle shader) = 0;
    virtual ComHandle CreatePixelShader(const char* source) = 0;
};

// The backend over one Direct3D device and (optionally) the platform graphics object.
class CZanDX_GXCommon final : public IGraphics, public IGraphics3D, public IGraphicsShape, public IGraphicsShader {
public:
    CZanDX_GXCommon(IDirect3DDevice9* device, std::shared_ptr<GX4::IGraphics> graphics);
    ~CZanDX_GXCommon() override;
    CZanDX_GXCommon(const CZanDX_GXCommon&) = delete;
    CZanDX_GXCommon& operator=(const CZanDX_GXCommon&) = delete;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND window, const void* dirtyRegion,
                    DWORD flags) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride,
                            DWORD fvf) override;
    void SetRenderTarget(TextureHandle texture, DWORD index) override;
    TextureHandle GetRenderTarget(DWORD index) override;
    DeviceLock LockDevice() override;
    DeviceEvents ConnectDeviceEvents(std::function<void()> lost, std::function<void()> reset) override;
    void SetAlphaState(bool blend, bool alphaTest) override;
    void SetDepthState(bool zEnable, bool zWrite) override;
    DWORD SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    DWORD SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    DWORD GetRenderState(D3DRENDERSTATETYPE state) override;
    DWORD GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) override;
    void SetBlendMode(int mode) override;
    HRESULT SetTexture(TextureHandle texture, DWORD stage) override;
    TextureHandle CreateTexture(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage,
                                UINT mipLevels) override;
    TextureHandle LoadTexture(const char* path) override;
    HRESULT SaveTexture(const char* path, TextureHandle texture, D3DXIMAGE_FILEFORMAT fileFormat) override;
    Size2D GetBackBufferDesc() override;
    Size2D GetTextureDesc(TextureHandle texture) override;
    Size2D GetLargestTexture() override;
    HRESULT CopyRenderTargetData(TextureHandle source, TextureHandle destination) override;
    bool CaptureBackBuffer(TextureHandle texture) override;
    HRESULT UpdateTexture(TextureHandle source, TextureHandle destination) override;
    std::shared_ptr<void> LockTextureRect(TextureHandle texture, UINT level, const RECT* rect, DWORD flags,
                                          int* pitch) override;

    void SetProjectionTransform(const D3DMATRIX& matrix) override;
    void GetProjectionTransform(D3DMATRIX& matrix) override;
    void SetViewTransform(const D3DMATRIX& matrix) override;
    void GetViewTransform(D3DMATRIX& matrix) override;
    void SetWorldTransform(const D3DMATRIX& matrix) override;
    void GetWorldTransform(D3DMATRIX& matrix) override;
    void SetProjectionOffset(float x, float y) override;
    void GetProjectionOffset(float* x, float* y) override;

    void DrawLine(float x1, float y1, float x2, float y2, D3DCOLOR color) override;
    void DrawRect(float x1, float y1, float x2, float y2, D3DCOLOR color) override;
    void FillRect(float x1, float y1, float x2, float y2, D3DCOLOR color) override;

    HRESULT SetPixelShader(ComHandle shader) override;
    ComHandle CreatePixelShader(const char* source) override;

    // The window message posted once when Present finds the device lost.
    static constexpr UINT kDeviceLostMessage = 0x10017;

private:
    // The default render target, depth-stencil surface and swap chain, add-referenced for the
    // caller, read under the surface lock.
    struct DefaultSurfaces;
    DefaultSurfaces Surfaces();
    void FetchSurfaces();
    void ReleaseSurfaces();
    void OnDeviceLost();
    void OnDeviceReset();

    IDirect3DDevice9* device_;
    std::mutex surfaceMutex_;
    IDirect3DSurface9* defaultRenderTarget_ = nullptr;
    IDirect3DSurface9* defaultDepthStencil_ = nullptr;
    IDirect3DSwapChain9* swapChain_ = nullptr;
    std::mutex deviceMutex_;
    std::weak_ptr<GX4::IGraphics> graphics_;
    DeviceEvents deviceEvents_;
    float projectionOffsetX_ = 0.0f;
    float projectionOffsetY_ = 0.0f;
    D3DMATRIX projection_{};
    bool offscreenTarget_ = false;
};

// The one backend, null until InitializeGXCommon was given a device.
IGraphics*& GraphicsInstance();

// The backend's device lock, or none while there is no backend.
inline DeviceLock LockDeviceIfAny()
{
    IGraphics* graphics = GraphicsInstance();
    return graphics != nullptr ? graphics->LockDevice() : DeviceLock{};
}

}  // namespace Zan
