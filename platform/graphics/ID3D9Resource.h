#pragma once

#include <cstdint>
#include <memory>

#include "host/d3d9/D3D9Types.h"
#include "platform/graphics/TextureHandle.h"

class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;

namespace GX4 {

class ID3D9Device;
struct Image;
struct Palette;
template <class Interface>
class ComResource;
namespace D3D9Effect {
struct Resource;
}
namespace D3D9InputLayout {
struct Resource;
}

// The resource factory of a graphics object: textures, buffers, vertex declarations and
// effects, and what must survive a device reset (render textures are released before it and
// made again after it). Texture results carry no graphics object; failures give a resource
// holding a null pointer (or an empty pointer for effects).
class ID3D9Resource {
public:
    virtual ~ID3D9Resource() = default;
    virtual void Initialize(const std::shared_ptr<ID3D9Device>& device) = 0;
    virtual void Finalize() = 0;
    // indexBits 16 gives 16-bit indices, anything else 32-bit ones.
    virtual std::shared_ptr<ComResource<IDirect3DIndexBuffer9>> CreateIndexBuffer(std::uint32_t length,
                                                                                  std::uint32_t indexBits) = 0;
    virtual std::shared_ptr<ComResource<IDirect3DVertexBuffer9>> CreateVertexBuffer(std::uint32_t length) = 0;
    // Emptied before a device reset and made again, empty, after it.
    virtual TextureHandle CreateRenderTexture(std::uint32_t width, std::uint32_t height, D3DFORMAT format) = 0;
    // Size pointers may be null.
    virtual TextureHandle CreateTextureFromImage(const Image& image, const Palette* palette,
                                                 std::uint32_t* textureWidth, std::uint32_t* textureHeight) = 0;
    virtual TextureHandle LoadTexture(const char* path, const Palette* palette, std::uint32_t* textureWidth,
                                      std::uint32_t* textureHeight, std::uint32_t* imageWidth,
                                      std::uint32_t* imageHeight) = 0;
    virtual TextureHandle LoadTextureNoPalette(const char* path, std::uint32_t* textureWidth,
                                               std::uint32_t* textureHeight, std::uint32_t* imageWidth,
                                               std::uint32_t* imageHeight) = 0;
    virtual TextureHandle CreateTexture(std::uint32_t width, std::uint32_t height, D3DFORMAT format) = 0;
    virtual TextureHandle LoadTextureEx(const char* path, const Palette* palette, std::uint32_t* textureWidth,
                                        std::uint32_t* textureHeight, std::uint32_t* imageWidth,
                                        std::uint32_t* imageHeight) = 0;
    virtual TextureHandle LoadTextureFromFile(const char* path, std::uint32_t* width, std::uint32_t* height) = 0;
    // data is an effect description; anything else gives an empty pointer.
    virtual std::shared_ptr<D3D9Effect::Resource> CreateEffect(const void* data, std::uint32_t length) = 0;
    // An effect description in a file on disk.
    virtual std::shared_ptr<D3D9Effect::Resource> CreateEffectFromFile(const char* path) = 0;
    // elements ends with D3DDECL_END.
    virtual std::shared_ptr<D3D9InputLayout::Resource> CreateInputLayout(const D3DVERTEXELEMENT9* elements) = 0;
};

}  // namespace GX4
