/*
 * Declares the main window's drawing context: it implements IGraphicsContext by passing its calls
 * to a D3D9DeviceContext, and it keeps the mesh effect and its input layouts beside that context.
 * Initialize fills these members from one IGraphics, so it must run before any drawing call; until
 * then the members are empty pointers. Because it derives from enable_shared_from_this, a
 * std::shared_ptr must already own the object before shared_from_this can hand out further owners.
 */
#pragma once

#include <array>
#include <memory>

#include "platform/graphics/IGraphicsContext.h"

namespace GX4 {

// Only a forward declaration is needed, because Initialize takes the graphics object by reference.
class IGraphics;

// The drawing interface of the main window: forwards to its device context and adds the
// standard render-state reset, the shared view-projection and the built-in mesh effect with
// the four standard input layouts.
class GraphicsContext : public IGraphicsContext, public std::enable_shared_from_this<GraphicsContext> {
public:
    GraphicsContext();
    ~GraphicsContext() override;

    // Device context over the graphics object's device, the mesh effect and the layouts.
    void Initialize(IGraphics& graphics);

    std::shared_ptr<IGraphicsContext> GetShared() override;
    std::shared_ptr<D3D9DeviceContext>* GetDeviceContext() override;
    bool BeginScene() override;
    void EndScene() override;
    bool Present(std::uint32_t flags) override;
    void InvalidateStateCache() override;
    void Clear(D3DCOLOR color) override;
    void ResetRenderState() override;
    SurfaceRef* GetDefaultRenderTarget() override;
    SurfaceRef* GetDefaultDepthStencil() override;
    EffectRef* GetEffect() override;
    // An index outside 0 to 3 gives null.
    InputLayoutRef* GetInputLayout(int index) override;
    SurfaceRef GetRenderTarget(std::uint32_t index) override;
    void SetRenderTexture(std::uint32_t index, TextureHandle texture) override;
    void SetRenderTarget(std::uint32_t index, const SurfaceRef& surface) override;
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
    void SetViewProjection(const D3DMATRIX* matrix) override;
    void DrawLine(float x1, float y1, float x2, float y2, D3DCOLOR color) override;
    void DrawRect(float x1, float y1, float x2, float y2, D3DCOLOR color, bool filled) override;
    void DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex, std::uint32_t primitiveCount) override;
    void DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex, std::uint32_t minIndex,
                              std::uint32_t vertexCount, std::uint32_t startIndex,
                              std::uint32_t primitiveCount) override;
    void DrawPrimitiveUP(D3DPRIMITIVETYPE type, std::uint32_t primitiveCount, const void* vertexData,
                         std::uint32_t stride) override;

    // This count sizes inputLayouts_ and bounds the index that GetInputLayout accepts.
    static constexpr int kInputLayoutCount = 4;

private:
    // Empty until Initialize; every forwarded drawing call goes through it.
    std::shared_ptr<D3D9DeviceContext> deviceContext_;
    // Held by shared pointer, and an effect Resource keeps its factory's shared parameters alive,
    // so this effect can outlive its factory.
    EffectRef effect_;
    // The array has a fixed size, so all four slots exist from construction; each slot holds an
    // empty pointer until Initialize creates its layout.
    std::array<InputLayoutRef, kInputLayoutCount> inputLayouts_;
};

}  // namespace GX4
