/*
 * Every texture entry returns a handle whose resource is a freshly made, default-constructed
 * texture holder and whose second member is null; no size out-parameter is written.
 * LoadTextureNoPalette is the only one that forwards, to LoadTexture with no palette.
 */
#include "platform/graphics/D3D9Resource.h"

#include "host/d3d9/IDirect3DTexture9.h"

#include "platform/graphics/TextureResource.h"

// Textures from image files and decoded images. Until the loaders exist every load gives the
// empty result callers already handle.

namespace GX4 {

namespace {

// A new holder per call, so callers can test resource->Get() without first checking the resource
// itself.
TextureHandle NoTexture()
{
    return TextureHandle{std::make_shared<TextureResource<IDirect3DTexture9>>(), nullptr};
}

}  // namespace

TextureHandle D3D9Resource::CreateTextureFromImage(const Image&, const Palette*, std::uint32_t*, std::uint32_t*)
{
    return NoTexture();
}

TextureHandle D3D9Resource::LoadTexture(const char*, const Palette*, std::uint32_t*, std::uint32_t*, std::uint32_t*,
                                        std::uint32_t*)
{
    return NoTexture();
}

TextureHandle D3D9Resource::LoadTextureNoPalette(const char* path, std::uint32_t* textureWidth,
                                                 std::uint32_t* textureHeight, std::uint32_t* imageWidth,
                                                 std::uint32_t* imageHeight)
{
    // Returns whatever LoadTexture gives, with a null palette.
    return LoadTexture(path, nullptr, textureWidth, textureHeight, imageWidth, imageHeight);
}

TextureHandle D3D9Resource::LoadTextureEx(const char*, const Palette*, std::uint32_t*, std::uint32_t*,
                                          std::uint32_t*, std::uint32_t*)
{
    return NoTexture();
}

TextureHandle D3D9Resource::LoadTextureFromFile(const char*, std::uint32_t*, std::uint32_t*)
{
    return NoTexture();
}

}  // namespace GX4
