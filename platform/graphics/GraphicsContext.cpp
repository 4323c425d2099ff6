/*
 * Builds the engine's graphics context over a Direct3D 9 device context. Initialize creates the
 * device context from the graphics object's device, creates effect_ from the embedded mesh effect
 * bytes and fills inputLayouts_ from kLayouts; nearly every other method forwards unchanged to the
 * device context. Only ResetRenderState, GetInputLayout and SetViewProjection carry logic of their
 * own. Initialize must run first, since the forwarding methods dereference deviceContext_
 * directly, and GetShared needs the object to be owned by a shared_ptr.
 */
#include "platform/graphics/GraphicsContext.h"

#include "host/d3d9/D3D9.h"
#include "platform/graphics/D3D9DeviceContext.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/effect/D3D9Effect.h"
#include "platform/graphics/effect/EmbeddedEffects.h"

namespace GX4 {

namespace {

constexpr D3DCOLOR kOpaqueBlack = 0xFF000000;
// Unlike the device context's Clear, this also clears stencil.
constexpr DWORD kClearAll = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;

// One declaration element with the default method and usage index 0.
constexpr D3DVERTEXELEMENT9 Element(WORD stream, WORD offset, D3DDECLTYPE type, D3DDECLUSAGE usage)
{
    return {stream, offset, type, D3DDECLMETHOD_DEFAULT, usage, 0};
}

// A two-float texture coordinate element; index picks the TEXCOORD set.
constexpr D3DVERTEXELEMENT9 Texcoord(WORD stream, WORD offset, BYTE index)
{
    return {stream, offset, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, index};
}

// The standard layouts, by index.
constexpr D3DVERTEXELEMENT9 kLayout0[] = {
    Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), Texcoord(0, 12, 0), D3DDECL_END()};
// Position and texcoord 0 in stream 0 (20-byte vertices), plus texcoord set 1 from stream 1 at
// offset 0.
constexpr D3DVERTEXELEMENT9 kLayout1[] = {Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                          Texcoord(0, 12, 0), Texcoord(1, 0, 1), D3DDECL_END()};
// Position from stream 0, texture coordinates from a separate stream 1.
constexpr D3DVERTEXELEMENT9 kLayout2[] = {
    Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), Texcoord(1, 0, 0), D3DDECL_END()};
// Layout 2 plus stream 2 skinning data: three float weights, then four byte indices at offset 12,
// 16 bytes per vertex.
constexpr D3DVERTEXELEMENT9 kLayout3[] = {Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                          Texcoord(1, 0, 0),
                                          Element(2, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BLENDWEIGHT),
                                          Element(2, 12, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES),
                                          D3DDECL_END()};
// Entry i becomes inputLayouts_[i] and is what GetInputLayout(i) returns.
constexpr const D3DVERTEXELEMENT9* kLayouts[GraphicsContext::kInputLayoutCount] = {kLayout0, kLayout1, kLayout2,
                                                                                    kLayout3};

}  // namespace

GraphicsContext::GraphicsContext() = default;

// Releases the layouts, then the effect, then the device context, in that order.
GraphicsContext::~GraphicsContext()
{
    for (InputLayoutRef& layout : inputLayouts_) {
        layout.reset();
    }
    effect_.reset();
    deviceContext_.reset();
}

void GraphicsContext::Initialize(IGraphics& graphics)
{
    deviceContext_ = std::make_shared<D3D9DeviceContext>();
    // If the device holds no D3D device, the device context returns early and stays empty.
    deviceContext_->Initialize(*graphics.GetDevice());
    const D3D9Effect::EmbeddedEffect mesh = D3D9Effect::MeshEffectData();
    effect_ = graphics.CreateEffect(mesh.bytes, mesh.length);
    for (int i = 0; i < kInputLayoutCount; ++i) {
        inputLayouts_[i] = graphics.CreateInputLayout(kLayouts[i]);
    }
}

// Valid only when this object is owned by a shared_ptr; otherwise shared_from_this throws
// std::bad_weak_ptr.
std::shared_ptr<IGraphicsContext> GraphicsContext::GetShared() { return shared_from_this(); }

std::shared_ptr<D3D9DeviceContext>* GraphicsContext::GetDeviceContext() { return &deviceContext_; }

bool GraphicsContext::BeginScene() { return deviceContext_->BeginScene(); }

void GraphicsContext::EndScene() { deviceContext_->EndScene(); }

// Flags pass through, though the device context ignores them.
bool GraphicsContext::Present(std::uint32_t flags) { return deviceContext_->Present(flags); }

void GraphicsContext::InvalidateStateCache() { deviceContext_->InvalidateStateCache(); }

void GraphicsContext::Clear(D3DCOLOR color) { deviceContext_->Clear(color); }

void GraphicsContext::ResetRenderState()
{
    IDirect3DDevice9* device = deviceContext_->GetDevice();
    // Clears colour to opaque black, depth to 1.0 and stencil to 0 over the whole target.
    device->Clear(0, nullptr, kClearAll, kOpaqueBlack, 1.0f, 0);
    // Samplers 0 and 1 wrap in both directions; the cached blend and filter are not touched here.
    for (DWORD sampler = 0; sampler < 2; ++sampler) {
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0);
    // Stage 0 multiplies its two colour arguments.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

IGraphicsContext::SurfaceRef* GraphicsContext::GetDefaultRenderTarget()
{
    return deviceContext_->GetDefaultRenderTarget();
}

IGraphicsContext::SurfaceRef* GraphicsContext::GetDefaultDepthStencil()
{
    return deviceContext_->GetDefaultDepthStencil();
}

IGraphicsContext::EffectRef* GraphicsContext::GetEffect() { return &effect_; }

IGraphicsContext::InputLayoutRef* GraphicsContext::GetInputLayout(int index)
{
    // For example -1 or kInputLayoutCount gives null; a valid index returns its slot even if
    // creation left it empty.
    if (index < 0 || index >= kInputLayoutCount) {
        return nullptr;
    }
    return &inputLayouts_[index];
}

IGraphicsContext::SurfaceRef GraphicsContext::GetRenderTarget(std::uint32_t index)
{
    return deviceContext_->GetRenderTarget(index);
}

void GraphicsContext::SetRenderTexture(std::uint32_t index, TextureHandle texture)
{
    deviceContext_->SetRenderTexture(index, std::move(texture));
}

void GraphicsContext::SetRenderTarget(std::uint32_t index, const SurfaceRef& surface)
{
    deviceContext_->SetRenderTarget(index, surface);
}

void GraphicsContext::SetInputLayout(const InputLayoutRef* layout) { deviceContext_->SetInputLayout(layout); }

void GraphicsContext::SetIndexBuffer(const IndexBufferRef* buffer) { deviceContext_->SetIndexBuffer(buffer); }

void GraphicsContext::SetVertexBufferAt(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t offset,
                                        std::uint32_t stride)
{
    deviceContext_->SetVertexBufferAt(stream, buffer, offset, stride);
}

void GraphicsContext::SetVertexBuffer(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t stride)
{
    deviceContext_->SetVertexBuffer(stream, buffer, stride);
}

void GraphicsContext::SetAlphaTest(bool enable) { deviceContext_->SetAlphaTest(enable); }

void GraphicsContext::SetAlphaBlend(bool enable) { deviceContext_->SetAlphaBlend(enable); }

void GraphicsContext::SetZTest(bool enable) { deviceContext_->SetZTest(enable); }

void GraphicsContext::SetZWrite(bool enable) { deviceContext_->SetZWrite(enable); }

void GraphicsContext::SetBlend(int mode) { deviceContext_->SetBlend(mode); }

void GraphicsContext::SetFilter(D3DTEXTUREFILTERTYPE filter) { deviceContext_->SetFilter(filter); }

void GraphicsContext::SetCulling(D3DCULL culling) { deviceContext_->SetCulling(culling); }

void GraphicsContext::SetStencil(int operation, BYTE value) { deviceContext_->SetStencil(operation, value); }

void GraphicsContext::SetViewProjection(const D3DMATRIX* matrix)
{
    if (!matrix || !effect_) {
        return;
    }
    // Through the default effect: the value is shared by every effect of the pool.
    const D3D9Effect::SharedParameters& shared = *effect_->shared;
    // Without a default effect in the shared parameters nothing is set.
    if (shared.defaultEffect) {
        // Copied into a D3DXMATRIX because SetMatrix takes that type.
        const D3DXMATRIX viewProjection(*matrix);
        shared.defaultEffect->SetMatrix(shared.viewProjection, &viewProjection);
    }
}

void GraphicsContext::DrawLine(float x1, float y1, float x2, float y2, D3DCOLOR color)
{
    deviceContext_->DrawLine(x1, y1, x2, y2, color);
}

void GraphicsContext::DrawRect(float x1, float y1, float x2, float y2, D3DCOLOR color, bool filled)
{
    deviceContext_->DrawRect(x1, y1, x2, y2, color, filled);
}

void GraphicsContext::DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex, std::uint32_t primitiveCount)
{
    deviceContext_->DrawPrimitive(type, startVertex, primitiveCount);
}

void GraphicsContext::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex, std::uint32_t minIndex,
                                           std::uint32_t vertexCount, std::uint32_t startIndex,
                                           std::uint32_t primitiveCount)
{
    deviceContext_->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
}

void GraphicsContext::DrawPrimitiveUP(D3DPRIMITIVETYPE type, std::uint32_t primitiveCount, const void* vertexData,
                                      std::uint32_t stride)
{
    deviceContext_->DrawPrimitiveUP(type, primitiveCount, vertexData, stride);
}

}  // namespace GX4
