/*
 * Implements a volume texture over TextureStorage, which holds every level as CPU bytes. LockBox
 * turns a box into a byte offset within a level and passes it to the storage's lock, then reports
 * the row and slice pitch of the whole level. UnlockBox and GetLevelDesc check the level index
 * first. PrepareGl runs on the rendering thread and has the storage upload levels through
 * UploadVolume as 3D texture images.
 */
#include "host/d3d9/VolumeTexture9.h"

#include "host/d3d9/FormatInfo.h"
#include "host/d3d9/GlHeaders.h"

namespace Host {

namespace {

void UploadVolume(const FormatInfo& format, const TextureStorage::Level& level, int index, bool allocate)
{
    const TextureStorage::Extent& size = level.size;
    // When allocate is set, glTexImage3D creates the level's storage. Otherwise glTexSubImage3D
    // overwrites the existing level in place. Both send the whole level, starting at the origin.
    if (allocate) {
        glTexImage3D(GL_TEXTURE_3D, index, format.internalFormat, size.width, size.height, size.depth, 0,
                     format.pixelFormat, format.pixelType, level.bytes.data());
    } else {
        glTexSubImage3D(GL_TEXTURE_3D, index, 0, 0, 0, size.width, size.height, size.depth, format.pixelFormat,
                        format.pixelType, level.bytes.data());
    }
}

}  // namespace

VolumeTexture9::VolumeTexture9(std::shared_ptr<DeviceShared> shared, UINT width, UINT height, UINT depth, UINT levels,
                               const FormatInfo& format, D3DPOOL pool)
    : storage_(std::move(shared), format, pool, {width, height, depth}, levels, false)
{
}

VolumeTexture9::~VolumeTexture9() = default;

HRESULT VolumeTexture9::GetDevice(IDirect3DDevice9** device) { return storage_.GetDevice(device); }

void VolumeTexture9::PreLoad()
{
    // PreLoad may be called from any thread; the GL upload happens only when the call is already
    // on the rendering thread.
    if (storage_.OnRenderingThread()) {
        PrepareGl();
    }
}

HRESULT VolumeTexture9::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc)
{
    if (!desc || level >= storage_.LevelCount()) {
        return D3DERR_INVALIDCALL;
    }
    const TextureStorage::Extent size = storage_.LevelExtent(level);
    *desc = D3DVOLUME_DESC{storage_.Format().format, D3DRTYPE_VOLUME, 0, storage_.Pool(),
                           size.width,               size.height,     size.depth};
    return D3D_OK;
}

HRESULT VolumeTexture9::LockBox(UINT levelIndex, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags)
{
    if (!locked || levelIndex >= storage_.LevelCount()) {
        return D3DERR_INVALIDCALL;
    }
    const FormatInfo& format = storage_.Format();
    const TextureStorage::Extent size = storage_.LevelExtent(levelIndex);
    const UINT rowPitch = RowPitch(format, size.width);
    const std::size_t slicePitch = static_cast<std::size_t>(rowPitch) * size.height;
    std::size_t offset = 0;
    if (box) {
        // Right, bottom and back are exclusive. Empty or inverted boxes, and boxes reaching past
        // the level, are rejected.
        if (box->Left >= box->Right || box->Top >= box->Bottom || box->Front >= box->Back ||
            box->Right > size.width || box->Bottom > size.height || box->Back > size.depth) {
            return D3DERR_INVALIDCALL;
        }
        // Example: with rowPitch 64, height 8 (slicePitch 512) and 4-byte blocks, a box at left 2,
        // top 1, front 3 starts at 3*512 + 1*64 + 2*4 = 1608 bytes.
        offset = box->Front * slicePitch + static_cast<std::size_t>(box->Top) * rowPitch +
                 static_cast<std::size_t>(box->Left) * format.bytesPerBlock;
    }
    const HRESULT result = storage_.Lock(levelIndex, offset, flags, &locked->pBits);
    // Pitches are written only on success. They span the whole level, so the caller steps rows and
    // slices through level memory from the box's first byte.
    if (result == D3D_OK) {
        locked->RowPitch = static_cast<INT>(rowPitch);
        locked->SlicePitch = static_cast<INT>(slicePitch);
    }
    return result;
}

HRESULT VolumeTexture9::UnlockBox(UINT levelIndex)
{
    if (levelIndex >= storage_.LevelCount()) {
        return D3DERR_INVALIDCALL;
    }
    return storage_.Unlock(levelIndex);
}

unsigned VolumeTexture9::PrepareGl() { return storage_.PrepareGl(GlStateCache::Target::Volume, &UploadVolume); }

}  // namespace Host
