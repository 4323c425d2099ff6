/*
 * Builds and draws a textured quad for one rectangle of a texture. Create stores the texture
 * handle, makes the sprite's vertex buffer through the handle's graphics object, writes the four
 * vertices and takes the context's effect with pass 1. SetRect later rewrites only the vertices.
 * Render and RenderWithTransform both reach Draw, which sets the effect's values, opens the pass
 * and calls DrawQuad to bind the buffer and issue the strip.
 */
#include "platform/graphics/sprite/Sprite.h"

#include <cstring>

#include "host/d3d9/IDirect3DTexture9.h"
#include "host/d3d9/IDirect3DVertexBuffer9.h"
#include "platform/graphics/ComResource.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/TextureResource.h"
#include "platform/graphics/effect/D3D9Effect.h"
#include "platform/graphics/sprite/DrawValues.h"

namespace GX4 {

namespace {

constexpr std::uint32_t kSpritePass = 1;
constexpr std::uint32_t kQuadTriangles = 2;

struct SpriteVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(SpriteVertex) == Sprite::kVertexBytes);

// Level 0 of the texture; 1 x 1 without one, so the coordinates are the raw rectangle.
void TextureSize(const TextureHandle& texture, float& width, float& height)
{
    width = 1.0f;
    height = 1.0f;
    D3DSURFACE_DESC desc{};
    if (IDirect3DTexture9* level = texture.resource ? texture.resource->Get() : nullptr;
        level && SUCCEEDED(level->GetLevelDesc(0, &desc))) {
        width = static_cast<float>(desc.Width);
        height = static_cast<float>(desc.Height);
    }
}

IGraphicsContext* ContextOf(const TextureHandle& texture)
{
    if (!texture.graphics)
        return nullptr;
    // Either the pointer GetContext returns or the shared pointer it points to may be empty; both
    // cases give null.
    std::shared_ptr<IGraphicsContext>* context = texture.graphics->GetContext();
    return context ? context->get() : nullptr;
}

}  // namespace

Sprite::Sprite() : vertexBuffer_(GetSharedVertexBuffer()) {}

const Sprite::VertexBufferRef& Sprite::GetSharedVertexBuffer()
{
    // Made on the first call; every later call returns the same reference.
    static const VertexBufferRef empty = std::make_shared<ComResource<IDirect3DVertexBuffer9>>();
    return empty;
}

void Sprite::Create(const TextureHandle& texture, float x, float y, float w, float h, float cx, float cy)
{
    texture_ = texture;
    // A handle without its graphics object has no device to make the buffer on: the sprite
    // keeps the empty buffer and draws nothing.
    if (texture_.graphics) {
        vertexBuffer_ = texture_.graphics->CreateVertexBuffer(kVertexBufferBytes);
        // A failed creation falls back to the shared buffer, so Create does not leave
        // vertexBuffer_ empty.
        if (!vertexBuffer_)
            vertexBuffer_ = GetSharedVertexBuffer();
    }
    // Runs after the buffer and texture are stored, because it writes into both.
    WriteVertices(x, y, w, h, cx, cy);
    color_ = D3DXCOLOR{1.0f, 1.0f, 1.0f, 1.0f};
    IGraphicsContext* context = ContextOf(texture_);
    // Without a context or an effect, the sprite holds an empty EffectRef, and Draw does nothing
    // until SetEffect supplies one.
    effect_ = context && context->GetEffect() ? *context->GetEffect() : EffectRef{};
    pass_ = kSpritePass;
    D3DXMatrixIdentity(&transform_);
}

void Sprite::CreateI(const TextureHandle& texture, int x, int y, int w, int h, float cx, float cy)
{
    Create(texture, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h), cx,
           cy);
}

void Sprite::SetRect(float x, float y, float w, float h, float cx, float cy)
{
    if (!texture_.resource || !texture_.resource->Get())
        return;
    WriteVertices(x, y, w, h, cx, cy);
}

void Sprite::SetRectI(int x, int y, int w, int h, float cx, float cy)
{
    SetRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h), cx, cy);
}

TextureHandle* Sprite::GetTexture()
{
    return &texture_;
}

Sprite::VertexBufferRef* Sprite::GetVertexBuffer()
{
    return &vertexBuffer_;
}

void Sprite::SetEffect(const EffectRef& effect, std::uint32_t pass)
{
    effect_ = effect;
    pass_ = pass;
}

void Sprite::WriteVertices(float x, float y, float w, float h, float cx, float cy)
{
    IDirect3DVertexBuffer9* buffer = vertexBuffer_->Get();
    if (!buffer)
        return;
    float width = 1.0f;
    float height = 1.0f;
    TextureSize(texture_, width, height);
    // On a 256 x 128 texture, x 64, y 32, w 32 and h 32 give u from 0.25 to 0.375 and v from 0.25
    // to 0.5.
    const float left = x / width;
    const float right = (x + w) / width;
    const float top = y / height;
    const float bottom = (y + h) / height;
    // The order top-left, top-right, bottom-left, bottom-right forms the strip's two triangles.
    // With pivot (16, 16), a 32 x 32 quad spans -16 to 16 on both axes.
    const SpriteVertex vertices[4] = {
        {-cx, -cy, 0.0f, left, top},
        {w - cx, -cy, 0.0f, right, top},
        {-cx, h - cy, 0.0f, left, bottom},
        {w - cx, h - cy, 0.0f, right, bottom},
    };
    void* data = nullptr;
    // Offset 0 and size 0 lock the whole buffer that Create requested.
    if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK)) || !data)
        return;
    std::memcpy(data, vertices, sizeof vertices);
    buffer->Unlock();
}

void Sprite::Render()
{
    Draw(transform_);
}

void Sprite::RenderWithTransform(const D3DXMATRIX* parent)
{
    Draw(World(parent));
}

void Sprite::Draw(const D3DXMATRIX& world)
{
    ID3DXEffect* effect = effect_ ? effect_->effect : nullptr;
    if (!effect)
        return;
    SetDrawValues(effect, world, ColorVector(), texture_.resource ? texture_.resource->Get() : nullptr);
    effect->Begin(nullptr, D3DXFX_DONOTSAVESTATE);
    effect->BeginPass(pass_);
    DrawQuad();
    effect->EndPass();
    effect->End();
}

void Sprite::DrawQuad()
{
    IGraphicsContext* context = ContextOf(texture_);
    if (!context)
        return;
    // Stream 0 gets the 20-byte stride of SpriteVertex, and a two-triangle strip uses exactly the
    // four vertices written.
    context->SetInputLayout(context->GetInputLayout(0));
    context->SetVertexBuffer(0, &vertexBuffer_, kVertexBytes);
    context->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, kQuadTriangles);
}

}  // namespace GX4
