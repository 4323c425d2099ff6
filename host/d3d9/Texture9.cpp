/*
 * Implements 2D textures over a TextureStorage, which holds the CPU copy of each level and the GL
 * texture. Locks, dirty marks, UpdateTexture copies and GetRenderTargetData writes all go to the
 * storage under its lock. PrepareGl passes UploadPlane to the storage, which calls it per level to
 * allocate or refresh that level of the bound GL_TEXTURE_2D. Level surfaces are created on demand,
 * cached per level and deleted only with the texture.
 */
#include "host/d3d9/Texture9.h"

#include "host/d3d9/FormatInfo.h"
#include "host/d3d9/GlHeaders.h"
#include "host/d3d9/Surface9.h"

namespace Host {

namespace {

void UploadPlane(const FormatInfo& format, const TextureStorage::Level& level, int index, bool allocate)
{
    const TextureStorage::Extent& size = level.size;
    if (allocate) {
        // A render target starts empty (zero), as after a reset.
        std::vector<std::uint8_t> zeros;
        const std::uint8_t* data = level.bytes.data();
        // Render targets have no CPU bytes unless some were copied in, so GL gets a zero buffer of
        // the level's size instead.
        if (level.bytes.empty()) {
            zeros.assign(LevelBytes(format, size.width, size.height), 0);
            data = zeros.data();
        }
        if (format.compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, index, format.internalFormat, size.width, size.height, 0,
                                   static_cast<GLsizei>(LevelBytes(format, size.width, size.height)), data);
        } else {
            glTexImage2D(GL_TEXTURE_2D, index, format.internalFormat, size.width, size.height, 0,
                         format.pixelFormat, format.pixelType, data);
        }
        return;
    }
    // The replace path sends the whole level from offset 0, 0.
    if (format.compressed) {
        glCompressedTexSubImage2D(GL_TEXTURE_2D, index, 0, 0, size.width, size.height, format.internalFormat,
                                  static_cast<GLsizei>(level.bytes.size()), level.bytes.data());
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, index, 0, 0, size.width, size.height, format.pixelFormat, format.pixelType,
                        level.bytes.data());
    }
}

}  // namespace

Texture9::Texture9(std::shared_ptr<DeviceShared> shared, UINT width, UINT height, UINT levels, DWORD usage,
                   const FormatInfo& format, D3DPOOL pool)
    : usage_(usage),
      storage_(std::move(shared), format, pool, {width, height, 1}, levels, (usage & D3DUSAGE_RENDERTARGET) != 0),
      surfaces_(storage_.LevelCount(), nullptr)
{
}

Texture9::~Texture9()
{
    // Level surfaces share the texture's reference count, so they die only here.
    for (Surface9* surface : surfaces_) {
        delete surface;
    }
}

HRESULT Texture9::GetDevice(IDirect3DDevice9** device) { return storage_.GetDevice(device); }

void Texture9::PreLoad()
{
    // On any other thread PreLoad does nothing, since GL calls belong to the rendering thread.
    if (storage_.OnRenderingThread()) {
        PrepareGl();
    }
}

HRESULT Texture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (!desc || level >= storage_.LevelCount()) {
        return D3DERR_INVALIDCALL;
    }
    const TextureStorage::Extent size = storage_.LevelExtent(level);
    *desc = D3DSURFACE_DESC{Format().format, D3DRTYPE_SURFACE, usage_,     Pool(), D3DMULTISAMPLE_NONE, 0,
                            size.width,      size.height};
    return D3D_OK;
}

HRESULT Texture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface || level >= storage_.LevelCount()) {
        return D3DERR_INVALIDCALL;
    }
    // The mutex makes concurrent callers share one Surface9 per level.
    std::lock_guard lock(surfacesMutex_);
    if (!surfaces_[level]) {
        surfaces_[level] = new Surface9(this, level);
    }
    *surface = surfaces_[level];
    // The returned surface counts against the texture, so the texture is what gets the reference.
    AddRef();
    return D3D_OK;
}

HRESULT Texture9::LockRect(UINT levelIndex, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    // Render targets are refused because their levels have no CPU bytes to hand out.
    if (!locked || levelIndex >= storage_.LevelCount() || IsRenderTarget()) {
        return D3DERR_INVALIDCALL;
    }
    const FormatInfo& format = Format();
    const TextureStorage::Extent size = storage_.LevelExtent(levelIndex);
    const UINT pitch = RowPitch(format, size.width);
    std::size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(size.width) ||
            rect->bottom > static_cast<LONG>(size.height) || rect->left >= rect->right || rect->top >= rect->bottom) {
            return D3DERR_INVALIDCALL;
        }
        // Compressed offsets step in 4x4 blocks: top 4, left 8 gives 1 * pitch + 2 *
        // bytesPerBlock. Uncompressed, top 3, left 5 at 4 bytes a texel and pitch 256 gives 788.
        const UINT blockSide = format.compressed ? 4 : 1;
        offset = static_cast<std::size_t>(rect->top / blockSide) * pitch +
                 static_cast<std::size_t>(rect->left / blockSide) * format.bytesPerBlock;
    }
    const HRESULT result = storage_.Lock(levelIndex, offset, flags, &locked->pBits);
    if (result == D3D_OK) {
        // Pitch is written only when the lock succeeds.
        locked->Pitch = static_cast<INT>(pitch);
    }
    return result;
}

HRESULT Texture9::UnlockRect(UINT levelIndex)
{
    if (levelIndex >= storage_.LevelCount()) {
        return D3DERR_INVALIDCALL;
    }
    return storage_.Unlock(levelIndex);
}

HRESULT Texture9::AddDirtyRect(const RECT*)
{
    storage_.MarkChanged();
    return D3D_OK;
}

HRESULT Texture9::CopyLevelsFrom(Texture9& source)
{
    // A render target takes the bytes too (Direct3D lets UpdateTexture fill one); they go up at its
    // next use and are dropped afterwards, since drawing changes the texture.
    return storage_.CopyFrom(source.storage_);
}

HRESULT Texture9::StoreRgba(UINT levelIndex, const std::vector<std::uint8_t>& rgba)
{
    const D3DFORMAT format = Format().format;
    // Only the two 32-bit layouts match four bytes a texel, and render targets have no CPU copy to
    // rewrite.
    if (levelIndex >= storage_.LevelCount() || IsRenderTarget() ||
        (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)) {
        return D3DERR_INVALIDCALL;
    }
    const TextureStorage::Extent size = storage_.LevelExtent(levelIndex);
    if (rgba.size() != static_cast<std::size_t>(size.width) * size.height * 4) {
        return D3DERR_INVALIDCALL;
    }
    return storage_.Rewrite(levelIndex, [&](std::vector<std::uint8_t>& bytes) {
        // A8R8G8B8 is B, G, R, A in memory.
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
            bytes[i] = rgba[i + 2];
            bytes[i + 1] = rgba[i + 1];
            bytes[i + 2] = rgba[i];
            // RGBA bytes 10, 20, 30, 40 are stored 30, 20, 10, 40; for X8R8G8B8 the last becomes
            // 0xFF.
            bytes[i + 3] = format == D3DFMT_X8R8G8B8 ? 0xFF : rgba[i + 3];
        }
    });
}

unsigned Texture9::PrepareGl() { return storage_.PrepareGl(GlStateCache::Target::Plane, &UploadPlane); }

}  // namespace Host
