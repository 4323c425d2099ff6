#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/d3d9/D3D9Types.h"
#include "host/win32/Win32Types.h"
#include "platform/graphics/GraphicsResources.h"
#include "platform/graphics/PictureFrame.h"
#include "platform/graphics/TextureHandle.h"

class IDirect3DDevice9;

namespace GX4 {

class ID3D9Device;
class ID3D9Resource;
class IGraphicsContext;
class RestoreCallback;
struct Image;
struct Palette;
class _Mesh;
class _Take;

// The one entry point through which the application, the engine and the layout library reach
// the graphics device: it owns the device, the resource factory and the main graphics context.
class IGraphics {
public:
    virtual std::shared_ptr<IGraphics> GetShared() = 0;
    virtual ~IGraphics() = default;

    virtual bool CreateFromDevice(IDirect3DDevice9* device) = 0;
    virtual bool Create(HWND window, std::int32_t width, std::int32_t height, bool vsync) = 0;
    virtual void Release() = 0;
    virtual std::shared_ptr<ID3D9Device>* GetDevice() = 0;
    virtual std::shared_ptr<ID3D9Resource>* GetResource() = 0;
    // The main window's context: the frame code draws through it.
    virtual std::shared_ptr<IGraphicsContext>* GetContext() = 0;
    virtual std::shared_ptr<RestoreCallback> CreateRestoreCallback(std::function<void()> lost,
                                                                   std::function<void()> restore) = 0;
    virtual bool ApplyPresentParameters() = 0;
    virtual bool TestCooperativeLevel() = 0;
    virtual void NotifyLost() = 0;
    virtual void NotifyRestore() = 0;
    virtual bool SetScreenMode(bool fullScreen, bool vsync) = 0;
    virtual bool ToggleScreenMode() = 0;
    virtual bool IsFullScreen() = 0;
    virtual bool IsVSync() = 0;
    virtual void SetScreenSize(std::int32_t width, std::int32_t height) = 0;
    // Either pointer may be null.
    virtual void GetScreenSize(std::int32_t* width, std::int32_t* height) = 0;
    virtual void GetBackBufferSize(std::int32_t* width, std::int32_t* height) = 0;
    // Where the game's picture sits in the back buffer: the screen-mode switch sets it, and the
    // cameras, the layout documents and the bars read it. (0, 0) and the screen size at first.
    virtual void SetPictureFrame(const PictureFrame& frame) = 0;
    virtual PictureFrame GetPictureFrame() = 0;
    virtual TextureHandle CreateTextureFromImage(const Image& image, const Palette* palette,
                                                 std::uint32_t* textureWidth,
                                                 std::uint32_t* textureHeight) = 0;
    // Size pointers may be null.
    virtual TextureHandle LoadTexture(const char* path, const Palette* palette,
                                      std::uint32_t* textureWidth, std::uint32_t* textureHeight,
                                      std::uint32_t* imageWidth, std::uint32_t* imageHeight) = 0;
    virtual TextureHandle CreateTexture(std::uint32_t width, std::uint32_t height,
                                        D3DFORMAT format) = 0;
    virtual TextureHandle LoadTextureEx(const char* path, const Palette* palette,
                                        std::uint32_t* textureWidth, std::uint32_t* textureHeight,
                                        std::uint32_t* imageWidth, std::uint32_t* imageHeight) = 0;
    virtual TextureHandle CreateRenderTexture(std::uint32_t width, std::uint32_t height,
                                              D3DFORMAT format) = 0;
    virtual std::shared_ptr<ComResource<IDirect3DVertexBuffer9>> CreateVertexBuffer(
        std::uint32_t length) = 0;
    // indexBits 16 gives 16-bit indices, anything else 32-bit ones (meshes of more than 65535
    // vertices need them).
    virtual std::shared_ptr<ComResource<IDirect3DIndexBuffer9>> CreateIndexBuffer(
        std::uint32_t length, std::uint32_t indexBits) = 0;
    virtual std::shared_ptr<D3D9Effect::Resource> CreateEffect(const void* data,
                                                               std::uint32_t length) = 0;
    virtual std::shared_ptr<D3D9Effect::Resource> CreateEffectFromFile(const char* path) = 0;
    // elements ends with D3DDECL_END.
    virtual std::shared_ptr<D3D9InputLayout::Resource> CreateInputLayout(
        const D3DVERTEXELEMENT9* elements) = 0;
    virtual std::shared_ptr<_Mesh> LoadMesh(const char* path) = 0;
    virtual std::shared_ptr<_Take> LoadTake(const char* path) = 0;
};

// A new graphics object with empty members; start-up then calls Create for the main window.
std::shared_ptr<IGraphics> CreateGraphics();

}  // namespace GX4
