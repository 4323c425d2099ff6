/*
 * Declares the abstract Direct3D 9 drawing interface that sits under IGraphicsContext, with
 * shared-pointer aliases for the COM surfaces, buffers and input layouts it passes around.
 * Initialize binds an implementation to its owning ID3D9Device, and Finalize ends that binding. In
 * between, Direct3D 9 expects draw calls to come between BeginScene and EndScene, followed by
 * Present.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "host/d3d9/D3D9Types.h"
#include "platform/graphics/TextureHandle.h"

// The COM interfaces appear here only through pointers, so forward declarations are enough and the
// Direct3D header is not needed.
class IDirect3DDevice9;
class IDirect3DIndexBuffer9;
class IDirect3DStateBlock9;
class IDirect3DSurface9;
class IDirect3DVertexBuffer9;

namespace GX4 {

class ID3D9Device;
template <class Interface>
class ComResource;
namespace D3D9InputLayout {
struct Resource;
}

// The Direct3D calls of drawing: scene, present, clears, render-state presets, render targets,
// vertex streams, immediate lines and rectangles, and draws.
class ID3D9DeviceContext {
public:
    using SurfaceRef = std::shared_ptr<ComResource<IDirect3DSurface9>>;
    using VertexBufferRef = std::shared_ptr<ComResource<IDirect3DVertexBuffer9>>;
    using IndexBufferRef = std::shared_ptr<ComResource<IDirect3DIndexBuffer9>>;
    using InputLayoutRef = std::shared_ptr<D3D9InputLayout::Resource>;

    virtual ~ID3D9DeviceContext() = default;
    // The device arrives as a shared pointer, so the implementation can share ownership of it.
    virtual void Initialize(const std::shared_ptr<ID3D9Device>& owner) = 0;
    virtual void Finalize() = 0;
    // Not add-referenced.
    virtual IDirect3DDevice9* GetDevice() = 0;
    virtual IDirect3DStateBlock9* GetStateBlock() = 0;
    virtual bool BeginScene() = 0;
    virtual void EndScene() = 0;
    // False when the present failed; the device has then been asked to reset.
    virtual bool Present(std::uint32_t flags) = 0;
    virtual void InvalidateStateCache() = 0;
    virtual void Clear(D3DCOLOR color) = 0;
    virtual SurfaceRef* GetDefaultRenderTarget() = 0;
    virtual SurfaceRef* GetDefaultDepthStencil() = 0;
    virtual SurfaceRef GetRenderTarget(std::uint32_t index) = 0;
    virtual void SetRenderTexture(std::uint32_t index, TextureHandle texture) = 0;
    // The surface reference is taken by value, so the callee receives its own owner of the
    // surface.
    virtual void SetRenderTarget(std::uint32_t index, SurfaceRef surface) = 0;
    virtual void SetInputLayout(const InputLayoutRef* layout) = 0;
    virtual void SetIndexBuffer(const IndexBufferRef* buffer) = 0;
    virtual void SetVertexBufferAt(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t offset,
                                   std::uint32_t stride) = 0;
    virtual void SetVertexBuffer(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t stride) = 0;
    virtual void SetAlphaTest(bool enable) = 0;
    virtual void SetAlphaBlend(bool enable) = 0;
    virtual void SetZTest(bool enable) = 0;
    virtual void SetZWrite(bool enable) = 0;
    // Modes 0 to 5; a repeated mode issues nothing until the cache is invalidated.
    virtual void SetBlend(int mode) = 0;
    virtual void SetFilter(D3DTEXTUREFILTERTYPE filter) = 0;
    virtual void SetCulling(D3DCULL culling) = 0;
    // Operations 0 (enable) to 3 (test); others do nothing.
    virtual void SetStencil(int operation, BYTE value) = 0;
    virtual void DrawLine(float x1, float y1, float x2, float y2, D3DCOLOR color) = 0;
    virtual void DrawRect(float x1, float y1, float x2, float y2, D3DCOLOR color, bool filled) = 0;
    // As in Direct3D 9, the type and primitiveCount decide how many vertices are read: a triangle
    // list of 2 primitives reads 6 vertices, and a triangle strip of 2 reads 4.
    virtual void DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex, std::uint32_t primitiveCount) = 0;
    // baseVertex is added to every index read, and minIndex with vertexCount bounds the range of
    // vertices those indices may reach.
    virtual void DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex, std::uint32_t minIndex,
                                      std::uint32_t vertexCount, std::uint32_t startIndex,
                                      std::uint32_t primitiveCount) = 0;
    // vertexData is read from caller memory with stride bytes between vertices, so 4 line-list
    // primitives of 16-byte vertices read 8 vertices, which is 128 bytes.
    virtual void DrawPrimitiveUP(D3DPRIMITIVETYPE type, std::uint32_t primitiveCount, const void* vertexData,
                                 std::uint32_t stride) = 0;
};

}  // namespace GX4
