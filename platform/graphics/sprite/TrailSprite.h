#pragma once

#include <boost/circular_buffer.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/GraphicsResources.h"
#include "platform/graphics/TextureHandle.h"
#include "platform/graphics/sprite/IRender.h"
#include "platform/graphics/sprite/TransformAndColor.h"

namespace GX4 {

// A ribbon along the recent positions of a moving object: two vertices a point, offset to both
// sides of the path in the x-y plane, drawn as a strip straight from memory. The owner pushes
// each new position at the front of points and reads and writes the public fields directly.
class TrailSprite : public TransformAndColor, public IRender {
public:
    using EffectRef = std::shared_ptr<D3D9Effect::Resource>;

    struct Vertex {
        float x, y, z;
        float u, v;
    };

    TrailSprite();

    virtual void SetEffect(const EffectRef& effect, std::uint32_t pass);
    // Grows the history and the work arrays to n points (the newest points are kept).
    void SetLength(std::uint32_t n);
    // A texture with a graphics object also brings the context's effect (pass 1) when the trail
    // has none yet.
    void SetTexture(const TextureHandle& texture);

    void Render() override;
    void RenderWithTransform(const D3DXMATRIX* parent) override;

    std::uint32_t VertexCount() const { return vertexCount_; }
    const std::vector<Vertex>& Vertices() const { return vertices_; }
    const EffectRef& Effect() const { return effect_; }
    std::uint32_t Pass() const { return pass_; }

    std::uint32_t length = 0;  // points the ribbon uses; the owner may lower it directly
    float headV = 1.0f;        // texture v at the newest point
    float vSpan = 1.0f;        // how much v falls from the newest to the oldest point
    float halfWidth = 0.0f;
    boost::circular_buffer<D3DXVECTOR3> points;  // index 0 is the newest

private:
    // Rebuilds the ribbon in place; the number of points it holds (0 when fewer than two).
    std::uint32_t BuildGeometry();
    void Draw(const D3DXMATRIX& world);

    TextureHandle texture_;
    std::uint32_t vertexCount_ = 0;  // 2 x the points of the last build; v is rewritten when it changes
    std::vector<D3DXVECTOR3> normals_;
    std::vector<Vertex> vertices_;
    EffectRef effect_;
    std::uint32_t pass_ = 0;
};

}  // namespace GX4
