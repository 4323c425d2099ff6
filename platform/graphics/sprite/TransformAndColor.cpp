/*
 * Keeps one object's transform M and colour C. Each Scale, Rotate, Translate or MultiplyTransform
 * post-multiplies M, so with row vectors the newest step acts last on a vertex, and World then
 * appends the parent's matrix. Packed ARGB colours are unpacked to floats before they are set or
 * multiplied in.
 */
#include "platform/graphics/sprite/TransformAndColor.h"

namespace GX4 {

namespace {

// The float nearest 1/255.
constexpr float kByteScale = 0.003921569f;

// Splits a packed ARGB word into D3DXCOLOR's r, g, b, a order; 0x80FF0000 gives r 1, g 0, b 0 and
// a 128 x kByteScale, about 0.502.
D3DXCOLOR Unpack(std::uint32_t argb)
{
    return D3DXCOLOR{static_cast<float>((argb >> 16) & 0xFF) * kByteScale,
                     static_cast<float>((argb >> 8) & 0xFF) * kByteScale, static_cast<float>(argb & 0xFF) * kByteScale,
                     static_cast<float>((argb >> 24) & 0xFF) * kByteScale};
}

}  // namespace

TransformAndColor::TransformAndColor() : color_{1.0f, 1.0f, 1.0f, 1.0f}
{
    D3DXMatrixIdentity(&transform_);
}

void TransformAndColor::ResetTransform()
{
    D3DXMatrixIdentity(&transform_);
}

void TransformAndColor::SetTransform(const D3DXMATRIX* matrix)
{
    transform_ = *matrix;
}

void TransformAndColor::Scale(float x, float y, float z)
{
    D3DXMATRIX scaling;
    D3DXMatrixScaling(&scaling, x, y, z);
    // M = M x S, so the scaling acts after everything already in M: Translate(1,0,0) then
    // Scale(2,2,2) puts the origin at x = 2.
    D3DXMatrixMultiply(&transform_, &transform_, &scaling);
}

void TransformAndColor::Rotate(float x, float y, float z)
{
    D3DXMATRIX rotation;
    // y is passed as yaw, x as pitch and z as roll.
    D3DXMatrixRotationYawPitchRoll(&rotation, y, x, z);
    D3DXMatrixMultiply(&transform_, &transform_, &rotation);
}

void TransformAndColor::Translate(float x, float y, float z)
{
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, x, y, z);
    D3DXMatrixMultiply(&transform_, &transform_, &translation);
}

void TransformAndColor::MultiplyTransform(const D3DXMATRIX* matrix)
{
    D3DXMatrixMultiply(&transform_, &transform_, matrix);
}

// With a parent, M x parent applies the object's own transform before the parent's.
D3DXMATRIX TransformAndColor::World(const D3DXMATRIX* parent) const
{
    if (!parent)
        return transform_;
    D3DXMATRIX world;
    D3DXMatrixMultiply(&world, &transform_, parent);
    return world;
}

void TransformAndColor::SetColor(const D3DXCOLOR* color)
{
    color_ = *color;
}

void TransformAndColor::SetColor(std::uint32_t argb)
{
    color_ = Unpack(argb);
}

D3DXCOLOR* TransformAndColor::GetColor()
{
    return &color_;
}

void TransformAndColor::MultiplyColor(const D3DXCOLOR* color)
{
    color_.r *= color->r;
    color_.g *= color->g;
    color_.b *= color->b;
    color_.a *= color->a;
}

void TransformAndColor::MultiplyColor(std::uint32_t argb)
{
    const D3DXCOLOR factor = Unpack(argb);
    MultiplyColor(&factor);
}

}  // namespace GX4
