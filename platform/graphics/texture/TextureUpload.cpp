/*
 * Picks a Direct3D 9 texture format for an image, creates a one-level managed texture of the
 * image's size (possibly enlarged by the caller's adjuster), clears it and copies the image into
 * its top left. UploadImage drives the steps in order: reject bad input, settle and report the
 * size, choose the format, create the texture, fill it through FillTexture, then preload it. On
 * any failure it returns null and holds no texture; on success the caller owns the returned
 * reference.
 */
#include "platform/graphics/texture/TextureUpload.h"

#include <cstring>

#include "host/d3d9/IDirect3DDevice9.h"
#include "host/d3d9/IDirect3DTexture9.h"
#include "platform/graphics/image/CopyImageToTexture.h"
#include "platform/graphics/image/Image.h"

namespace GX4 {

D3DFORMAT TextureFormatFor(const Image& image, const Palette* palette)
{
    // Only formats 8, 16, 24 and 32 map to a texture; 24-bit images also land in a
    // four-byte-per-texel format.
    switch (image.format) {
    case 8:
        if (!palette)
            return D3DFMT_UNKNOWN;
        // For example, an 8-bit image with a palette of format 16 gives A1R5G5B5; a palette of any
        // other format gives A8R8G8B8.
        return palette->format == 16 ? D3DFMT_A1R5G5B5 : D3DFMT_A8R8G8B8;
    case 16:
        return D3DFMT_A1R5G5B5;
    case 24:
    case 32:
        return D3DFMT_A8R8G8B8;
    default:
        return D3DFMT_UNKNOWN;
    }
}

bool FillTexture(IDirect3DTexture9* texture, const Image& image, const Palette* palette)
{
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    // LockRect is only tried when GetLevelDesc succeeded, so an early return never leaves a lock
    // behind.
    if (FAILED(texture->GetLevelDesc(0, &desc)) || FAILED(texture->LockRect(0, &locked, nullptr, 0)))
        return false;
    // Areas of an enlarged texture outside the image stay transparent black.
    const std::size_t levelBytes = static_cast<std::size_t>(locked.Pitch) * desc.Height;
    // The whole locked level is cleared, pitch padding included: a pitch of 256 and a height of 64
    // clear 16384 bytes.
    std::memset(locked.pBits, 0, levelBytes);
    const bool copied = CopyImageToTexture(image.format, static_cast<std::uint8_t*>(locked.pBits), image,
                                           static_cast<std::uint32_t>(locked.Pitch), palette, levelBytes);
    // Unlocks whether or not the copy succeeded.
    texture->UnlockRect(0);
    return copied;
}

IDirect3DTexture9* UploadImage(IDirect3DDevice9* device, const SizeAdjuster& sizeAdjuster, const Image& image,
                               const Palette* palette, std::uint32_t* textureWidth, std::uint32_t* textureHeight)
{
    // Zero and negative sizes are rejected before the casts to unsigned.
    if (!device || image.width <= 0 || image.height <= 0)
        return nullptr;
    std::uint32_t width = static_cast<std::uint32_t>(image.width);
    std::uint32_t height = static_cast<std::uint32_t>(image.height);
    if (sizeAdjuster)
        sizeAdjuster(width, height);
    // The sizes are written before the format check, so they hold the adjusted size even when the
    // upload then fails.
    if (textureWidth)
        *textureWidth = width;
    if (textureHeight)
        *textureHeight = height;
    const D3DFORMAT format = TextureFormatFor(image, palette);
    if (format == D3DFMT_UNKNOWN)
        return nullptr;
    IDirect3DTexture9* texture = nullptr;
    // The managed pool lets the runtime keep and restore the contents itself; a success without a
    // pointer is treated as failure.
    if (FAILED(device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr)) || !texture)
        return nullptr;
    // A texture that could not be filled is a failure, not an empty success.
    if (!FillTexture(texture, image, palette)) {
        texture->Release();
        return nullptr;
    }
    // Asks the runtime to put the managed texture in video memory now rather than at its first
    // use.
    texture->PreLoad();
    return texture;
}

}  // namespace GX4
