#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/d3d9/D3DXMath.h"
#include "zan/core/gx/zan_gx_common4.h"
#include "zan/core/sprite/IRenderable.h"

namespace Zan {

// A textured, coloured quad in screen space, shaped from a rectangle of a texture, moved by a
// list of matrices and drawn as a two-triangle strip of pre-transformed vertices through
// GraphicsInstance(). Corners in order: top-left, top-right, bottom-left, bottom-right (the
// strip's order). A value type; copies share the texture's cells. Game thread only.
class Sprite final : public IRenderable {
public:
    // One vertex as the device takes it (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1).
    struct Vertex {
        float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 0.0f;
        std::uint32_t diffuse = 0;
        float u = 0.0f, v = 0.0f;
    };
    static_assert(sizeof(Vertex) == 28);
    static constexpr DWORD kVertexFormat = 324;

    Sprite() = default;

    // False (keeping the previous shape) when the handle holds no texture of positive size; the
    // handle is stored either way.
    bool Setup(TextureHandle texture, float sourceX, float sourceY, float sourceWidth, float sourceHeight,
               float insetX, float insetY);
    void SetColors(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3);

    void Build(float x, float y, float z) override;
    HRESULT Render(float x, float y, float z) override;
    void ResetTransform() override;
    void Scale(float sx, float sy, float sz, float cx, float cy, float cz) override;
    void Rotate(float rx, float ry, float rz, float cx, float cy, float cz) override;
    void Translate(float tx, float ty, float tz) override;
    void SetColor(std::uint32_t argb) override;

    const std::array<Vertex, 4>& Vertices() const { return vertices_; }
    std::size_t TransformCount() const { return transforms_.size(); }

private:
    std::array<D3DXVECTOR3, 4> corners_{};
    std::array<D3DXVECTOR2, 4> uvs_{};
    TextureHandle texture_;
    std::vector<D3DXMATRIX> transforms_;
    std::array<std::uint32_t, 4> colors_{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::array<Vertex, 4> vertices_{};
};

}  // namespace Zan
