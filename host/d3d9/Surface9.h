#pragma once

#include <atomic>
#include <memory>

#include "host/d3d9/IDirect3DSurface9.h"

namespace Host {

struct DeviceShared;
struct FormatInfo;
class Texture9;

// A surface is either a level of a texture (its reference count is the texture's) or a
// stand-alone render target or depth-stencil surface with an OpenGL texture or renderbuffer
// of its own.
class Surface9 final : public IDirect3DSurface9 {
public:
    enum class Kind { TextureLevel, RenderTarget, DepthStencil };

    // A level of container.
    Surface9(Texture9* container, UINT level);
    // A stand-alone surface; implicit ones (the device's back buffer and depth-stencil surface)
    // do not count as the caller's D3DPOOL_DEFAULT resources.
    Surface9(std::shared_ptr<DeviceShared> shared, Kind kind, UINT width, UINT height, const FormatInfo& format,
             bool implicit);

    HRESULT QueryInterface(const GUID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    Kind GetKind() const { return kind_; }
    UINT Width() const;
    UINT Height() const;
    ULONG ReferenceCount() const { return count_.load(); }
    Texture9* Container() const { return container_; }
    // The device's own back buffer or depth-stencil surface.
    bool IsImplicit() const { return implicit_; }
    const FormatInfo& Format() const { return *format_; }
    UINT Level() const { return level_; }

    // Rendering thread: the GL texture (colour) or renderbuffer (depth-stencil) to attach,
    // created empty on first use.
    unsigned PrepareGl();

private:
    friend class Texture9;
    ~Surface9();

    Kind kind_;
    Texture9* container_ = nullptr;
    UINT level_ = 0;
    std::shared_ptr<DeviceShared> shared_;
    UINT width_ = 0;
    UINT height_ = 0;
    const FormatInfo* format_ = nullptr;
    bool implicit_ = false;
    std::atomic<ULONG> count_{1};
    unsigned name_ = 0;
};

}  // namespace Host
