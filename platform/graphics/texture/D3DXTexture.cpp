/*
 * Implements the helper library's texture loaders, info query and saver with the program's own
 * code. DDS bytes go through ParseDds and are copied block row by block row into a device texture,
 * while BMP and PNG go through the program's decoders and upload helpers. Every creator clears its
 * out pointer first, refuses sizes, formats or level counts it cannot meet with
 * D3DERR_INVALIDCALL, and releases a texture it made before failing.
 */
#include "platform/graphics/texture/D3DXTexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/files/data/WholeFileSave.h"
#include "host/d3d9/IDirect3DDevice9.h"
#include "host/d3d9/D3D9InterfaceIds.h"
#include "host/d3d9/IDirect3DTexture9.h"
#include "platform/graphics/image/BmpDecoder.h"
#include "platform/graphics/image/DdsFile.h"
#include "platform/graphics/image/MemberBytes.h"
#include "platform/graphics/image/PngDecoder.h"
#include "platform/graphics/texture/TextureUpload.h"
#include "platform/graphics/writer/TextureFileWriter.h"

namespace {

using GX4::ByteCursor;
using GX4::DdsDescription;

// Only the four magic bytes are compared; a shorter buffer is not a DDS.
bool IsDds(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= sizeof GX4::kDdsMagic && std::memcmp(bytes.data(), GX4::kDdsMagic, 4) == 0;
}

// 0 and D3DX_DEFAULT accept any stored size; otherwise 256 asked against 128 stored fails.
bool SizeMatches(UINT asked, std::uint32_t stored)
{
    return asked == 0 || asked == D3DX_DEFAULT || asked == stored;
}

// Copies each level's rows of 4 x 4 blocks; the locked pitch may be wider than a row.
bool FillBlockLevels(IDirect3DTexture9* texture, const std::uint8_t* file, const DdsDescription& description,
                     UINT levels)
{
    for (UINT level = 0; level < levels; ++level) {
        const GX4::DdsSurface& surface = description.levels[level];
        // A DXT1 level of 10 x 5 (8 bytes a block) has (10+3)/4 = 3 blocks, 24 bytes a row, and
        // (5+3)/4 = 2 block rows.
        const std::size_t rowBytes = static_cast<std::size_t>((surface.width + 3) / 4) * description.blockBytes;
        const std::size_t rows = (surface.height + 3) / 4;
        D3DLOCKED_RECT locked{};
        // A pitch narrower than a row of blocks would spill into the next row, so the fill stops
        // and the caller releases the texture.
        if (FAILED(texture->LockRect(level, &locked, nullptr, 0)) || static_cast<std::size_t>(locked.Pitch) < rowBytes)
            return false;
        // Rows are copied one by one because the destination advances by Pitch while the file is
        // packed at rowBytes.
        for (std::size_t row = 0; row < rows; ++row)
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + row * locked.Pitch,
                        file + surface.offset + row * rowBytes, rowBytes);
        texture->UnlockRect(level);
    }
    return true;
}

void DescribeDds(const DdsDescription& description, D3DXIMAGE_INFO* info)
{
    if (!info)
        return;
    *info = D3DXIMAGE_INFO{};
    info->Width = description.width;
    info->Height = description.height;
    // MipLevels counts every level the file holds, even when fewer were created; the FourCC word
    // serves directly as the format.
    info->MipLevels = static_cast<UINT>(description.levels.size());
    info->Format = static_cast<D3DFORMAT>(description.fourCC);
    info->ImageFileFormat = D3DXIFF_DDS;
}

// A BMP or PNG, decoded as the program's own loaders decode it.
bool DecodePicture(const std::vector<std::uint8_t>& bytes, GX4::Image& image, D3DXIMAGE_FILEFORMAT& kind)
{
    // The image is reset before each decoder so a partial BMP result cannot leak into the PNG
    // attempt; kind is meaningful only when true is returned.
    image = GX4::Image{};
    ByteCursor bmp(bytes.data(), bytes.size());
    if (GX4::DecodeBmp(bmp, image, nullptr)) {
        kind = D3DXIFF_BMP;
        return true;
    }
    image = GX4::Image{};
    ByteCursor png(bytes.data(), bytes.size());
    kind = D3DXIFF_PNG;
    return GX4::DecodePng(png, image, nullptr);
}

}  // namespace

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT dataBytes, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD, DWORD, D3DCOLOR, D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY*,
                                            IDirect3DTexture9** texture)
{
    // The out pointer is cleared before the other checks so that each failure below leaves it
    // null.
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !data)
        return D3DERR_INVALIDCALL;
    ByteCursor in(static_cast<const std::uint8_t*>(data), dataBytes);
    DdsDescription description;
    if (!GX4::ParseDds(in, description) || !SizeMatches(width, description.width) ||
        !SizeMatches(height, description.height))
        return D3DERR_INVALIDCALL;
    const D3DFORMAT stored = static_cast<D3DFORMAT>(description.fourCC);
    // A format other than D3DFMT_UNKNOWN must equal the file's; no conversion is done.
    if (format != D3DFMT_UNKNOWN && format != stored)
        return D3DERR_INVALIDCALL;
    const UINT available = static_cast<UINT>(description.levels.size());
    // 0 or D3DX_DEFAULT takes all levels; a file of 9 levels asked for 4 gives a texture of 4,
    // asked for 10 fails.
    const UINT levels = mipLevels == 0 || mipLevels == D3DX_DEFAULT ? available : mipLevels;
    if (levels > available)
        return D3DERR_INVALIDCALL;
    IDirect3DTexture9* made = nullptr;
    const HRESULT created = device->CreateTexture(description.width, description.height, levels, usage, stored, pool,
                                                  &made, nullptr);
    // A device error is passed on as is; a success with no texture becomes D3DERR_INVALIDCALL.
    if (FAILED(created) || !made)
        return FAILED(created) ? created : D3DERR_INVALIDCALL;
    // Level offsets are taken from the start of data, the same buffer ParseDds read.
    if (!FillBlockLevels(made, static_cast<const std::uint8_t*>(data), description, levels)) {
        made->Release();
        return D3DERR_INVALIDCALL;
    }
    DescribeDds(description, sourceInfo);
    *texture = made;
    return D3D_OK;
}

HRESULT D3DXGetImageInfoFromFileA(const char* path, D3DXIMAGE_INFO* info)
{
    std::vector<std::uint8_t> bytes;
    if (!info || !GX4::ReadFileBytes(path, nullptr, bytes))
        return D3DERR_INVALIDCALL;
    // A DDS is only parsed; anything else is decoded whole just to learn its size.
    if (IsDds(bytes)) {
        ByteCursor in(bytes.data(), bytes.size());
        DdsDescription description;
        if (!GX4::ParseDds(in, description))
            return D3DERR_INVALIDCALL;
        DescribeDds(description, info);
        return D3D_OK;
    }
    GX4::Image image;
    D3DXIMAGE_FILEFORMAT kind = D3DXIFF_BMP;
    if (!DecodePicture(bytes, image, kind))
        return D3DERR_INVALIDCALL;
    *info = D3DXIMAGE_INFO{};
    info->Width = static_cast<UINT>(image.width);
    info->Height = static_cast<UINT>(image.height);
    // Format 16 reports A1R5G5B5, any other A8R8G8B8; MipLevels stays 1.
    info->Format = image.format == 16 ? D3DFMT_A1R5G5B5 : D3DFMT_A8R8G8B8;
    info->ImageFileFormat = kind;
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* path, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* sourceInfo,
                                     PALETTEENTRY* palette, IDirect3DTexture9** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    std::vector<std::uint8_t> bytes;
    // Only D3DFMT_UNKNOWN is accepted, so the DDS call below always takes the file's own format.
    if (!device || format != D3DFMT_UNKNOWN || !GX4::ReadFileBytes(path, nullptr, bytes))
        return D3DERR_INVALIDCALL;
    // DDS files go to the in-memory loader with every argument unchanged, so its size, level and
    // sourceInfo rules apply.
    if (IsDds(bytes))
        return D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()), width, height,
                                                   mipLevels, usage, format, pool, filter, mipFilter, colorKey,
                                                   sourceInfo, palette, texture);
    GX4::Image image;
    D3DXIMAGE_FILEFORMAT kind = D3DXIFF_BMP;
    // Pictures get one level: mipLevels 0 or 1 passes, while D3DX_DEFAULT, being larger than 1, is
    // refused here although the DDS path accepts it. Filters, colour key and palette are not used.
    if (!DecodePicture(bytes, image, kind) || image.width <= 0 || image.height <= 0 ||
        !SizeMatches(width, static_cast<std::uint32_t>(image.width)) ||
        !SizeMatches(height, static_cast<std::uint32_t>(image.height)) || mipLevels > 1)
        return D3DERR_INVALIDCALL;
    // The format comes from the decoded image, and sourceInfo reports that format rather than the
    // file's.
    const D3DFORMAT textureFormat = GX4::TextureFormatFor(image, nullptr);
    IDirect3DTexture9* made = nullptr;
    const HRESULT created = device->CreateTexture(static_cast<UINT>(image.width), static_cast<UINT>(image.height), 1,
                                                  usage, textureFormat, pool, &made, nullptr);
    if (FAILED(created) || !made)
        return FAILED(created) ? created : D3DERR_INVALIDCALL;
    if (!GX4::FillTexture(made, image, nullptr)) {
        made->Release();
        return D3DERR_INVALIDCALL;
    }
    if (sourceInfo) {
        *sourceInfo = D3DXIMAGE_INFO{};
        sourceInfo->Width = static_cast<UINT>(image.width);
        sourceInfo->Height = static_cast<UINT>(image.height);
        sourceInfo->Format = textureFormat;
        sourceInfo->ImageFileFormat = kind;
    }
    *texture = made;
    return D3D_OK;
}

HRESULT D3DXSaveTextureToFileA(const char* path, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const PALETTEENTRY*)
{
    if (!path || !texture)
        return D3DERR_INVALIDCALL;
    IDirect3DTexture9* texture2d = nullptr;
    // QueryInterface adds a reference, released right after encoding; a texture that is not 2D
    // ends in E_FAIL.
    if (FAILED(texture->QueryInterface(IID_IDirect3DTexture9, reinterpret_cast<void**>(&texture2d))))
        return E_FAIL;
    std::vector<std::uint8_t> file;
    const HRESULT encoded = GX4::EncodeTextureFile(texture2d, format, file);
    texture2d->Release();
    // An encoder failure is returned as it came; only a failed write becomes E_FAIL.
    if (FAILED(encoded))
        return encoded;
    return GX4::SaveWholeFile(path, file.data(), file.size()) ? D3D_OK : E_FAIL;
}
