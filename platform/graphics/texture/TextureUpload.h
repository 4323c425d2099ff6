#pragma once

#include <cstdint>
#include <functional>

#include "host/d3d9/D3D9Types.h"

class IDirect3DDevice9;
class IDirect3DTexture9;

namespace GX4 {

struct Image;
struct Palette;

// May enlarge a texture size to what the device's texture capabilities allow.
using SizeAdjuster = std::function<void(std::uint32_t& width, std::uint32_t& height)>;

// The texture format an image uploads to: 8-bit images need a palette and take its format
// (16: A1R5G5B5, else A8R8G8B8); D3DFMT_UNKNOWN when the image cannot be uploaded.
D3DFORMAT TextureFormatFor(const Image& image, const Palette* palette);

// Clears level 0 to transparent black and copies the image rectangle to its top left. False
// when the level cannot be locked or the rectangle does not fit.
bool FillTexture(IDirect3DTexture9* texture, const Image& image, const Palette* palette);

// A managed texture of the image's size, passed through sizeAdjuster (written to the size
// pointers when given), holding the image. Null on failure.
IDirect3DTexture9* UploadImage(IDirect3DDevice9* device, const SizeAdjuster& sizeAdjuster, const Image& image,
                               const Palette* palette, std::uint32_t* textureWidth, std::uint32_t* textureHeight);

}  // namespace GX4
