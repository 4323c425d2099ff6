/*
 * Forwards each of the factory's image-based texture calls to a texture module function, choosing
 * which of the device, cache and size rule that function gets. LoadTexture and LoadTextureEx
 * differ only in the filter they pass.
 */
#include "platform/graphics/factory/D3D9Resource.h"

#include "platform/graphics/texture/D3DXTexture.h"
#include "platform/graphics/texture/TextureLoader.h"

// Textures from image files and decoded images: the loaders of the texture module over this
// factory's device, cache and size rule.

namespace GX4 {

TextureHandle D3D9Resource::CreateTextureFromImage(const Image& image, const Palette* palette,
                                                   std::uint32_t* textureWidth, std::uint32_t* textureHeight)
{
    // Passes the device and size rule but no cache.
    return GX4::CreateTextureFromImage(d3dDevice_, sizeAdjuster_, image, palette, textureWidth, textureHeight);
}

TextureHandle D3D9Resource::LoadTexture(const char* path, const Palette* palette, std::uint32_t* textureWidth,
                                        std::uint32_t* textureHeight, std::uint32_t* imageWidth,
                                        std::uint32_t* imageHeight)
{
    // D3DX_FILTER_NONE loads the pixels without filtering; LoadTextureEx passes D3DX_DEFAULT
    // instead.
    return LoadPackageTexture(d3dDevice_, textureCache_, sizeAdjuster_, path, palette, D3DX_FILTER_NONE,
                              textureWidth, textureHeight, imageWidth, imageHeight);
}

TextureHandle D3D9Resource::LoadTextureNoPalette(const char* path, std::uint32_t* textureWidth,
                                                 std::uint32_t* textureHeight, std::uint32_t* imageWidth,
                                                 std::uint32_t* imageHeight)
{
    // Same cache, size rule and filter as LoadTexture, with a null palette.
    return LoadTexture(path, nullptr, textureWidth, textureHeight, imageWidth, imageHeight);
}

TextureHandle D3D9Resource::LoadTextureEx(const char* path, const Palette* palette, std::uint32_t* textureWidth,
                                          std::uint32_t* textureHeight, std::uint32_t* imageWidth,
                                          std::uint32_t* imageHeight)
{
    return LoadPackageTexture(d3dDevice_, textureCache_, sizeAdjuster_, path, palette, D3DX_DEFAULT, textureWidth,
                              textureHeight, imageWidth, imageHeight);
}

TextureHandle D3D9Resource::LoadTextureFromFile(const char* path, std::uint32_t* width, std::uint32_t* height)
{
    // Gets only the device, so this path uses neither the cache nor the size rule.
    return GX4::LoadTextureFromFile(d3dDevice_, path, width, height);
}

}  // namespace GX4
