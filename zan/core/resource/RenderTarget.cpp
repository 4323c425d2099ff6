/*
 * Manages a render-target texture for an image resource whose pixels are drawn rather than loaded.
 * CreateBuffer releases the old texture, retires the old Buffer record and makes a new one holding
 * the size, format, shared texture cell and device-event registration. The lost and reset
 * callbacks hold only a weak pointer to that record and do nothing once it is retired or gone.
 * Update carries out pending clears and a requested back-buffer capture. SaveToSystemMemory keeps
 * a system-memory copy that a reset copies back into the remade texture.
 */
#include "zan/core/resource/RenderTarget.h"

#include "zan/core/resource/ResourceBinding.h"

namespace Zan {

namespace {

constexpr DWORD kClearTarget = D3DCLEAR_TARGET;
constexpr D3DCOLOR kTransparentBlack = 0;

TextureHandle MakeRenderTexture(IGraphics& graphics, int width, int height, int format)
{
    // The texture has default pool, render-target usage and one mip level; default-pool textures
    // are the ones that must be released on device loss and remade on reset.
    return graphics.CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), static_cast<D3DFORMAT>(format),
                                  D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, 1);
}

}  // namespace

void RenderTarget::DeclareProperties(TMemBinder<RenderTarget>& properties)
{
    DeclareImageProperties(properties);
}

RenderTarget::RenderTarget() = default;

RenderTarget::RenderTarget(const RenderTarget& other) = default;

RenderTarget::~RenderTarget()
{
    buffer_.reset();
}

bool RenderTarget::Save(IFileIO* stream)
{
    // There is no whole-picture substitution: a render target's rectangle is stored as its real
    // size.
    return SaveImageRecord(stream, this, false);
}

bool RenderTarget::Load(IFileIO* stream, int version)
{
    if (!LoadImageRecord(stream, version, this))
        return false;
    // Unlike ImageResource::Load, wholePicture is not recomputed here.
    fitOnLoad = false;
    return true;
}

HRESULT RenderTarget::BindToTable(Sqrat::Object& table, const char* name)
{
    return BindResourceToTable(*this, table, name);
}

HRESULT RenderTarget::BindToTableByName(Sqrat::Object& table, const char* name)
{
    return BindResourceToTableByName(*this, table, name);
}

SQInteger RenderTarget::PushToScript(HSQUIRRELVM v)
{
    return PushResourceToScript(*this, v);
}

std::shared_ptr<Resource> RenderTarget::Clone()
{
    auto* copy = new RenderTarget(*this);
    std::shared_ptr<Resource> handle = copy->GetSelf();
    ReleaseReference(copy);
    return handle;
}

bool RenderTarget::CreateBuffer(int width, int height, int bufferFormat)
{
    // The old buffer goes for every holder, its depth-stencil surface with it (a video-memory
    // surface left behind would keep the device from resetting).
    if (texture) {
        texture.depthStencil.Release();
        texture.Release();
    }
    // After the shared cell is emptied, this resource's own handle is dropped too.
    UnloadTexture();
    src_x = 0.0f;
    src_y = 0.0f;
    src_width = static_cast<float>(width);
    src_height = static_cast<float>(height);
    image_width = width;
    image_height = height;
    format_ = bufferFormat;
    fitOnLoad = false;
    // Retiring under the lock means an event for the old record leaves it alone, even while a
    // callback's lock() still keeps it alive.
    if (buffer_) {
        std::lock_guard lock(buffer_->mutex);
        buffer_->retired = true;
    }
    auto buffer = std::make_shared<Buffer>();
    buffer->width = width;
    buffer->height = height;
    buffer->format = bufferFormat;
    IGraphics* graphics = GraphicsInstance();
    if (graphics != nullptr) {
        texture = MakeRenderTexture(*graphics, width, height, bufferFormat);
        buffer->texture = texture;
        // The callbacks capture a weak pointer because the registration lives inside the Buffer; a
        // shared pointer there would keep the Buffer alive through its own registration.
        const std::weak_ptr<Buffer> weak = buffer;
        buffer->registration = graphics->ConnectDeviceEvents([weak] { OnDeviceLost(weak); },
                                                             [weak] { OnDeviceReset(weak); });
    }
    // The new buffer is cleared to transparent black on the next Update; when no texture could be
    // made, Update skips the clear.
    buffer->clearPending = true;
    buffer_ = std::move(buffer);
    // The result is true even without a device or texture, and BufferFault reports why.
    return true;
}

void RenderTarget::OnDeviceLost(const std::weak_ptr<Buffer>& weak)
{
    const std::shared_ptr<Buffer> buffer = weak.lock();
    if (!buffer)
        return;
    std::lock_guard lock(buffer->mutex);
    if (buffer->retired)
        return;
    buffer->texture.depthStencil.Release();
    buffer->texture.Release();
}

void RenderTarget::OnDeviceReset(const std::weak_ptr<Buffer>& weak)
{
    const std::shared_ptr<Buffer> buffer = weak.lock();
    IGraphics* graphics = GraphicsInstance();
    if (!buffer || graphics == nullptr)
        return;
    std::lock_guard lock(buffer->mutex);
    if (buffer->retired)
        return;
    TextureHandle fresh = MakeRenderTexture(*graphics, buffer->width, buffer->height, buffer->format);
    // The contents saved by SaveToSystemMemory are restored here; without a saved copy only the
    // pending clear fills the fresh texture.
    if (buffer->systemCopy && fresh)
        graphics->UpdateTexture(buffer->systemCopy, fresh);
    if (fresh) {
        // Into the shared cells: every handle showing the buffer holds the new texture.
        IUnknown* object = fresh.Get();
        object->AddRef();
        buffer->texture.Reset(object);
        IUnknown* depthStencil = fresh.depthStencil.Get();
        if (depthStencil != nullptr)
            depthStencil->AddRef();
        buffer->texture.depthStencil.Reset(depthStencil);
        buffer->texture.info = fresh.info;
    }
    buffer->clearPending = true;
}

void RenderTarget::Update()
{
    IGraphics* graphics = GraphicsInstance();
    if (graphics == nullptr)
        return;
    bool clear = false;
    if (buffer_) {
        std::lock_guard lock(buffer_->mutex);
        // The flag is read and cleared under the lock, so a reset arriving meanwhile sets it again
        // for the next Update rather than being lost.
        clear = buffer_->clearPending;
        buffer_->clearPending = false;
    }
    if (clear && texture) {
        // The current target is saved and restored so the clear does not redirect later drawing.
        const TextureHandle previous = graphics->GetRenderTarget(0);
        graphics->SetRenderTarget(texture, 0);
        graphics->Clear(0, nullptr, kClearTarget, kTransparentBlack, 1.0f, 0);
        graphics->SetRenderTarget(previous, 0);
    }
    if (backBufferMode_ && captureRequested_) {
        graphics->CaptureBackBuffer(texture);
        captureRequested_ = false;
    }
}

bool RenderTarget::SaveToSystemMemory()
{
    IGraphics* graphics = GraphicsInstance();
    // Without a device there is nothing to copy, and the call reports success.
    if (graphics == nullptr)
        return true;
    // The copy uses image_width, image_height and format_ from CreateBuffer, in the system-memory
    // pool, which survives device loss.
    TextureHandle copy = graphics->CreateTexture(static_cast<UINT>(image_width), static_cast<UINT>(image_height),
                                                 static_cast<D3DFORMAT>(format_), D3DPOOL_SYSTEMMEM, 0, 1);
    graphics->CopyRenderTargetData(texture, copy);
    if (buffer_) {
        std::lock_guard lock(buffer_->mutex);
        // The copy is stored in the Buffer so OnDeviceReset can reach it.
        buffer_->systemCopy = copy;
    }
    return true;
}

std::string RenderTarget::BufferFault() const
{
    IGraphics* graphics = GraphicsInstance();
    // An empty string means a texture exists or there is no device to ask.
    if (texture || graphics == nullptr)
        return "";
    std::string why = "the device could not make it";
    const Size2D largest = graphics->GetLargestTexture();
    // For example, 8192 x 100 on a device whose largest texture is 4096 x 4096 reports "larger
    // than the device's largest texture, 4096 x 4096". A largest size of zero skips that test.
    if (image_width <= 0 || image_height <= 0)
        why = "a buffer needs at least one pixel";
    else if (largest.width > 0 && largest.height > 0 && (image_width > largest.width || image_height > largest.height))
        why = "larger than the device's largest texture, " + std::to_string(largest.width) + " x " +
              std::to_string(largest.height);
    return "render target \"" + name + "\" (" + std::to_string(image_width) + " x " + std::to_string(image_height) +
           ") not made: " + why;
}

bool RenderTarget::PrepareBackbufferSnap()
{
    captureRequested_ = false;
    IGraphics* graphics = GraphicsInstance();
    // Only a target without a texture is remade at the back buffer's size; an existing one keeps
    // its size, and backBufferMode_ is set only in this case.
    if (!texture && graphics != nullptr) {
        stTextureName.clear();
        const Size2D size = graphics->GetBackBufferDesc();
        CreateBuffer(size.width, size.height, kDefaultFormat);
        backBufferMode_ = true;
    }
    return true;
}

}  // namespace Zan
