/*
 * Draws a ribbon of constant width along a run of points, with the vertices taken straight from
 * memory. SetLength sizes the point ring and the normal and vertex arrays together. Each Draw
 * calls BuildGeometry, which offsets every point sideways along its normal and lays v along the
 * run, then sends the strip to DrawPrimitiveUP inside the effect's pass.
 */
#include "platform/graphics/sprite/TrailSprite.h"

#include <algorithm>

#include "platform/graphics/ComResource.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/TextureResource.h"
#include "platform/graphics/effect/D3D9Effect.h"
#include "platform/graphics/sprite/DrawValues.h"

namespace GX4 {

namespace {

constexpr std::uint32_t kTrailPass = 1;
constexpr std::uint32_t kMinimumVertices = 4;
static_assert(sizeof(TrailSprite::Vertex) == 20);

// The in-plane perpendicular of the direction from a to b, normalised.
D3DXVECTOR3 Perpendicular(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    // Turns the direction from a to b a quarter turn: from (0, 0) to (2, 0) it gives (0, 2), which
    // normalises to (0, 1).
    const D3DXVECTOR3 normal{a.y - b.y, b.x - a.x, 0.0f};
    D3DXVECTOR3 unit;
    D3DXVec3Normalize(&unit, &normal);
    return unit;
}

}  // namespace

TrailSprite::TrailSprite() = default;

void TrailSprite::SetEffect(const EffectRef& effect, std::uint32_t pass)
{
    effect_ = effect;
    pass_ = pass;
}

void TrailSprite::SetLength(std::uint32_t n)
{
    points.set_capacity(n);
    normals_.resize(n);
    vertices_.resize(2 * static_cast<std::size_t>(n));
    // Only the vertex pairs added by this length get u (0 on the left edge, 1 on the right);
    // shrinking the length changes nothing here.
    for (std::uint32_t i = length; i < n; ++i) {
        vertices_[2 * i].u = 0.0f;
        vertices_[2 * i + 1].u = 1.0f;
    }
    length = n;
}

void TrailSprite::SetTexture(const TextureHandle& texture)
{
    texture_ = texture;
    // An effect that is already set is kept; only a sprite without one adopts the context's
    // effect, with pass 1.
    if (!texture_.resource || !texture_.resource->Get() || effect_ || !texture_.graphics)
        return;
    std::shared_ptr<IGraphicsContext>* context = texture_.graphics->GetContext();
    if (context && *context && (*context)->GetEffect()) {
        effect_ = *(*context)->GetEffect();
        pass_ = kTrailPass;
    }
}

std::uint32_t TrailSprite::BuildGeometry()
{
    // The owner may have lowered length below the arrays, never raised it above them.
    const std::size_t n = std::min({static_cast<std::size_t>(length), points.size(), normals_.size()});
    if (n < 2)
        return 0;
    // End points use their single neighbour, while inner points use the chord between their two
    // neighbours.
    normals_[0] = Perpendicular(points[0], points[1]);
    for (std::size_t i = 1; i + 1 < n; ++i)
        normals_[i] = Perpendicular(points[i - 1], points[i + 1]);
    normals_[n - 1] = Perpendicular(points[n - 2], points[n - 1]);

    for (std::size_t i = 0; i < n; ++i) {
        const D3DXVECTOR3& point = points[i];
        const float dx = normals_[i].x * halfWidth;
        const float dy = normals_[i].y * halfWidth;
        Vertex& left = vertices_[2 * i];
        Vertex& right = vertices_[2 * i + 1];
        // With normal (0, 1) and halfWidth 3, point (0, 0) gives left (0, 3) and right (0, -3); z
        // is kept unchanged.
        left.x = point.x + dx;
        left.y = point.y + dy;
        left.z = point.z;
        right.x = point.x - dx;
        right.y = point.y - dy;
        right.z = point.z;
    }

    const std::uint32_t count = static_cast<std::uint32_t>(2 * n);
    // v is rewritten only when the vertex count differs from the last build. Five points with
    // headV 1 and vSpan 1 step by 0.25, giving v values of 1, 0.75, 0.5, 0.25 and 0.
    if (count != vertexCount_) {
        vertexCount_ = count;
        const float step = vSpan / static_cast<float>(n - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const float v = headV - static_cast<float>(i) * step;
            vertices_[2 * i].v = v;
            vertices_[2 * i + 1].v = v;
        }
    }
    return static_cast<std::uint32_t>(n);
}

void TrailSprite::Render()
{
    Draw(transform_);
}

void TrailSprite::RenderWithTransform(const D3DXMATRIX* parent)
{
    Draw(World(parent));
}

void TrailSprite::Draw(const D3DXMATRIX& world)
{
    ID3DXEffect* effect = effect_ ? effect_->effect : nullptr;
    if (!effect)
        return;
    // Counted from this build, so a ribbon cut below two points draws nothing rather than the
    // vertices of an earlier, longer build.
    const std::uint32_t drawnVertices = 2 * BuildGeometry();
    if (drawnVertices < kMinimumVertices || !texture_.graphics)
        return;
    std::shared_ptr<IGraphicsContext>* contextRef = texture_.graphics->GetContext();
    IGraphicsContext* context = contextRef ? contextRef->get() : nullptr;
    if (!context)
        return;
    effect->Begin(nullptr, D3DXFX_DONOTSAVESTATE);
    effect->BeginPass(pass_);
    // The values are set inside the pass here, so CommitChanges is needed to send them before the
    // draw.
    SetDrawValues(effect, world, ColorVector(), texture_.resource ? texture_.resource->Get() : nullptr);
    effect->CommitChanges();
    context->SetInputLayout(context->GetInputLayout(0));
    // No buffer stays bound on stream 0 while the vertices come from memory.
    const IGraphicsContext::VertexBufferRef noBuffer;
    context->SetVertexBuffer(0, &noBuffer, 0);
    // A strip of 2n vertices holds 2n - 2 triangles: five points give 10 vertices and 8 triangles.
    context->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, drawnVertices - 2, vertices_.data(), sizeof(Vertex));
    effect->EndPass();
    effect->End();
}

}  // namespace GX4
