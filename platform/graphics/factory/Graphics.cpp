/*
 * Graphics ties together a Direct3D 9 device wrapper, the resource factory built on it and a
 * graphics context, and exposes them behind IGraphics. Create or CreateFromDevice must succeed
 * before other calls, since most methods forward to device_ or resources_ without testing them.
 * CreateParts fixes the build order: device, then the factory initialized from it, then the
 * context, which receives the whole Graphics. Texture calls stamp each returned handle with a
 * shared pointer to this Graphics; mesh and take loading build objects through their own Create
 * and Load functions.
 */
#include "platform/graphics/factory/Graphics.h"

#include "platform/graphics/D3D9Device.h"
#include "platform/graphics/factory/D3D9Resource.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/texture/TextureLoader.h"
#include "platform/model/Mesh.h"
#include "platform/model/Take.h"

namespace GX4 {

// Made through make_shared, which GetShared's shared_from_this needs.
std::shared_ptr<IGraphics> CreateGraphics() { return std::make_shared<Graphics>(); }

Graphics::Graphics() = default;

Graphics::~Graphics()
{
    // Context, then factory, then device: the reverse of the order CreateParts builds them in.
    context_.reset();
    resources_.reset();
    device_.reset();
}

std::shared_ptr<IGraphics> Graphics::GetShared() { return shared_from_this(); }

bool Graphics::CreateFromDevice(IDirect3DDevice9* device)
{
    auto created = std::make_shared<D3D9Device>();
    // Attaches an existing device instead of creating one; there is no failure path, so true is
    // returned once the parts are built.
    created->Attach(device);
    device_ = created;
    CreateParts();
    return true;
}

bool Graphics::Create(HWND window, std::int32_t width, std::int32_t height, bool vsync)
{
    device_ = std::make_shared<D3D9Device>();
    if (!device_->Create(window, width, height, vsync)) {
        // A failed creation leaves no device, and CreateParts is skipped.
        device_.reset();
        return false;
    }
    CreateParts();
    return true;
}

void Graphics::CreateParts()
{
    // The picture fills the back buffer until a screen-mode switch says otherwise.
    std::int32_t width = 0;
    std::int32_t height = 0;
    device_->GetBackBufferSize(&width, &height);
    // e.g. a 1280 x 720 back buffer gives the frame (0, 0, 1280, 720).
    pictureFrame_.Set(PictureFrame{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
    auto resources = std::make_shared<D3D9Resource>();
    resources_ = resources;
    // The factory is stored and initialized before the context is made, so it is in place when
    // context->Initialize runs.
    resources->Initialize(device_);
    auto context = std::make_shared<GraphicsContext>();
    context->Initialize(*this);
    context_ = context;
}

void Graphics::Release()
{
    // Drops this object's references; each part goes once nothing else holds it.
    resources_.reset();
    context_.reset();
    device_.reset();
}

// Returns the member's address, so callers see later replacements or resets of the device.
std::shared_ptr<ID3D9Device>* Graphics::GetDevice() { return &device_; }

std::shared_ptr<ID3D9Resource>* Graphics::GetResource() { return &resources_; }

std::shared_ptr<IGraphicsContext>* Graphics::GetContext() { return &context_; }

// Registers with the same device that D3D9Resource uses for its own lost and restore handling.
std::shared_ptr<RestoreCallback> Graphics::CreateRestoreCallback(std::function<void()> lost,
                                                                 std::function<void()> restore)
{
    return device_->CreateRestoreCallback(std::move(lost), std::move(restore));
}

// This and the screen calls below forward to the device unchanged.
bool Graphics::ApplyPresentParameters() { return device_->ApplyPresentParameters(); }

bool Graphics::TestCooperativeLevel() { return device_->TestCooperativeLevel(); }

void Graphics::NotifyLost() { device_->NotifyLost(); }

void Graphics::NotifyRestore() { device_->NotifyRestore(); }

bool Graphics::SetScreenMode(bool fullScreen, bool vsync) { return device_->SetScreenMode(fullScreen, vsync); }

bool Graphics::ToggleScreenMode() { return device_->ToggleScreenMode(); }

bool Graphics::IsFullScreen() { return device_->IsFullScreen(); }

bool Graphics::IsVSync() { return device_->IsVSync(); }

void Graphics::SetScreenSize(std::int32_t width, std::int32_t height) { device_->SetScreenSize(width, height); }

void Graphics::GetScreenSize(std::int32_t* width, std::int32_t* height) { device_->GetScreenSize(width, height); }

void Graphics::GetBackBufferSize(std::int32_t* width, std::int32_t* height)
{
    device_->GetBackBufferSize(width, height);
}

// Replaces the frame CreateParts set from the back buffer size.
void Graphics::SetPictureFrame(const PictureFrame& frame) { pictureFrame_.Set(frame); }

PictureFrame Graphics::GetPictureFrame() { return pictureFrame_.Get(); }

// Takes the handle by value and adds a shared pointer to this Graphics, so the Graphics lives as
// long as the handle.
TextureHandle Graphics::Owned(TextureHandle handle)
{
    handle.graphics = GetShared();
    return handle;
}

TextureHandle Graphics::CreateTextureFromImage(const Image& image, const Palette* palette,
                                               std::uint32_t* textureWidth, std::uint32_t* textureHeight)
{
    return Owned(resources_->CreateTextureFromImage(image, palette, textureWidth, textureHeight));
}

// Goes through LoadTextureFromResources with the factory rather than resources_->LoadTexture,
// unlike the other texture calls.
TextureHandle Graphics::LoadTexture(const char* path, const Palette* palette, std::uint32_t* textureWidth,
                                    std::uint32_t* textureHeight, std::uint32_t* imageWidth,
                                    std::uint32_t* imageHeight)
{
    // Paths in a registered resource directory are read from the disk.
    return Owned(LoadTextureFromResources(*resources_, path, palette, textureWidth, textureHeight, imageWidth,
                                          imageHeight));
}

TextureHandle Graphics::CreateTexture(std::uint32_t width, std::uint32_t height, D3DFORMAT format)
{
    return Owned(resources_->CreateTexture(width, height, format));
}

TextureHandle Graphics::LoadTextureEx(const char* path, const Palette* palette, std::uint32_t* textureWidth,
                                      std::uint32_t* textureHeight, std::uint32_t* imageWidth,
                                      std::uint32_t* imageHeight)
{
    return Owned(resources_->LoadTextureEx(path, palette, textureWidth, textureHeight, imageWidth, imageHeight));
}

TextureHandle Graphics::CreateRenderTexture(std::uint32_t width, std::uint32_t height, D3DFORMAT format)
{
    return Owned(resources_->CreateRenderTexture(width, height, format));
}

// Buffers, effects and input layouts come back as the factory made them, with no owner stamp.
std::shared_ptr<ComResource<IDirect3DVertexBuffer9>> Graphics::CreateVertexBuffer(std::uint32_t length)
{
    return resources_->CreateVertexBuffer(length);
}

std::shared_ptr<ComResource<IDirect3DIndexBuffer9>> Graphics::CreateIndexBuffer(std::uint32_t length,
                                                                                std::uint32_t indexBits)
{
    return resources_->CreateIndexBuffer(length, indexBits);
}

std::shared_ptr<D3D9Effect::Resource> Graphics::CreateEffect(const void* data, std::uint32_t length)
{
    return resources_->CreateEffect(data, length);
}

std::shared_ptr<D3D9Effect::Resource> Graphics::CreateEffectFromFile(const char* path)
{
    return resources_->CreateEffectFromFile(path);
}

std::shared_ptr<D3D9InputLayout::Resource> Graphics::CreateInputLayout(const D3DVERTEXELEMENT9* elements)
{
    return resources_->CreateInputLayout(elements);
}

std::shared_ptr<_Mesh> Graphics::LoadMesh(const char* path)
{
    std::shared_ptr<_Mesh> mesh = _Mesh::Create();
    // A failed load discards the new mesh and returns null.
    return mesh->Load(GetShared(), path) ? mesh : nullptr;
}

std::shared_ptr<_Take> Graphics::LoadTake(const char* path)
{
    std::shared_ptr<_Take> take = _Take::Create();
    // _Take::Load fills the object in place; null on failure.
    return _Take::Load(path, *take) ? take : nullptr;
}

}  // namespace GX4
