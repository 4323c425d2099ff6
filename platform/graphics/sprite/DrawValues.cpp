/*
 * Looks up three effect parameters by semantic on every call, then sets the world matrix, diffuse
 * colour and diffuse texture used by the sprite draws.
 */
#include "platform/graphics/sprite/DrawValues.h"

#include "host/d3d9/IDirect3DTexture9.h"
#include "platform/graphics/effect/D3DXEffect.h"

namespace GX4 {

void SetDrawValues(ID3DXEffect* effect, const D3DXMATRIX& world, const D3DXVECTOR4& color,
                   IDirect3DTexture9* texture)
{
    effect->SetMatrix(effect->GetParameterBySemantic(nullptr, "World"), &world);
    effect->SetVector(effect->GetParameterBySemantic(nullptr, "ColorDiffuse0"), &color);
    effect->SetTexture(effect->GetParameterBySemantic(nullptr, "TextureDiffuse0"), texture);
}

}  // namespace GX4
