#include "platform/graphics/texture/TextureLoader.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "core/script/ScriptErrorLog.h"
#include "host/d3d9/IDirect3DDevice9.h"
#include "host/d3d9/IDirect3DTexture9.h"
#include "platform/graphics/ID3D9Resource.h"
#include "platform/graphics/TextureResource.h"
#include "platform/graphics/image/ImageLoader.h"
#include "platform/graphics/image/PackedImage.h"
#include "platform/graphics/texture/D3DXTexture.h"
#include "platform/graphics/texture/TextureCache.h"

namespace GX4 {

namespace {

using ResourceRef = std::shared_ptr<TextureResource<IDirect3DTexture9>>;

void WriteLevelSize(IDirect3DTexture9* texture, std::uint32_t* width, std::uint32_t* height)
{
    if (!width && !height)
        return;
    D3DSURFACE_DESC desc{};
    if (texture)
        texture->GetLevelDesc(0, &desc);
    if (width)
        *width = desc.Width;
    if (height)
        *height = desc.Height;
}

void Write(std::uint32_t* destination, std::uint32_t value)
{
    if (destination)
        *destination = value;
}

bool ReadMagic(PackageFileReader& reader, const char (&magic)[4])
{
    char bytes[4] = {};
    reader.Seek(0, 0);
    return reader.Read(bytes, sizeof bytes) && reader.LastCount() == sizeof bytes &&
           std::memcmp(bytes, magic, sizeof bytes) == 0;
}

// A DXT1..DXT5 DDS that is not a cube map; null (with nothing reported) for anything else.
IDirect3DTexture9* LoadDds(IDirect3DDevice9* device, PackageFileReader& reader, DWORD filter, bool& isDds)
{
    isDds = false;
    if (!ReadMagic(reader, kDdsMagic))
        return nullptr;
    std::vector<std::uint8_t> bytes;
    DdsDescription description;
    if (!ReadDds(reader, bytes, description))
        return nullptr;
    isDds = true;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileInMemoryEx(
            device, bytes.data(), static_cast<UINT>(bytes.size()), description.width, description.height,
            static_cast<UINT>(description.levels.size()), 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, filter, filter, 0,
            nullptr, nullptr, &texture)))
        return nullptr;
    texture->PreLoad();
    return texture;
}

// A packed bitmap, then a BMP, then a PNG; each decoder starts from the requested format. A
// packed bitmap that is refused, holds no pixels, or holds palette indices while no palette is
// given, is said.
bool DecodeImage(PackageFileReader& reader, Image& image, const Palette* palette, const char* path)
{
    const std::uint8_t requested = image.format;
    if (ReadMagic(reader, kPackedImageMagic)) {
        std::string refusal;
        if (ReadPackedImage(reader, image, &refusal)) {
            refusal = WhyNoTexture(image, palette);
            if (refusal.empty())
                return true;
        }
        if (!refusal.empty())
            Orrery::ReportScriptError("loading \"" + std::string(path) + "\"", refusal);
    }
    image = Image{};
    image.format = requested;
    if (DecodeBmp(reader, image, palette))
        return true;
    image = Image{};
    image.format = requested;
    return DecodePng(reader, image, palette);
}

}  // namespace

TextureHandle LoadPackageTexture(IDirect3DDevice9* device, TextureCache& cache, const SizeAdjuster& sizeAdjuster,
                                 const char* path, const Palette* palette, DWORD ddsFilter,
                                 std::uint32_t* textureWidth, std::uint32_t* textureHeight,
                                 std::uint32_t* imageWidth, std::uint32_t* imageHeight)
{
    // The key the reader below reports for the file, so that a later load of any spelling the
    // archive takes for it finds what this one stores.
    const std::uint32_t key = PackageFileReader::PathHashOf(path, GetPackageFileSystem());
    // A picture of palette indices decoded in the file's own colours answers only loads without a
    // palette; a load that names one decodes its own.
    ResourceRef cached = cache.Find(key);
    if (cached && !(palette && cached->ownColours)) {
        WriteLevelSize(cached->Get(), textureWidth, textureHeight);
        Write(imageWidth, cached->imageWidth);
        Write(imageHeight, cached->imageHeight);
        return TextureHandle{cached, nullptr};
    }

    PackageFileReader reader;
    if (!device || !reader.OpenFromPackage(path, GetPackageFileSystem()))
        return TextureHandle{};

    std::uint32_t storeKey = 0;
    bool ownColours = false;
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    bool isDds = false;
    IDirect3DTexture9* texture = LoadDds(device, reader, ddsFilter, isDds);
    if (isDds) {
        if (!texture)
            return TextureHandle{};
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        sourceWidth = desc.Width;
        sourceHeight = desc.Height;
        WriteLevelSize(texture, textureWidth, textureHeight);
        storeKey = key;
    } else {
        Image image;
        if (!DecodeImage(reader, image, palette, path))
            return TextureHandle{};
        // A palette-indexed texture depends on its palette.
        storeKey = image.format == 8 ? 0 : key;
        ownColours = image.indexedSource && image.format != 8;
        sourceWidth = static_cast<std::uint32_t>(image.width);
        sourceHeight = static_cast<std::uint32_t>(image.height);
        texture = UploadImage(device, sizeAdjuster, image, palette, textureWidth, textureHeight);
        Image::Free(image);
        // A failed upload is not cached: the next load tries the file again.
        if (!texture)
            return TextureHandle{};
    }

    auto resource = std::make_shared<TextureResource<IDirect3DTexture9>>(texture);
    // Decoded sides are bounded well below 65536.
    resource->imageWidth = static_cast<std::uint16_t>(sourceWidth);
    resource->imageHeight = static_cast<std::uint16_t>(sourceHeight);
    resource->ownColours = ownColours;
    if (storeKey != 0) {
        // A load of the same path that finished first on another thread wins.
        ResourceRef stored = cache.Store(storeKey, resource);
        if (stored != resource) {
            WriteLevelSize(stored->Get(), textureWidth, textureHeight);
            resource = stored;
        }
    }
    Write(imageWidth, resource->imageWidth);
    Write(imageHeight, resource->imageHeight);
    return TextureHandle{resource, nullptr};
}

TextureHandle CreateTextureFromImage(IDirect3DDevice9* device, const SizeAdjuster& sizeAdjuster, const Image& image,
                                     const Palette* palette, std::uint32_t* textureWidth,
                                     std::uint32_t* textureHeight)
{
    IDirect3DTexture9* texture = UploadImage(device, sizeAdjuster, image, palette, textureWidth, textureHeight);
    if (!texture)
        return TextureHandle{};
    return TextureHandle{std::make_shared<TextureResource<IDirect3DTexture9>>(texture), nullptr};
}

TextureHandle LoadTextureFromFile(IDirect3DDevice9* device, const char* path, std::uint32_t* width,
                                  std::uint32_t* height)
{
    D3DXIMAGE_INFO info;
    if (!path || FAILED(D3DXGetImageInfoFromFileA(path, &info)))
        return TextureHandle{};
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO source;
    if (FAILED(D3DXCreateTextureFromFileExA(device, path, info.Width, info.Height, 1, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, &source, nullptr,
                                           &texture)))
        return TextureHandle{};
    Write(width, source.Width);
    Write(height, source.Height);
    return TextureHandle{std::make_shared<TextureResource<IDirect3DTexture9>>(texture), nullptr};
}

TextureHandle LoadTextureFromResources(ID3D9Resource& resources, const char* path, const Palette* palette,
                                       std::uint32_t* textureWidth, std::uint32_t* textureHeight,
                                       std::uint32_t* imageWidth, std::uint32_t* imageHeight)
{
    PackageFileSystem* packageFileSystem = GetPackageFileSystem();
    if (packageFileSystem && path && packageFileSystem->IsInResourceDirectory(path, std::strlen(path))) {
        // The image size is the texture size here; asked for alone, it is still filled.
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        TextureHandle handle = resources.LoadTextureFromFile(path, &width, &height);
        if (handle.resource->Get()) {
            Write(textureWidth, width);
            Write(textureHeight, height);
            Write(imageWidth, width);
            Write(imageHeight, height);
        }
        return handle;
    }
    return resources.LoadTexture(path, palette, textureWidth, textureHeight, imageWidth, imageHeight);
}

}  // namespace GX4
