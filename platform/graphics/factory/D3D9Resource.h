/*
 * Declares the Direct3D 9 resource factory behind ID3D9Resource. It holds its own reference to the
 * device, the texture cache and size rule the loaders use, the shared effect parameters, and a
 * list of the render textures it must rebuild after device loss. Lost and Restore are private and
 * are reached through the restore callback made in Initialize.
 */
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/graphics/ID3D9Resource.h"
#include "platform/graphics/texture/TextureCache.h"

class IDirect3DDevice9;
class IDirect3DTexture9;

namespace GX4 {

class RestoreCallback;
template <class Interface>
class TextureResource;
namespace D3D9Effect {
struct SharedParameters;
}

class D3D9Resource : public ID3D9Resource {
public:
    using SizeAdjuster = std::function<void(std::uint32_t& width, std::uint32_t& height)>;

    D3D9Resource();
    ~D3D9Resource() override;

    void Initialize(const std::shared_ptr<ID3D9Device>& device) override;
    void Finalize() override;
    std::shared_ptr<ComResource<IDirect3DIndexBuffer9>> CreateIndexBuffer(std::uint32_t length,
                                                                          std::uint32_t indexBits) override;
    std::shared_ptr<ComResource<IDirect3DVertexBuffer9>> CreateVertexBuffer(std::uint32_t length) override;
    TextureHandle CreateRenderTexture(std::uint32_t width, std::uint32_t height, D3DFORMAT format) override;
    TextureHandle CreateTextureFromImage(const Image& image, const Palette* palette, std::uint32_t* textureWidth,
                                         std::uint32_t* textureHeight) override;
    TextureHandle LoadTexture(const char* path, const Palette* palette, std::uint32_t* textureWidth,
                              std::uint32_t* textureHeight, std::uint32_t* imageWidth,
                              std::uint32_t* imageHeight) override;
    TextureHandle LoadTextureNoPalette(const char* path, std::uint32_t* textureWidth, std::uint32_t* textureHeight,
                                       std::uint32_t* imageWidth, std::uint32_t* imageHeight) override;
    TextureHandle CreateTexture(std::uint32_t width, std::uint32_t height, D3DFORMAT format) override;
    TextureHandle LoadTextureEx(const char* path, const Palette* palette, std::uint32_t* textureWidth,
                                std::uint32_t* textureHeight, std::uint32_t* imageWidth,
                                std::uint32_t* imageHeight) override;
    TextureHandle LoadTextureFromFile(const char* path, std::uint32_t* width, std::uint32_t* height) override;
    std::shared_ptr<D3D9Effect::Resource> CreateEffect(const void* data, std::uint32_t length) override;
    std::shared_ptr<D3D9Effect::Resource> CreateEffectFromFile(const char* path) override;
    std::shared_ptr<D3D9InputLayout::Resource> CreateInputLayout(const D3DVERTEXELEMENT9* elements) override;

    // The size rule of the device's texture capabilities (power of two, square).
    static SizeAdjuster ChooseSizeAdjuster(DWORD textureCaps);

private:
    // Enough to rebuild a default-pool render texture; the weak pointer lets the list drop an
    // entry once every handle to the texture is gone.
    struct RenderTextureEntry {
        std::weak_ptr<TextureResource<IDirect3DTexture9>> resource;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    // Run from the device's restore callback: Lost empties the tracked render textures and Restore
    // recreates them.
    void Lost();
    void Restore();

    std::shared_ptr<ID3D9Device> device_;
    // Null until Initialize, and again after Finalize.
    IDirect3DDevice9* d3dDevice_ = nullptr;  // add-referenced
    std::shared_ptr<RestoreCallback> restoreCallback_;
    // Texture cache by path hash (weak: a texture goes with its last handle); locked inside.
    TextureCache textureCache_;
    // Empty until Initialize; CreateRenderTexture skips resizing while it is empty.
    SizeAdjuster sizeAdjuster_;
    // Null until Initialize; CreateEffect returns null while it is empty.
    std::shared_ptr<D3D9Effect::SharedParameters> effectShared_;
    // Render textures may be made on any thread; the lost and restore functions walk them.
    std::mutex renderTexturesMutex_;
    std::vector<RenderTextureEntry> renderTextures_;
};

}  // namespace GX4
