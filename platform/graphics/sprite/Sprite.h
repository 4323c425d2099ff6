#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/GraphicsResources.h"
#include "platform/graphics/TextureHandle.h"
#include "platform/graphics/sprite/IRender.h"
#include "platform/graphics/sprite/TransformAndColor.h"

namespace GX4 {

// The textured quad engine objects draw 2D pictures with: one rectangle of a texture in the
// sprite's own 80-byte vertex buffer (a strip of four vertices: position, then texture
// coordinates), drawn with pass 1 of the graphics context's effect unless another is set.
// It reaches the graphics object, and through it the context, only through its texture handle.
class Sprite : public TransformAndColor, public IRender {
public:
    using VertexBufferRef = std::shared_ptr<ComResource<IDirect3DVertexBuffer9>>;
    using EffectRef = std::shared_ptr<D3D9Effect::Resource>;

    static constexpr std::uint32_t kVertexBytes = 20;
    static constexpr std::uint32_t kVertexBufferBytes = 4 * kVertexBytes;

    Sprite();

    // Rectangle (x, y, w, h) in texels, pivot (cx, cy) at the origin; y grows downwards.
    virtual void Create(const TextureHandle& texture, float x, float y, float w, float h, float cx, float cy);
    virtual void CreateI(const TextureHandle& texture, int x, int y, int w, int h, float cx, float cy);
    // Does nothing while the sprite holds no texture.
    virtual void SetRect(float x, float y, float w, float h, float cx, float cy);
    virtual void SetRectI(int x, int y, int w, int h, float cx, float cy);
    virtual TextureHandle* GetTexture();
    virtual VertexBufferRef* GetVertexBuffer();
    // Binds the buffer and draws the strip; called between the effect's BeginPass and EndPass.
    virtual void DrawQuad();
    virtual void SetEffect(const EffectRef& effect, std::uint32_t pass);

    void Render() override;
    void RenderWithTransform(const D3DXMATRIX* parent) override;

    // The process-wide empty vertex buffer resource every sprite starts with.
    static const VertexBufferRef& GetSharedVertexBuffer();

    const EffectRef& Effect() const { return effect_; }
    std::uint32_t Pass() const { return pass_; }

private:
    void WriteVertices(float x, float y, float w, float h, float cx, float cy);
    void Draw(const D3DXMATRIX& world);

    // Destroyed in reverse: effect, vertex buffer, texture.
    TextureHandle texture_;
    VertexBufferRef vertexBuffer_;
    EffectRef effect_;
    std::uint32_t pass_ = 0;
};

}  // namespace GX4
