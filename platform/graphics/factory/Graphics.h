#pragma once

#include <memory>

#include "platform/graphics/IGraphics.h"

namespace GX4 {

// The graphics object scripts and the game reach (CreateGraphics makes one): owns the device,
// the resource factory (D3D9Resource) and the main window's context and forwards to them. It
// sits above platform/graphics, whose interfaces it implements, and above the texture and model
// modules, whose loaders it calls; those modules see only the interfaces, so the graphics
// folder itself needs neither.
class Graphics : public IGraphics, public std::enable_shared_from_this<Graphics> {
public:
    Graphics();
    ~Graphics() override;

    std::shared_ptr<IGraphics> GetShared() override;
    bool CreateFromDevice(IDirect3DDevice9* device) override;
    bool Create(HWND window, std::int32_t width, std::int32_t height, bool vsync) override;
    void Release() override;
    std::shared_ptr<ID3D9Device>* GetDevice() override;
    std::shared_ptr<ID3D9Resource>* GetResource() override;
    std::shared_ptr<IGraphicsContext>* GetContext() override;
    std::shared_ptr<RestoreCallback> CreateRestoreCallback(std::function<void()> lost,
                                                           std::function<void()> restore) override;
    bool ApplyPresentParameters() override;
    bool TestCooperativeLevel() override;
    void NotifyLost() override;
    void NotifyRestore() override;
    bool SetScreenMode(bool fullScreen, bool vsync) override;
    bool ToggleScreenMode() override;
    bool IsFullScreen() override;
    bool IsVSync() override;
    void SetScreenSize(std::int32_t width, std::int32_t height) override;
    void GetScreenSize(std::int32_t* width, std::int32_t* height) override;
    void GetBackBufferSize(std::int32_t* width, std::int32_t* height) override;
    void SetPictureFrame(const PictureFrame& frame) override;
    PictureFrame GetPictureFrame() override;
    TextureHandle CreateTextureFromImage(const Image& image, const Palette* palette, std::uint32_t* textureWidth,
                                         std::uint32_t* textureHeight) override;
    TextureHandle LoadTexture(const char* path, const Palette* palette, std::uint32_t* textureWidth,
                              std::uint32_t* textureHeight, std::uint32_t* imageWidth,
                              std::uint32_t* imageHeight) override;
    TextureHandle CreateTexture(std::uint32_t width, std::uint32_t height, D3DFORMAT format) override;
    TextureHandle LoadTextureEx(const char* path, const Palette* palette, std::uint32_t* textureWidth,
                                std::uint32_t* textureHeight, std::uint32_t* imageWidth,
                                std::uint32_t* imageHeight) override;
    TextureHandle CreateRenderTexture(std::uint32_t width, std::uint32_t height, D3DFORMAT format) override;
    std::shared_ptr<ComResource<IDirect3DVertexBuffer9>> CreateVertexBuffer(std::uint32_t length) override;
    std::shared_ptr<ComResource<IDirect3DIndexBuffer9>> CreateIndexBuffer(std::uint32_t length,
                                                                          std::uint32_t indexBits) override;
    std::shared_ptr<D3D9Effect::Resource> CreateEffect(const void* data, std::uint32_t length) override;
    std::shared_ptr<D3D9Effect::Resource> CreateEffectFromFile(const char* path) override;
    std::shared_ptr<D3D9InputLayout::Resource> CreateInputLayout(const D3DVERTEXELEMENT9* elements) override;
    std::shared_ptr<_Mesh> LoadMesh(const char* path) override;
    std::shared_ptr<_Take> LoadTake(const char* path) override;

private:
    // The factory and the context over the device member.
    void CreateParts();
    // The handle with this object as its graphics object.
    TextureHandle Owned(TextureHandle handle);

    std::shared_ptr<ID3D9Device> device_;
    std::shared_ptr<ID3D9Resource> resources_;
    std::shared_ptr<IGraphicsContext> context_;
    PictureFrameSlot pictureFrame_;
};

}  // namespace GX4
