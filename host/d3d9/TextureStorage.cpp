/*
 * Keeps a texture's levels as CPU byte copies plus one GL texture. Lock and Unlock hand out and
 * take back a level under the mutex; write unlocks mark the level dirty for upload and the storage
 * changed for CopyFrom. PrepareGl, on the rendering thread, allocates every level on its first
 * call and afterwards re-uploads only dirty, unlocked levels through the caller's Upload function.
 * Construction and destruction keep the device's count of default-pool resources in step.
 */
#include "host/d3d9/TextureStorage.h"

#include "host/d3d9/DeviceShared.h"
#include "host/d3d9/FormatInfo.h"
#include "host/d3d9/GlHeaders.h"
#include "host/d3d9/GlRenderer.h"

namespace Host {

TextureStorage::TextureStorage(std::shared_ptr<DeviceShared> shared, const FormatInfo& format, D3DPOOL pool,
                               Extent size, UINT levels, bool gpuOnly)
    : shared_(std::move(shared)), format_(&format), pool_(pool), gpuOnly_(gpuOnly)
{
    UINT fullChain = 1;
    // Counts levels until every dimension has shifted to 0: 256x64x1 gives 9 levels, 256 down to
    // 1.
    while ((size.width >> fullChain) > 0 || (size.height >> fullChain) > 0 || (size.depth >> fullChain) > 0) {
        ++fullChain;
    }
    if (levels == 0 || levels > fullChain) {
        levels = fullChain;
    }
    if (gpuOnly_) {
        // A GPU-only texture always has one level, whatever was asked.
        levels = 1;
    }
    levels_.resize(levels);
    for (UINT i = 0; i < levels; ++i) {
        Level& level = levels_[i];
        level.size = {LevelSize(size.width, i), LevelSize(size.height, i), LevelSize(size.depth, i)};
        if (!gpuOnly_) {
            // One 2D slice's bytes times the depth, zero-filled.
            level.bytes.assign(LevelBytes(format, level.size.width, level.size.height) * level.size.depth, 0);
            level.dirty = true;
        }
    }
    if (pool_ == D3DPOOL_DEFAULT) {
        // Matched by the decrement in the destructor, so the count holds while the storage lives.
        ++shared_->defaultPoolResources;
    }
}

TextureStorage::~TextureStorage()
{
    if (name_ != 0) {
        // The name is handed to the renderer rather than deleted with a GL call here.
        shared_->renderer->DeleteLater(GlRenderer::ObjectKind::Texture, name_);
    }
    if (pool_ == D3DPOOL_DEFAULT) {
        --shared_->defaultPoolResources;
    }
}

HRESULT TextureStorage::GetDevice(IDirect3DDevice9** device) { return shared_->GetDevice(device); }

bool TextureStorage::OnRenderingThread() const { return shared_->renderer->IsRenderingThread(); }

HRESULT TextureStorage::Lock(UINT index, std::size_t offset, DWORD flags, void** bits)
{
    std::lock_guard lock(mutex_);
    Level& level = levels_[index];
    if (level.locked) {
        return D3DERR_INVALIDCALL;
    }
    level.locked = true;
    // The read-only flag is kept so that Unlock can skip the dirty marks.
    level.readOnly = (flags & D3DLOCK_READONLY) != 0;
    *bits = level.bytes.data() + offset;
    return D3D_OK;
}

HRESULT TextureStorage::Unlock(UINT index)
{
    std::lock_guard lock(mutex_);
    Level& level = levels_[index];
    if (!level.locked) {
        return D3DERR_INVALIDCALL;
    }
    level.locked = false;
    // Only write locks make the level upload again and the storage count as changed for CopyFrom.
    if (!level.readOnly) {
        level.dirty = true;
        changed_ = true;
    }
    return D3D_OK;
}

void TextureStorage::MarkChanged()
{
    std::lock_guard lock(mutex_);
    changed_ = true;
}

HRESULT TextureStorage::CopyFrom(TextureStorage& source)
{
    // These checks read no lock: sizes never change, and formats are compared by pointer.
    if (&source == this || source.format_ != format_ || source.levels_.size() != levels_.size() ||
        source.levels_[0].size.width != levels_[0].size.width ||
        source.levels_[0].size.height != levels_[0].size.height) {
        return D3DERR_INVALIDCALL;
    }
    // scoped_lock takes both mutexes without a fixed order, so two copies in opposite directions
    // cannot deadlock.
    std::scoped_lock lock(source.mutex_, mutex_);
    if (!source.changed_) {
        return D3D_OK;
    }
    // Every level is checked before any is copied, so a locked level fails the call with nothing
    // changed.
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        if (source.levels_[i].locked || levels_[i].locked) {
            return D3DERR_INVALIDCALL;
        }
    }
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        levels_[i].bytes = source.levels_[i].bytes;
        levels_[i].dirty = true;
    }
    // The source's mark is cleared only after a full copy.
    source.changed_ = false;
    return D3D_OK;
}

unsigned TextureStorage::PrepareGl(GlStateCache::Target target, Upload upload)
{
    std::lock_guard lock(mutex_);
    GlRenderer& renderer = *shared_->renderer;
    const GLenum glTarget = target == GlStateCache::Target::Volume ? GL_TEXTURE_3D : GL_TEXTURE_2D;
    if (name_ == 0) {
        glGenTextures(1, &name_);
    }
    bool bound = false;
    // The texture is bound lazily, only when a level actually has to go up.
    const auto bind = [&] {
        if (!bound) {
            renderer.Cache().UseTexture(GlRenderer::kUploadUnit, name_, target);
            bound = true;
        }
    };
    // Drawing changes a render target, so bytes given to one are dropped once they are up.
    const auto uploaded = [&](Level& level) {
        level.dirty = false;
        if (gpuOnly_) {
            level.bytes = {};
        }
    };
    if (!created_) {
        bind();
        const GLint levelCount = static_cast<GLint>(levels_.size());
        glTexParameteri(glTarget, GL_TEXTURE_BASE_LEVEL, 0);
        // The level range is set to the levels that exist, so GL does not wait for more.
        glTexParameteri(glTarget, GL_TEXTURE_MAX_LEVEL, levelCount - 1);
        static const GLenum swizzleNames[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                               GL_TEXTURE_SWIZZLE_A};
        for (int i = 0; i < 4; ++i) {
            // Swizzle 0 leaves GL's default; kSwizzleZero stands for GL_ZERO.
            if (format_->swizzle[i] != 0) {
                glTexParameteri(glTarget, swizzleNames[i],
                                format_->swizzle[i] == kSwizzleZero ? GL_ZERO : format_->swizzle[i]);
            }
        }
        for (GLint i = 0; i < levelCount; ++i) {
            upload(*format_, levels_[i], i, true);
            uploaded(levels_[i]);
        }
        created_ = true;
        return name_;
    }
    for (GLint i = 0; i < static_cast<GLint>(levels_.size()); ++i) {
        Level& level = levels_[i];
        // Locked levels are skipped and stay dirty, so half-written bytes never go up and a later
        // call uploads them.
        if (!level.dirty || level.locked) {
            continue;
        }
        bind();
        upload(*format_, level, i, false);
        uploaded(level);
    }
    return name_;
}

}  // namespace Host
