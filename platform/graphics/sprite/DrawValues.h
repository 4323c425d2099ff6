#pragma once

#include "host/d3d9/D3DXMath.h"

class ID3DXEffect;
class IDirect3DTexture9;

namespace GX4 {

// Sets the values a 2D drawable gives its effect: "World", "ColorDiffuse0" and
// "TextureDiffuse0" (found by semantic; texture may be null).
void SetDrawValues(ID3DXEffect* effect, const D3DXMATRIX& world, const D3DXVECTOR4& color,
                   IDirect3DTexture9* texture);

}  // namespace GX4
