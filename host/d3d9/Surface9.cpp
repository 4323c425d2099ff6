/*
 * A surface is either one level of a texture or a standalone render target or depth-stencil
 * surface. A level forwards counting, size, description and locking to its container. A standalone
 * surface counts its own references and makes its GL object on first use. While it lives, a
 * standalone surface that is not implicit adds one to the shared defaultPoolResources.
 */
#include "host/d3d9/Surface9.h"

#include "host/d3d9/D3D9InterfaceIds.h"
#include "host/d3d9/DeviceShared.h"
#include "host/d3d9/FormatInfo.h"
#include "host/d3d9/GlHeaders.h"
#include "host/d3d9/GlRenderer.h"
#include "host/d3d9/Texture9.h"

namespace Host {

Surface9::Surface9(Texture9* container, UINT level) : kind_(Kind::TextureLevel), container_(container), level_(level)
{
}

Surface9::Surface9(std::shared_ptr<DeviceShared> shared, Kind kind, UINT width, UINT height,
                   const FormatInfo& format, bool implicit)
    : kind_(kind), shared_(std::move(shared)), width_(width), height_(height), format_(&format), implicit_(implicit)
{
    // This is paired with the decrement in the destructor.
    if (!implicit_) {
        ++shared_->defaultPoolResources;
    }
}

Surface9::~Surface9()
{
    // A level owns no GL object; its container frees the texture.
    if (container_) {
        return;
    }
    if (name_ != 0) {
        // The kind passed must match how PrepareGl made the object: a renderbuffer for
        // depth-stencil, otherwise a texture.
        shared_->renderer->DeleteLater(
            kind_ == Kind::DepthStencil ? GlRenderer::ObjectKind::Renderbuffer : GlRenderer::ObjectKind::Texture,
            name_);
    }
    if (!implicit_) {
        --shared_->defaultPoolResources;
    }
}

HRESULT Surface9::QueryInterface(const GUID& iid, void** object)
{
    return QueryD3D9Interface(this, iid, object);
}

ULONG Surface9::AddRef()
{
    // A level shares its container's count, so holding a level keeps the whole texture alive.
    if (container_) {
        return container_->AddRef();
    }
    return count_.fetch_add(1) + 1;
}

ULONG Surface9::Release()
{
    if (container_) {
        return container_->Release();
    }
    // fetch_sub returns the old value; an old value of 1 means this was the last reference.
    const ULONG remaining = count_.fetch_sub(1) - 1;
    if (remaining == 0) {
        delete this;
    }
    return remaining;
}

HRESULT Surface9::GetDevice(IDirect3DDevice9** device)
{
    return container_ ? container_->GetDevice(device) : shared_->GetDevice(device);
}

UINT Surface9::Width() const
{
    // A level reads its size from the container on each call.
    if (container_) {
        D3DSURFACE_DESC desc{};
        container_->GetLevelDesc(level_, &desc);
        return desc.Width;
    }
    return width_;
}

UINT Surface9::Height() const
{
    if (container_) {
        D3DSURFACE_DESC desc{};
        container_->GetLevelDesc(level_, &desc);
        return desc.Height;
    }
    return height_;
}

HRESULT Surface9::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc) {
        return D3DERR_INVALIDCALL;
    }
    if (container_) {
        return container_->GetLevelDesc(level_, desc);
    }
    *desc = D3DSURFACE_DESC{format_->format,
                            D3DRTYPE_SURFACE,
                            kind_ == Kind::DepthStencil ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET,
                            D3DPOOL_DEFAULT,
                            D3DMULTISAMPLE_NONE,
                            0,
                            width_,
                            height_};
    return D3D_OK;
}

HRESULT Surface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (container_) {
        return container_->LockRect(level_, locked, rect, flags);
    }
    // Only texture levels can be locked.
    return D3DERR_INVALIDCALL;
}

HRESULT Surface9::UnlockRect()
{
    if (container_) {
        return container_->UnlockRect(level_);
    }
    return D3DERR_INVALIDCALL;
}

unsigned Surface9::PrepareGl()
{
    // A level answers with its container's GL object.
    if (container_) {
        return container_->PrepareGl();
    }
    if (name_ != 0) {
        return name_;
    }
    GlRenderer& renderer = *shared_->renderer;
    if (kind_ == Kind::DepthStencil) {
        glGenRenderbuffers(1, &name_);
        glBindRenderbuffer(GL_RENDERBUFFER, name_);
        // Depth-stencil surfaces are stored as 24-bit depth with 8-bit stencil, whatever their D3D
        // format.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
        return name_;
    }
    glGenTextures(1, &name_);
    // The new texture is bound through the renderer's cache on the upload unit, so the glTex calls
    // below act on it.
    renderer.Cache().UseTexture(GlRenderer::kUploadUnit, name_);
    // With a maximum level of 0, the single level is a complete texture without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Formats without alpha store none, so that blending reads a destination alpha of 1.
    const bool noAlpha = format_->swizzle[3] == GL_ONE && format_->internalFormat == GL_RGBA8;
    // The surface starts out zero-filled, with its size taken from LevelBytes for its format.
    std::vector<std::uint8_t> zeros(LevelBytes(*format_, width_, height_), 0);
    glTexImage2D(GL_TEXTURE_2D, 0, noAlpha ? GL_RGB8 : format_->internalFormat, width_, height_, 0,
                 format_->pixelFormat, format_->pixelType, zeros.data());
    return name_;
}

}  // namespace Host
