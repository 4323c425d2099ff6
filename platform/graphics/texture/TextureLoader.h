#pragma once

#include <cstdint>

#include "host/d3d9/D3D9Types.h"
#include "platform/graphics/TextureHandle.h"
#include "platform/graphics/texture/TextureUpload.h"

class IDirect3DDevice9;

namespace GX4 {

class ID3D9Resource;
class TextureCache;
struct Image;
struct Palette;

// The texture side of the resource factory. Results carry no graphics object; a failure gives
// the empty handle (a resource without texture). Size pointers may be null.

// A texture from a package path (an archive member, or a loose file when no package file system
// is published), cached by path hash: a DXT DDS through the helper library (ddsFilter is its
// filter), else a packed bitmap, a BMP or a PNG through the program's decoders. 8-bit images
// depend on the palette given and are never cached; a picture of palette indices loaded without
// a palette is cached in the file's own colours, which no load naming a palette is given.
TextureHandle LoadPackageTexture(IDirect3DDevice9* device, TextureCache& cache, const SizeAdjuster& sizeAdjuster,
                                 const char* path, const Palette* palette, DWORD ddsFilter,
                                 std::uint32_t* textureWidth, std::uint32_t* textureHeight,
                                 std::uint32_t* imageWidth, std::uint32_t* imageHeight);

// A texture holding a decoded image (see UploadImage).
TextureHandle CreateTextureFromImage(IDirect3DDevice9* device, const SizeAdjuster& sizeAdjuster, const Image& image,
                                     const Palette* palette, std::uint32_t* textureWidth,
                                     std::uint32_t* textureHeight);

// A texture from an image file on the disk, of the image's own size; not cached. The size
// written is the source image's.
TextureHandle LoadTextureFromFile(IDirect3DDevice9* device, const char* path, std::uint32_t* width,
                                  std::uint32_t* height);

// The graphics object's texture load: a path inside a registered resource directory of the
// published package file system is read from the disk (the palette is not used and the image
// size is the texture size); any other path goes through the factory's package loader.
TextureHandle LoadTextureFromResources(ID3D9Resource& resources, const char* path, const Palette* palette,
                                       std::uint32_t* textureWidth, std::uint32_t* textureHeight,
                                       std::uint32_t* imageWidth, std::uint32_t* imageHeight);

}  // namespace GX4
