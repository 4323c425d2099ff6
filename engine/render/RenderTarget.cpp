/*
 * Renders into an off-screen texture that has its own depth-stencil surface. Create makes both at
 * the given size and registers a restore callback that drops and remakes the depth stencil across
 * a device loss. Draw runs from a command slot: it binds the texture and the surface and clears
 * them, so routines later in the slot's order draw into the target.
 */
#include "engine/render/RenderTarget.h"

#include "core/system/ISystem.h"
#include "engine/render/CommandSlot.h"
#include "host/d3d9/IDirect3DDevice9.h"
#include "host/d3d9/IDirect3DSurface9.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"

namespace Orrery::Renderer {
namespace {

constexpr D3DCOLOR kOpaqueWhite = 0xFFFFFFFF;

IDirect3DDevice9* DeviceOf(const std::shared_ptr<GX4::IGraphics>& graphics)
{
    if (!graphics || !*graphics->GetDevice())
        return nullptr;
    return (*graphics->GetDevice())->GetDevice();
}

}  // namespace

// The depth-stencil holder exists from the start, so Draw and the restore callbacks can always
// dereference it, even before Create.
RenderTarget::RenderTarget(HSQUIRRELVM v) : depthStencil_(std::make_shared<GX4::ComResource<IDirect3DSurface9>>())
{
    AttachSystem(v);
    if (std::shared_ptr<GX4::IGraphics>* graphics = system->GetGraphics())
        graphics_ = *graphics;
}

RenderTarget::~RenderTarget() = default;

void RenderTarget::Create(std::int32_t newWidth, std::int32_t newHeight)
{
    // Without graphics, or with a non-positive size, nothing changes, and any earlier texture and
    // size are kept.
    if (!graphics_ || newWidth <= 0 || newHeight <= 0)
        return;
    width = newWidth;
    height = newHeight;
    texture_ = graphics_->CreateRenderTexture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                              D3DFMT_A8R8G8B8);
    CreateDepthStencil();
    // The lost callback holds the surface only weakly, so it does not keep the surface alive. The
    // restore callback captures this.
    const std::weak_ptr<GX4::ComResource<IDirect3DSurface9>> surface = depthStencil_;
    restoreCallback_ = graphics_->CreateRestoreCallback(
        [surface] {
            if (auto lost = surface.lock())
                lost->Reset(nullptr);
        },
        [this] { CreateDepthStencil(); });
}

void RenderTarget::CreateDepthStencil()
{
    IDirect3DDevice9* device = DeviceOf(graphics_);
    IDirect3DSurface9* surface = nullptr;
    if (device == nullptr ||
        FAILED(device->CreateDepthStencilSurface(static_cast<UINT>(width), static_cast<UINT>(height), D3DFMT_D24S8,
                                                 D3DMULTISAMPLE_NONE, 0, FALSE, &surface, nullptr)))
        surface = nullptr;
    // A missing device or a failed call stores null here.
    depthStencil_->Reset(surface);
}

void RenderTarget::SetRenderTarget()
{
    if (graphics_ && *graphics_->GetContext())
        (*graphics_->GetContext())->SetRenderTexture(0, texture_);
}

void RenderTarget::ConnectRenderSlot(const std::shared_ptr<CommandSlot>& slot, std::int32_t order)
{
    // Unlike a camera, a target keeps one connection, so connecting again moves it.
    connection_.disconnect();
    if (slot)
        connection_ = slot->Connect(order, [this] { Draw(); });
}

void RenderTarget::Draw()
{
    IDirect3DDevice9* device = DeviceOf(graphics_);
    // A target never created has no texture: binding it would clear the back buffer instead.
    if (device == nullptr || !*graphics_->GetContext() || texture_.resource->Get() == nullptr)
        return;
    (*graphics_->GetContext())->SetRenderTexture(0, texture_);
    device->SetDepthStencilSurface(depthStencil_->Get());
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kOpaqueWhite, 1.0f, 0);
}

}  // namespace Orrery::Renderer
