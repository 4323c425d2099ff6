#pragma once

#include "platform/graphics/sprite/IColor.h"
#include "platform/graphics/sprite/ITransform.h"

namespace GX4 {

// The transform and colour that the sprite and the trail sprite share, with the same
// behaviour: M starts as identity, C as opaque white.
class TransformAndColor : public ITransform, public IColor {
public:
    void ResetTransform() override;
    void SetTransform(const D3DXMATRIX* matrix) override;
    void Scale(float x, float y, float z) override;
    void Rotate(float x, float y, float z) override;
    void Translate(float x, float y, float z) override;
    void MultiplyTransform(const D3DXMATRIX* matrix) override;

    void SetColor(const D3DXCOLOR* color) override;
    void SetColor(std::uint32_t argb) override;
    D3DXCOLOR* GetColor() override;
    void MultiplyColor(const D3DXCOLOR* color) override;
    void MultiplyColor(std::uint32_t argb) override;

    const D3DXMATRIX& Transform() const { return transform_; }
    // M x parent, or M without a parent.
    D3DXMATRIX World(const D3DXMATRIX* parent) const;
    // C as the vector the effects take.
    D3DXVECTOR4 ColorVector() const { return D3DXVECTOR4{color_.r, color_.g, color_.b, color_.a}; }

protected:
    TransformAndColor();
    ~TransformAndColor() = default;

    D3DXMATRIX transform_;
    D3DXCOLOR color_;
};

}  // namespace GX4
