#include "engine/animation/DiffuseColorParameter.h"

#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/effect/D3D9Effect.h"

namespace Orrery {

void DiffuseColorParameter::Set(GX4::IGraphicsContext& context, float red, float green, float blue, float alpha)
{
    GX4::IGraphicsContext::EffectRef* current = context.GetEffect();
    if (!current || !*current || !(*current)->effect)
        return;
    ID3DXEffect* fx = (*current)->effect;
    // The same owner as a live reference: the same effect object, whose parameters never change.
    if (effect_.owner_before(*current) || current->owner_before(effect_)) {
        effect_ = *current;
        handle_ = fx->GetParameterBySemantic(nullptr, "ColorDiffuse1");
    }
    const D3DXVECTOR4 color{red, green, blue, alpha};
    fx->SetVector(handle_, &color);
}

}  // namespace Orrery
