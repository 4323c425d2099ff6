#include "host/d3d9/VolumeTexture9.h"

#include "host/d3d9/DeviceShared.h"
#include "host/d3d9/FormatInfo.h"
#include "host/d3d9/GlHeaders.h"
#include "host/d3d9/GlRenderer.h"

namespace Host {

VolumeTexture9::VolumeTexture9(std::shared_ptr<DeviceShared> shared, UINT width, UINT height, UINT depth, UINT levels,
                               const FormatInfo& format, D3DPOOL pool)
    : shared_(std::move(shared)), format_(&format), pool_(pool)
{
    UINT fullChain = 1;
    while ((width >> fullChain) > 0 || (height >> fullChain) > 0 || (depth >> fullChain) > 0) {
        ++fullChain;
    }
    if (levels == 0 || levels > fullChain) {
        levels = fullChain;
    }
    levels_.resize(levels);
    for (UINT i = 0; i < levels; ++i) {
        Level& level = levels_[i];
        level.width = LevelSize(width, i);
        level.height = LevelSize(height, i);
        level.depth = LevelSize(depth, i);
        level.bytes.assign(LevelBytes(format, level.width, level.height) * level.depth, 0);
    }
    if (pool_ == D3DPOOL_DEFAULT) {
        ++shared_->defaultPoolResources;
    }
}

VolumeTexture9::~VolumeTexture9()
{
    if (name_ != 0) {
        shared_->renderer->DeleteLater(GlRenderer::ObjectKind::Texture, name_);
    }
    if (pool_ == D3DPOOL_DEFAULT) {
        --shared_->defaultPoolResources;
    }
}

HRESULT VolumeTexture9::GetDevice(IDirect3DDevice9** device) { return shared_->GetDevice(device); }

void VolumeTexture9::PreLoad()
{
    if (shared_->renderer->IsRenderingThread()) {
        PrepareGl();
    }
}

HRESULT VolumeTexture9::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc)
{
    if (!desc || level >= levels_.size()) {
        return D3DERR_INVALIDCALL;
    }
    const Level& l = levels_[level];
    *desc = D3DVOLUME_DESC{format_->format, D3DRTYPE_VOLUME, 0, pool_, l.width, l.height, l.depth};
    return D3D_OK;
}

HRESULT VolumeTexture9::LockBox(UINT levelIndex, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags)
{
    if (!locked || levelIndex >= levels_.size()) {
        return D3DERR_INVALIDCALL;
    }
    std::lock_guard lock(mutex_);
    Level& level = levels_[levelIndex];
    if (level.locked) {
        return D3DERR_INVALIDCALL;
    }
    const UINT rowPitch = RowPitch(*format_, level.width);
    const std::size_t slicePitch = static_cast<std::size_t>(rowPitch) * level.height;
    std::size_t offset = 0;
    if (box) {
        if (box->Left >= box->Right || box->Top >= box->Bottom || box->Front >= box->Back ||
            box->Right > level.width || box->Bottom > level.height || box->Back > level.depth) {
            return D3DERR_INVALIDCALL;
        }
        offset = box->Front * slicePitch + static_cast<std::size_t>(box->Top) * rowPitch +
                 static_cast<std::size_t>(box->Left) * format_->bytesPerBlock;
    }
    level.locked = true;
    level.readOnly = (flags & D3DLOCK_READONLY) != 0;
    locked->RowPitch = static_cast<INT>(rowPitch);
    locked->SlicePitch = static_cast<INT>(slicePitch);
    locked->pBits = level.bytes.data() + offset;
    return D3D_OK;
}

HRESULT VolumeTexture9::UnlockBox(UINT levelIndex)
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
    }
    return D3D_OK;
}

unsigned VolumeTexture9::PrepareGl()
{
    std::lock_guard lock(mutex_);
    GlRenderer& renderer = *shared_->renderer;
    if (name_ == 0) {
        glGenTextures(1, &name_);
    }
    bool bound = false;
    const auto bind = [&] {
        if (!bound) {
            renderer.Cache().UseTexture(GlRenderer::kUploadUnit, name_, GlStateCache::Target::Volume);
            bound = true;
        }
    };
    if (!created_) {
        bind();
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size()) - 1);
        static const GLenum swizzleNames[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                               GL_TEXTURE_SWIZZLE_A};
        for (int i = 0; i < 4; ++i) {
            if (format_->swizzle[i] != 0) {
                glTexParameteri(GL_TEXTURE_3D, swizzleNames[i], format_->swizzle[i]);
            }
        }
        for (GLint i = 0; i < static_cast<GLint>(levels_.size()); ++i) {
            Level& level = levels_[i];
            glTexImage3D(GL_TEXTURE_3D, i, format_->internalFormat, level.width, level.height, level.depth, 0,
                         format_->pixelFormat, format_->pixelType, level.bytes.data());
            level.dirty = false;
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
        glTexSubImage3D(GL_TEXTURE_3D, i, 0, 0, 0, level.width, level.height, level.depth, format_->pixelFormat,
                        format_->pixelType, level.bytes.data());
        level.dirty = false;
    }
    return name_;
}

}  // namespace Host
