/*
 * Declares the Direct3D 9 device context that GraphicsContext forwards to, holding the device, an
 * all-state block, shared default surface holders refreshed across resets, the restore callback
 * registered with the owner, and caches for blend mode and texture filter.
 */
#pragma once

#include "host/d3d9/RefCounted.h"
#include "platform/graphics/ID3D9DeviceContext.h"

class IDirect3DDevice9;

namespace GX4 {

class RestoreCallback;

class D3D9DeviceContext : public ID3D9DeviceContext {
public:
    D3D9DeviceContext();
    ~D3D9DeviceContext() override;

    void Initialize(const std::shared_ptr<ID3D9Device>& owner) override;
    void Finalize() override;
    IDirect3DDevice9* GetDevice() override;
    IDirect3DStateBlock9* GetStateBlock() override;
    bool BeginScene() override;
    void EndScene() override;
    bool Present(std::uint32_t flags) override;
    void InvalidateStateCache() override;
    void Clear(D3DCOLOR color) override;
    SurfaceRef* GetDefaultRenderTarget() override;
    SurfaceRef* GetDefaultDepthStencil() override;
    SurfaceRef GetRenderTarget(std::uint32_t index) override;
    void SetRenderTexture(std::uint32_t index, TextureHandle texture) override;
    void SetRenderTarget(std::uint32_t index, SurfaceRef surface) override;
    void SetInputLayout(const InputLayoutRef* layout) override;
    void SetIndexBuffer(const IndexBufferRef* buffer) override;
    void SetVertexBufferAt(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t offset,
                           std::uint32_t stride) override;
    void SetVertexBuffer(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t stride) override;
    void SetAlphaTest(bool enable) override;
    void SetAlphaBlend(bool enable) override;
    void SetZTest(bool enable) override;
    void SetZWrite(bool enable) override;
    void SetBlend(int mode) override;
    void SetFilter(D3DTEXTUREFILTERTYPE filter) override;
    void SetCulling(D3DCULL culling) override;
    void SetStencil(int operation, BYTE value) override;
    void DrawLine(float x1, float y1, float x2, float y2, D3DCOLOR color) override;
    void DrawRect(float x1, float y1, float x2, float y2, D3DCOLOR color, bool filled) override;
    void DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex, std::uint32_t primitiveCount) override;
    void DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex, std::uint32_t minIndex,
                              std::uint32_t vertexCount, std::uint32_t startIndex,
                              std::uint32_t primitiveCount) override;
    void DrawPrimitiveUP(D3DPRIMITIVETYPE type, std::uint32_t primitiveCount, const void* vertexData,
                         std::uint32_t stride) override;

    void SetRenderTexture0(TextureHandle texture);
    void SetRenderTarget0(SurfaceRef surface);
    SurfaceRef GetRenderTarget0();

private:
    // Vertex of DrawLine and DrawRect: screen position with reciprocal w, then a packed colour.
    struct ImmediateVertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    // Five 4-byte fields with no padding; the draw calls pass this size as the stride.
    static_assert(sizeof(ImmediateVertex) == 20);

    // Registered with the owner by Initialize; Lost empties the default surfaces and state block,
    // Restore refills them.
    void Lost();
    void Restore();
    // Fixed path, no texture, pre-transformed coloured vertices.
    void PrepareImmediate();

    // Kept so Present can ask it to reapply present parameters after a failed present.
    std::shared_ptr<ID3D9Device> owner_;
    // Empty until Initialize finds a device, and again after Finalize.
    Host::ComRef<IDirect3DDevice9> device_;
    Host::ComRef<IDirect3DStateBlock9> stateBlock_;
    // Shared holders whose contents change across device resets; the holder objects themselves are
    // replaced only by Finalize.
    SurfaceRef defaultRenderTarget_;
    SurfaceRef defaultDepthStencil_;
    std::shared_ptr<RestoreCallback> restoreCallback_;
    // -1 means nothing cached; both start uncached and BeginScene resets them.
    std::int32_t cachedBlend_ = -1;
    std::int32_t cachedFilter_ = -1;
};

}  // namespace GX4
