#include "host/d3d9/Texture9.h"

#include "host/d3d9/DeviceShared.h"
#include "host/d3d9/FormatInfo.h"
#include "host/d3d9/GlHeaders.h"
#include "host/d3d9/GlRenderer.h"
#include "host/d3d9/Surface9.h"

namespace Host {

Texture9::Texture9(std::shared_ptr<DeviceShared> shared, UINT width, UINT height, UINT levels, DWORD usage,
                   const FormatInfo& format, D3DPOOL pool)
    : shared_(std::move(shared)), usage_(usage), format_(&format), pool_(pool)
{
    UINT fullChain = 1;
    while ((width >> fullChain) > 0 || (height >> fullChain) > 0) {
        ++fullChain;
    }
    if (levels == 0 || levels > fullChain) {
        levels = fullChain;
    }
    if (IsRenderTarget()) {
        levels = 1;
    }
    levels_.resize(levels);
    surfaces_.resize(levels, nullptr);
    for (UINT i = 0; i < levels; ++i) {
        Level& level = levels_[i];
        level.width = LevelSize(width, i);
        level.height = LevelSize(height, i);
        if (!IsRenderTarget()) {
            level.bytes.assign(LevelBytes(format, level.width, level.height), 0);
            level.dirty = true;
        }
    }
    if (pool_ == D3DPOOL_DEFAULT) {
        ++shared_->defaultPoolResources;
    }
}

Texture9::~Texture9()
{
    for (Surface9* surface : surfaces_) {
        delete surface;
    }
    if (name_ != 0) {
        shared_->renderer->DeleteLater(GlRenderer::ObjectKind::Texture, name_);
    }
    if (pool_ == D3DPOOL_DEFAULT) {
        --shared_->defaultPoolResources;
    }
}

HRESULT Texture9::GetDevice(IDirect3DDevice9** device) { return shared_->GetDevice(device); }

void Texture9::PreLoad()
{
    if (shared_->renderer->IsRenderingThread()) {
        PrepareGl();
    }
}

HRESULT Texture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (!desc || level >= levels_.size()) {
        return D3DERR_INVALIDCALL;
    }
    *desc = D3DSURFACE_DESC{format_->format, D3DRTYPE_SURFACE, usage_,          pool_, D3DMULTISAMPLE_NONE, 0,
                            levels_[level].width, levels_[level].height};
    return D3D_OK;
}

HRESULT Texture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface || level >= levels_.size()) {
        return D3DERR_INVALIDCALL;
    }
    std::lock_guard lock(mutex_);
    if (!surfaces_[level]) {
        surfaces_[level] = new Surface9(this, level);
    }
    *surface = surfaces_[level];
    AddRef();
    return D3D_OK;
}

HRESULT Texture9::LockRect(UINT levelIndex, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (!locked || levelIndex >= levels_.size() || IsRenderTarget()) {
        return D3DERR_INVALIDCALL;
    }
    std::lock_guard lock(mutex_);
    Level& level = levels_[levelIndex];
    if (level.locked) {
        return D3DERR_INVALIDCALL;
    }
    const UINT pitch = RowPitch(*format_, level.width);
    std::size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(level.width) ||
            rect->bottom > static_cast<LONG>(level.height) || rect->left >= rect->right || rect->top >= rect->bottom) {
            return D3DERR_INVALIDCALL;
        }
        const UINT blockSide = format_->compressed ? 4 : 1;
        offset = static_cast<std::size_t>(rect->top / blockSide) * pitch +
                 static_cast<std::size_t>(rect->left / blockSide) * format_->bytesPerBlock;
    }
    level.locked = true;
    level.readOnly = (flags & D3DLOCK_READONLY) != 0;
    locked->Pitch = static_cast<INT>(pitch);
    locked->pBits = level.bytes.data() + offset;
    return D3D_OK;
}

HRESULT Texture9::UnlockRect(UINT levelIndex)
{
    if (levelIndex >= levels_.size()) {
        return D3DERR_INVALIDCALL;
    }
    std::lock_guard lock(mutex_);
    Level& level = levels_[levelIndex];
    if (!level.locked) {
        return D3DERR_INVALIDCALL;
    }
    level.locked = false;
    if (!level.readOnly) {
        level.dirty = true;
        updateDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Texture9::AddDirtyRect(const RECT*)
{
    std::lock_guard lock(mutex_);
    updateDirty_ = true;
    return D3D_OK;
}

HRESULT Texture9::CopyLevelsFrom(Texture9& source)
{
    // A render target takes the bytes too (Direct3D lets UpdateTexture fill one); they go up at its
    // next use and are dropped afterwards, since drawing changes the texture.
    if (&source == this || source.format_ != format_ ||
        source.levels_.size() != levels_.size() || source.levels_[0].width != levels_[0].width ||
        source.levels_[0].height != levels_[0].height) {
        return D3DERR_INVALIDCALL;
    }
    std::scoped_lock lock(source.mutex_, mutex_);
    if (!source.updateDirty_) {
        return D3D_OK;
    }
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        if (source.levels_[i].locked || levels_[i].locked) {
            return D3DERR_INVALIDCALL;
        }
    }
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        levels_[i].bytes = source.levels_[i].bytes;
        levels_[i].dirty = true;
    }
    source.updateDirty_ = false;
    return D3D_OK;
}

HRESULT Texture9::StoreRgba(UINT levelIndex, const std::vector<std::uint8_t>& rgba)
{
    const D3DFORMAT format = format_->format;
    if (levelIndex >= levels_.size() || IsRenderTarget() ||
        (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)) {
        return D3DERR_INVALIDCALL;
    }
    std::lock_guard lock(mutex_);
    Level& level = levels_[levelIndex];
    if (level.locked || rgba.size() != static_cast<std::size_t>(level.width) * level.height * 4) {
        return D3DERR_INVALIDCALL;
    }
    // A8R8G8B8 is B, G, R, A in memory.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        level.bytes[i] = rgba[i + 2];
        level.bytes[i + 1] = rgba[i + 1];
        level.bytes[i + 2] = rgba[i];
        level.bytes[i + 3] = format == D3DFMT_X8R8G8B8 ? 0xFF : rgba[i + 3];
    }
    level.dirty = true;
    updateDirty_ = true;
    return D3D_OK;
}

unsigned Texture9::PrepareGl()
{
    std::lock_guard lock(mutex_);
    GlRenderer& renderer = *shared_->renderer;
    if (name_ == 0) {
        glGenTextures(1, &name_);
    }
    bool bound = false;
    const auto bind = [&] {
        if (!bound) {
            renderer.Cache().UseTexture(GlRenderer::kUploadUnit, name_);
            bound = true;
        }
    };
    if (!created_) {
        bind();
        const GLint levelCount = static_cast<GLint>(levels_.size());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levelCount - 1);
        static const GLenum swizzleNames[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                               GL_TEXTURE_SWIZZLE_A};
        for (int i = 0; i < 4; ++i) {
            if (format_->swizzle[i] != 0) {
                glTexParameteri(GL_TEXTURE_2D, swizzleNames[i], format_->swizzle[i]);
            }
        }
        for (GLint i = 0; i < levelCount; ++i) {
            Level& level = levels_[i];
            // A render target starts empty (zero), as after a reset.
            std::vector<std::uint8_t> zeros;
            const std::uint8_t* data = level.bytes.data();
            if (level.bytes.empty()) {
                zeros.assign(LevelBytes(*format_, level.width, level.height), 0);
                data = zeros.data();
            }
            if (format_->compressed) {
                glCompressedTexImage2D(GL_TEXTURE_2D, i, format_->internalFormat, level.width, level.height, 0,
                                       static_cast<GLsizei>(LevelBytes(*format_, level.width, level.height)), data);
            } else {
                glTexImage2D(GL_TEXTURE_2D, i, format_->internalFormat, level.width, level.height, 0,
                             format_->pixelFormat, format_->pixelType, data);
            }
            level.dirty = false;
            if (IsRenderTarget()) {
                level.bytes = {};
            }
        }
        created_ = true;
        return name_;
    }
    for (GLint i = 0; i < static_cast<GLint>(levels_.size()); ++i) {
        Level& level = levels_[i];
        if (!level.dirty || level.locked) {
            continue;
        }
        bind();
        if (format_->compressed) {
            glCompressedTexSubImage2D(GL_TEXTURE_2D, i, 0, 0, level.width, level.height, format_->internalFormat,
                                      static_cast<GLsizei>(level.bytes.size()), level.bytes.data());
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, i, 0, 0, level.width, level.height, format_->pixelFormat,
                            format_->pixelType, level.bytes.data());
        }
        level.dirty = false;
        if (IsRenderTarget()) {
            level.bytes = {};
        }
    }
    return name_;
}

}  // namespace Host
