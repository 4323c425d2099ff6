/*
 * Declares the drawing interface that frame code holds. It repeats the device context's calls and
 * adds ResetRenderState, the shared effect, the four input layouts and SetViewProjection.
 * GetDeviceContext reaches the concrete D3D9DeviceContext underneath. Resources travel as the
 * shared-pointer aliases below, so a caller that holds one keeps that resource alive on its own,
 * apart from the context.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "host/d3d9/D3D9Types.h"
#include "host/win32/Win32Types.h"
#include "platform/graphics/GraphicsResources.h"
#include "platform/graphics/TextureHandle.h"

namespace GX4 {

// Only a pointer to its shared pointer appears here, so a forward declaration is enough.
class D3D9DeviceContext;

// Drawing on one render target: scene begin and end, present, clears, render states, streams
// and draw calls. Used only on the thread that draws.
class IGraphicsContext {
public:
    using SurfaceRef = std::shared_ptr<ComResource<IDirect3DSurface9>>;
    using VertexBufferRef = std::shared_ptr<ComResource<IDirect3DVertexBuffer9>>;
    using IndexBufferRef = std::shared_ptr<ComResource<IDirect3DIndexBuffer9>>;
    using InputLayoutRef = std::shared_ptr<D3D9InputLayout::Resource>;
    using EffectRef = std::shared_ptr<D3D9Effect::Resource>;

    // Hands out shared ownership of the context, so a holder can keep it alive beyond the caller's
    // own reference.
    virtual std::shared_ptr<IGraphicsContext> GetShared() = 0;
    virtual ~IGraphicsContext() = default;

    virtual std::shared_ptr<D3D9DeviceContext>* GetDeviceContext() = 0;
    virtual bool BeginScene() = 0;
    virtual void EndScene() = 0;
    // False when the device was lost; the device then starts its reset.
    virtual bool Present(std::uint32_t flags) = 0;
    virtual void InvalidateStateCache() = 0;
    virtual void Clear(D3DCOLOR color) = 0;
    virtual void ResetRenderState() = 0;
    virtual SurfaceRef* GetDefaultRenderTarget() = 0;
    virtual SurfaceRef* GetDefaultDepthStencil() = 0;
    // Returns a pointer to the effect reference rather than a copy, so reading it adds no owner.
    virtual EffectRef* GetEffect() = 0;
    // Valid indices: 0 to 3.
    virtual InputLayoutRef* GetInputLayout(int index) = 0;
    virtual SurfaceRef GetRenderTarget(std::uint32_t index) = 0;
    virtual void SetRenderTexture(std::uint32_t index, TextureHandle texture) = 0;
    // Unlike the device-context call, this one takes the surface by const reference.
    virtual void SetRenderTarget(std::uint32_t index, const SurfaceRef& surface) = 0;
    virtual void SetInputLayout(const InputLayoutRef* layout) = 0;
    virtual void SetIndexBuffer(const IndexBufferRef* buffer) = 0;
    virtual void SetVertexBufferAt(std::uint32_t stream, const VertexBufferRef* buffer,
                                   std::uint32_t offset, std::uint32_t stride) = 0;
    virtual void SetVertexBuffer(std::uint32_t stream, const VertexBufferRef* buffer,
                                 std::uint32_t stride) = 0;
    virtual void SetAlphaTest(bool enable) = 0;
    virtual void SetAlphaBlend(bool enable) = 0;
    virtual void SetZTest(bool enable) = 0;
    virtual void SetZWrite(bool enable) = 0;
    // Blend modes 0 to 5.
    virtual void SetBlend(int mode) = 0;
    virtual void SetFilter(D3DTEXTUREFILTERTYPE filter) = 0;
    virtual void SetCulling(D3DCULL culling) = 0;
    // Stencil operations 0 to 3.
    virtual void SetStencil(int operation, BYTE value) = 0;
    // The matrix comes by pointer; a D3DMATRIX is sixteen floats in four rows.
    virtual void SetViewProjection(const D3DMATRIX* matrix) = 0;
    virtual void DrawLine(float x1, float y1, float x2, float y2, D3DCOLOR color) = 0;
    virtual void DrawRect(float x1, float y1, float x2, float y2, D3DCOLOR color, bool filled) = 0;
    virtual void DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex,
                               std::uint32_t primitiveCount) = 0;
    // Example: with baseVertex 100, an index value of 3 selects vertex 103 of the bound buffer.
    virtual void DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex,
                                      std::uint32_t minIndex, std::uint32_t vertexCount,
                                      std::uint32_t startIndex, std::uint32_t primitiveCount) = 0;
    // Vertices come from caller memory, so no vertex buffer needs to be bound for this draw.
    virtual void DrawPrimitiveUP(D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                                 const void* vertexData, std::uint32_t stride) = 0;
};

}  // namespace GX4
