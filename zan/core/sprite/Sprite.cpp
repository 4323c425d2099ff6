/*
 * Builds a textured quad from a rectangle of a texture, applies a stack of transform matrices to
 * it and draws it. Setup stores the UVs and corners and clears the stack. Scale, Rotate and
 * Translate append matrices in call order. Build runs each corner through the stack and stores the
 * vertices. Render offsets a copy of those vertices and draws it, so transform or colour changes
 * show only after the next Build.
 */
#include "zan/core/sprite/Sprite.h"

namespace Zan {

namespace {
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
}

bool Sprite::Setup(TextureHandle texture, float sourceX, float sourceY, float sourceWidth, float sourceHeight,
                   float insetX, float insetY)
{
    texture_ = texture;
    const int textureWidth = texture_.info.textureWidth;
    const int textureHeight = texture_.info.textureHeight;
    if (!texture_ || textureWidth <= 0 || textureHeight <= 0) {
        return false;
    }
    const float tw = static_cast<float>(textureWidth);
    const float th = static_cast<float>(textureHeight);
    // The UVs are the source rectangle divided by the texture size. A 32x16 rectangle at (64, 32)
    // on a 256x128 texture gives u from 0.25 to 0.375 and v from 0.25 to 0.375.
    const float left = sourceX / tw;
    const float right = (sourceX + sourceWidth) / tw;
    const float top = sourceY / th;
    const float bottom = (sourceY + sourceHeight) / th;
    uvs_ = {D3DXVECTOR2{left, top}, D3DXVECTOR2{right, top}, D3DXVECTOR2{left, bottom}, D3DXVECTOR2{right, bottom}};
    // Insets pull the corners in without changing the UVs, so the whole source is squeezed. With
    // insetX 1 on a 32-wide source, x runs from 1 to 31 and the texture spans 30 pixels.
    corners_ = {D3DXVECTOR3{insetX, insetY, 0.0f}, D3DXVECTOR3{sourceWidth - insetX, insetY, 0.0f},
                D3DXVECTOR3{insetX, sourceHeight - insetY, 0.0f},
                D3DXVECTOR3{sourceWidth - insetX, sourceHeight - insetY, 0.0f}};
    // Clearing the stack here means a reused sprite starts untransformed.
    ResetTransform();
    return true;
}

void Sprite::SetColors(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3)
{
    colors_ = {c0, c1, c2, c3};
}

void Sprite::SetColor(std::uint32_t argb) { colors_ = {argb, argb, argb, argb}; }

void Sprite::ResetTransform() { transforms_.clear(); }

void Sprite::Scale(float sx, float sy, float sz, float cx, float cy, float cz)
{
    // An identity scale adds no matrices at all.
    if (sx == 1.0f && sy == 1.0f && sz == 1.0f) {
        return;
    }
    // The point is moved so the centre sits at the origin, scaled, then moved back. With cx 16 and
    // sx 2, x 31 becomes 15, then 30, then 46.
    Translate(-cx, -cy, -cz);
    D3DXMATRIX scaling;
    D3DXMatrixScaling(&scaling, sx, sy, sz);
    transforms_.push_back(scaling);
    Translate(cx, cy, cz);
}

void Sprite::Rotate(float rx, float ry, float rz, float cx, float cy, float cz)
{
    if (rx == 0.0f && ry == 0.0f && rz == 0.0f) {
        return;
    }
    Translate(-cx, -cy, -cz);
    D3DXMATRIX rotation;
    // D3DX takes yaw about Y, pitch about X and roll about Z, so ry comes before rx in this call.
    D3DXMatrixRotationYawPitchRoll(&rotation, ry * kDegreesToRadians, rx * kDegreesToRadians, rz * kDegreesToRadians);
    transforms_.push_back(rotation);
    Translate(cx, cy, cz);
}

void Sprite::Translate(float tx, float ty, float tz)
{
    // Skipping a zero move means a centre of (0, 0, 0) adds only the middle matrix of Scale or
    // Rotate.
    if (tx == 0.0f && ty == 0.0f && tz == 0.0f) {
        return;
    }
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, tx, ty, tz);
    transforms_.push_back(translation);
}

void Sprite::Build(float x, float y, float z)
{
    vertices_ = {};
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        D3DXVECTOR3 point = corners_[i];
        for (const D3DXMATRIX& matrix : transforms_) {
            D3DXVECTOR4 moved;
            // The matrices apply in list order, so the first one appended acts first. Only x, y
            // and z are kept, since these scaling, rotation and translation matrices leave w at 1.
            D3DXVec3Transform(&moved, &point, &matrix);
            point = D3DXVECTOR3{moved.x, moved.y, moved.z};
        }
        // Pixel centres lie half a pixel up and left; depth goes half a unit back.
        Vertex& vertex = vertices_[i];
        vertex.x = point.x + x - 0.5f;
        vertex.y = point.y + y - 0.5f;
        vertex.z = point.z + z + 0.5f;
        vertex.rhw = 1.0f;
        vertex.diffuse = colors_[i];
        vertex.u = uvs_[i].x;
        vertex.v = uvs_[i].y;
    }
}

HRESULT Sprite::Render(float x, float y, float z)
{
    // A copy is moved, so repeated Render calls do not accumulate offsets, and two calls at
    // different offsets draw in two places.
    std::array<Vertex, 4> moved = vertices_;
    for (Vertex& vertex : moved) {
        vertex.x += x;
        vertex.y += y;
        vertex.z += z;
    }
    IGraphics* graphics = GraphicsInstance();
    // Without a graphics object nothing is bound or drawn.
    if (!graphics) {
        return E_FAIL;
    }
    // One empty handle for every unbinding: a fresh handle would make a cell each time.
    static const TextureHandle kNoTexture;
    graphics->SetTexture(texture_, 0);
    graphics->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, moved.data(), sizeof(Vertex), kVertexFormat);
    // The HRESULT returned is the one from unbinding the texture.
    return graphics->SetTexture(kNoTexture, 0);
}

}  // namespace Zan
