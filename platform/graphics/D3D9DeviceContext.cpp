/*
 * Wraps one Direct3D 9 device taken from an ID3D9Device owner and forwards the engine's scene,
 * target, buffer, state and draw calls to it. Initialize takes the device, its current colour
 * target and depth-stencil surfaces and an all-state block, and registers Lost and Restore with
 * the owner. Lost empties those holders and Restore refills them from the same device, so holders
 * handed out earlier stay usable across a reset. Blend mode and texture filter are cached so
 * repeated calls skip device writes, and BeginScene clears that cache. Finalize undoes Initialize
 * and also runs from the destructor.
 */
#include "platform/graphics/D3D9DeviceContext.h"

#include "host/d3d9/D3D9.h"
#include "platform/graphics/ComResource.h"
#include "platform/graphics/D3D9InputLayout.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/RestoreCallback.h"
#include "platform/graphics/TextureResource.h"

namespace GX4 {

namespace {

// Pre-transformed screen position with reciprocal w plus one diffuse colour, matching
// ImmediateVertex: 16 bytes of floats and 4 of colour, 20 in all.
constexpr DWORD kImmediateFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
// Row count of kBlendTable; SetBlend writes nothing for modes outside 0 to 5.
constexpr int kBlendModes = 6;
// Equal to no blend mode in range and no D3D9 filter type, so after invalidation the next SetBlend
// or SetFilter always reaches the device.
constexpr int kUncached = -1;

struct BlendSetting {
    D3DBLENDOP operation;
    D3DBLEND source;
    D3DBLEND destination;
};

// Indexed by the mode given to SetBlend; each row is operation, source factor, destination factor.
// For mode 1 a pixel becomes src*srcAlpha + dest*(1-srcAlpha); for mode 3 it becomes dest -
// src*srcAlpha.
constexpr BlendSetting kBlendTable[kBlendModes] = {
    {D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO},               // source replaces destination
    {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},   // alpha blending
    {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE},           // additive
    {D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE},   // destination minus source
    {D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},          // multiply
    {D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_ONE},               // destination unchanged
};

// Operation codes taken by SetStencil; any other code does nothing.
enum StencilOperation { kStencilEnable = 0, kStencilClear = 1, kStencilWrite = 2, kStencilTest = 3 };

// Null for an empty reference, otherwise the surface it holds, which may itself be null.
IDirect3DSurface9* SurfaceOf(const ID3D9DeviceContext::SurfaceRef& surface)
{
    return surface ? surface->Get() : nullptr;
}

// Null when the device has no colour target 0, so callers never keep a pointer left over from a
// failed call.
IDirect3DSurface9* NewRenderTarget(IDirect3DDevice9* device)
{
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(device->GetRenderTarget(0, &surface))) {
        surface = nullptr;
    }
    return surface;
}

IDirect3DSurface9* NewDepthStencil(IDirect3DDevice9* device)
{
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(device->GetDepthStencilSurface(&surface))) {
        surface = nullptr;
    }
    return surface;
}

// Records all device state; Restore builds a new one after a reset because Lost drops the old one.
IDirect3DStateBlock9* NewStateBlock(IDirect3DDevice9* device)
{
    IDirect3DStateBlock9* stateBlock = nullptr;
    if (FAILED(device->CreateStateBlock(D3DSBT_ALL, &stateBlock))) {
        stateBlock = nullptr;
    }
    return stateBlock;
}

}  // namespace

// Both holders start as the empty surface resource, so they are set even if Initialize returns
// early.
D3D9DeviceContext::D3D9DeviceContext()
    : defaultRenderTarget_(EmptySurfaceResource()), defaultDepthStencil_(EmptySurfaceResource())
{
}

// Finalize drops the restore callback first, ahead of the members its lambdas work on.
D3D9DeviceContext::~D3D9DeviceContext() { Finalize(); }

void D3D9DeviceContext::Initialize(const std::shared_ptr<ID3D9Device>& owner)
{
    // With no owner or no device, device_ stays empty: BeginScene and Present then return false
    // and EndScene does nothing.
    if (!owner || !owner->GetDevice()) {
        return;
    }
    owner_ = owner;
    device_.Reset(owner->GetDevice());
    IDirect3DSurface9* renderTarget = NewRenderTarget(device_.Get());
    IDirect3DSurface9* depthStencil = NewDepthStencil(device_.Get());
    stateBlock_.Adopt(NewStateBlock(device_.Get()));
    defaultRenderTarget_ = std::make_shared<ComResource<IDirect3DSurface9>>(renderTarget);
    defaultDepthStencil_ = std::make_shared<ComResource<IDirect3DSurface9>>(depthStencil);
    // Both lambdas capture this, so the callback is kept only as long as this context and is
    // released first by Finalize.
    restoreCallback_ = owner->CreateRestoreCallback([this] { Lost(); }, [this] { Restore(); });
}

void D3D9DeviceContext::Lost()
{
    // The shared holders stay: whoever keeps them sees the new surfaces after the reset.
    defaultRenderTarget_->Reset(nullptr);
    defaultDepthStencil_->Reset(nullptr);
    // The state block goes too; Restore creates a fresh one from the same device.
    stateBlock_.Reset(nullptr);
}

void D3D9DeviceContext::Restore()
{
    // Runs after the owner's reset; device_ is unchanged, so only the state block and the surfaces
    // the device hands out are fetched again.
    stateBlock_.Adopt(NewStateBlock(device_.Get()));
    defaultRenderTarget_->Reset(NewRenderTarget(device_.Get()));
    defaultDepthStencil_->Reset(NewDepthStencil(device_.Get()));
}

void D3D9DeviceContext::Finalize()
{
    // Released first, ahead of the surfaces, state block and device its Lost and Restore lambdas
    // use.
    restoreCallback_.reset();
    // New empty holders replace the old ones instead of being emptied in place as Lost does, so
    // holders copied out earlier no longer follow this context.
    defaultRenderTarget_ = EmptySurfaceResource();
    defaultDepthStencil_ = EmptySurfaceResource();
    stateBlock_.Reset(nullptr);
    device_.Reset(nullptr);
    owner_.reset();
}

IDirect3DDevice9* D3D9DeviceContext::GetDevice() { return device_.Get(); }

IDirect3DStateBlock9* D3D9DeviceContext::GetStateBlock() { return stateBlock_.Get(); }

bool D3D9DeviceContext::BeginScene()
{
    // Makes each scene's first SetBlend and SetFilter write to the device whatever state it was
    // left in.
    InvalidateStateCache();
    // False both without a device and when the device refuses to begin the scene.
    return device_ && device_->BeginScene() == D3D_OK;
}

void D3D9DeviceContext::EndScene()
{
    if (device_) {
        device_->EndScene();
    }
}

// The flags are ignored; the whole back buffer is presented to the device's own window.
bool D3D9DeviceContext::Present(std::uint32_t)
{
    if (!device_) {
        return false;
    }
    if (device_->Present(nullptr, nullptr, nullptr, nullptr) == D3D_OK) {
        return true;
    }
    // Any failed present, such as a lost device, asks the owner to reapply its present parameters
    // and reports false for this frame.
    owner_->ApplyPresentParameters();
    return false;
}

void D3D9DeviceContext::InvalidateStateCache()
{
    cachedBlend_ = kUncached;
    cachedFilter_ = kUncached;
}

void D3D9DeviceContext::Clear(D3DCOLOR color)
{
    // Colour and depth (to 1.0) only; stencil is left as it is and is cleared through SetStencil
    // with kStencilClear.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0);
}

ID3D9DeviceContext::SurfaceRef* D3D9DeviceContext::GetDefaultRenderTarget() { return &defaultRenderTarget_; }

ID3D9DeviceContext::SurfaceRef* D3D9DeviceContext::GetDefaultDepthStencil() { return &defaultDepthStencil_; }

ID3D9DeviceContext::SurfaceRef D3D9DeviceContext::GetRenderTarget(std::uint32_t index)
{
    IDirect3DSurface9* surface = nullptr;
    // A failed lookup still yields a holder, holding null, so the returned reference itself is
    // never empty.
    if (FAILED(device_->GetRenderTarget(index, &surface))) {
        surface = nullptr;
    }
    return std::make_shared<ComResource<IDirect3DSurface9>>(surface);
}

void D3D9DeviceContext::SetRenderTexture(std::uint32_t index, TextureHandle texture)
{
    // The default render target is the fallback when the texture is missing, has no device
    // texture, or its top level cannot be taken.
    IDirect3DSurface9* surface = SurfaceOf(defaultRenderTarget_);
    if (texture.resource && texture.resource->Get()) {
        IDirect3DSurface9* level = nullptr;
        if (SUCCEEDED(texture.resource->Get()->GetSurfaceLevel(0, &level)) && level) {
            // The texture keeps its level alive.
            level->Release();
            surface = level;
        }
    }
    // For example, passing an empty texture for index 0 puts the default back-buffer target back
    // in place.
    device_->SetRenderTarget(index, surface);
}

void D3D9DeviceContext::SetRenderTarget(std::uint32_t index, SurfaceRef surface)
{
    device_->SetRenderTarget(index, SurfaceOf(surface));
}

void D3D9DeviceContext::SetInputLayout(const InputLayoutRef* layout)
{
    // A null pointer, an empty reference, or a layout whose declaration failed to create all
    // unbind the declaration.
    device_->SetVertexDeclaration(layout && *layout ? (*layout)->declaration : nullptr);
}

void D3D9DeviceContext::SetIndexBuffer(const IndexBufferRef* buffer)
{
    // A null pointer or empty reference unbinds the index buffer.
    device_->SetIndices(buffer && *buffer ? (*buffer)->Get() : nullptr);
}

void D3D9DeviceContext::SetVertexBufferAt(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t offset,
                                          std::uint32_t stride)
{
    // The offset is in bytes into the buffer; a null pointer or empty reference unbinds the
    // stream.
    device_->SetStreamSource(stream, buffer && *buffer ? (*buffer)->Get() : nullptr, offset, stride);
}

void D3D9DeviceContext::SetVertexBuffer(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t stride)
{
    SetVertexBufferAt(stream, buffer, 0, stride);
}

void D3D9DeviceContext::SetAlphaTest(bool enable)
{
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, enable ? TRUE : FALSE);
    // The compare function is written on every call, even when disabling, so an enabled test
    // passes only pixels whose alpha is above the device's current reference value.
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
}

void D3D9DeviceContext::SetAlphaBlend(bool enable)
{
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, enable ? TRUE : FALSE);
}

void D3D9DeviceContext::SetZTest(bool enable) { device_->SetRenderState(D3DRS_ZENABLE, enable ? TRUE : FALSE); }

void D3D9DeviceContext::SetZWrite(bool enable)
{
    device_->SetRenderState(D3DRS_ZWRITEENABLE, enable ? TRUE : FALSE);
}

void D3D9DeviceContext::SetBlend(int mode)
{
    // For example, SetBlend(1) twice writes the three states once; after InvalidateStateCache the
    // next SetBlend(1) writes them again.
    if (mode == cachedBlend_) {
        return;
    }
    // Cached before the range check, so a mode such as 7 changes nothing on the device yet makes a
    // later call with the previous mode rewrite its states.
    cachedBlend_ = mode;
    if (mode < 0 || mode >= kBlendModes) {
        return;
    }
    const BlendSetting& setting = kBlendTable[mode];
    device_->SetRenderState(D3DRS_BLENDOP, setting.operation);
    device_->SetRenderState(D3DRS_SRCBLEND, setting.source);
    device_->SetRenderState(D3DRS_DESTBLEND, setting.destination);
}

void D3D9DeviceContext::SetFilter(D3DTEXTUREFILTERTYPE filter)
{
    const auto value = static_cast<std::int32_t>(filter);
    // Same caching as SetBlend, keyed by the filter's numeric value.
    if (value == cachedFilter_) {
        return;
    }
    cachedFilter_ = value;
    // One filter drives magnification, minification and mip selection, on sampler 0 only.
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    device_->SetSamplerState(0, D3DSAMP_MIPFILTER, filter);
}

void D3D9DeviceContext::SetCulling(D3DCULL culling) { device_->SetRenderState(D3DRS_CULLMODE, culling); }

void D3D9DeviceContext::SetStencil(int operation, BYTE value)
{
    switch (operation) {
    // Any nonzero value enables stencil testing; zero disables it.
    case kStencilEnable: device_->SetRenderState(D3DRS_STENCILENABLE, value != 0 ? TRUE : FALSE); break;
    // Clears only the stencil buffer, to value; colour and depth are untouched.
    case kStencilClear: device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, value); break;
    // Every pixel that also passes the depth test writes value into the stencil buffer.
    case kStencilWrite:
        device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        device_->SetRenderState(D3DRS_STENCILREF, value);
        device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        break;
    // Draws only where the stored stencil differs from value and keeps the buffer; after writing 1
    // into a region, testing with 1 masks that region out.
    case kStencilTest:
        device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
        device_->SetRenderState(D3DRS_STENCILREF, value);
        device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        break;
    default: break;
    }
}

void D3D9DeviceContext::PrepareImmediate()
{
    // Blend, stencil, depth and target states stay as the caller left them; only shaders, program,
    // texture 0 and vertex format change.
    device_->SetVertexShader(nullptr);
    device_->SetPixelShader(nullptr);
    // Programs stand in for shaders here: without one the fixed path draws.
    device_->SetProgram(nullptr);
    device_->SetTexture(0, nullptr);
    device_->SetFVF(kImmediateFvf);
}

void D3D9DeviceContext::DrawLine(float x1, float y1, float x2, float y2, D3DCOLOR color)
{
    PrepareImmediate();
    // Two vertices make one line; z is 0 and rhw 1, so coordinates are screen pixels.
    const ImmediateVertex vertices[] = {{x1, y1, 0.0f, 1.0f, color}, {x2, y2, 0.0f, 1.0f, color}};
    device_->DrawPrimitiveUP(D3DPT_LINELIST, 1, vertices, sizeof(ImmediateVertex));
}

void D3D9DeviceContext::DrawRect(float x1, float y1, float x2, float y2, D3DCOLOR color, bool filled)
{
    PrepareImmediate();
    if (filled) {
        // Strip order (x1,y1), (x2,y1), (x1,y2), (x2,y2) gives two triangles covering the
        // rectangle.
        const ImmediateVertex vertices[] = {{x1, y1, 0.0f, 1.0f, color},
                                            {x2, y1, 0.0f, 1.0f, color},
                                            {x1, y2, 0.0f, 1.0f, color},
                                            {x2, y2, 0.0f, 1.0f, color}};
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(ImmediateVertex));
        return;
    }
    // The outline closes on its first corner.
    const ImmediateVertex vertices[] = {{x1, y1, 0.0f, 1.0f, color},
                                        {x2, y1, 0.0f, 1.0f, color},
                                        {x2, y2, 0.0f, 1.0f, color},
                                        {x1, y2, 0.0f, 1.0f, color},
                                        {x1, y1, 0.0f, 1.0f, color}};
    // Five vertices in a strip give four segments.
    device_->DrawPrimitiveUP(D3DPT_LINESTRIP, 4, vertices, sizeof(ImmediateVertex));
}

void D3D9DeviceContext::DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex, std::uint32_t primitiveCount)
{
    device_->DrawPrimitive(type, startVertex, primitiveCount);
}

void D3D9DeviceContext::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex, std::uint32_t minIndex,
                                             std::uint32_t vertexCount, std::uint32_t startIndex,
                                             std::uint32_t primitiveCount)
{
    // Arguments go to the device unchanged; baseVertex is added to every index read from the bound
    // index buffer.
    device_->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
}

void D3D9DeviceContext::DrawPrimitiveUP(D3DPRIMITIVETYPE type, std::uint32_t primitiveCount, const void* vertexData,
                                        std::uint32_t stride)
{
    device_->DrawPrimitiveUP(type, primitiveCount, vertexData, stride);
}

// The 0 variants fix target index 0 and forward to the indexed versions.
void D3D9DeviceContext::SetRenderTexture0(TextureHandle texture) { SetRenderTexture(0, std::move(texture)); }

void D3D9DeviceContext::SetRenderTarget0(SurfaceRef surface) { SetRenderTarget(0, std::move(surface)); }

ID3D9DeviceContext::SurfaceRef D3D9DeviceContext::GetRenderTarget0() { return GetRenderTarget(0); }

}  // namespace GX4
