/*
 * Shows a script-chosen rectangle of a texture through a sprite of the controller's own.
 * SetKeyFrame finds the current key frame's first sprite layer, creates the sprite over its
 * texture with the current rectangle, and copies the effect and colour. Draw applies the drawn
 * colour and filter and the layer's blend. It then reapplies the rectangle and renders with the
 * drawn world matrix.
 */
#include "engine/animation/AnimationControllerTrim.h"

#include "core/system/ISystem.h"
#include "engine/animation/AnimationLayer.h"
#include "engine/animation/LayerControllers.h"
#include "platform/graphics/IGraphicsContext.h"

namespace Orrery {

AnimationControllerTrim::AnimationControllerTrim(HSQUIRRELVM v, Actor2D* controllerOwner)
    : AnimationController2D(v, controllerOwner)
{
}

AnimationControllerTrim::~AnimationControllerTrim() = default;

bool AnimationControllerTrim::SetKeyFrame(std::int32_t index)
{
    if (!AnimationController2D::SetKeyFrame(index))
        return false;
    layer = FirstSpriteLayer(GetCurrentKeyFrame());
    if (!layer)
        return false;
    // The sprite is created with the rectangle values at this moment; Draw overwrites them with
    // SetRect each time.
    sprite.Create(*layer->sprite.GetTexture(), left, top, width, height, centerX, centerY);
    if (std::shared_ptr<GX4::D3D9Effect::Resource>* effect = system ? system->GetEffect(0) : nullptr)
        sprite.SetEffect(*effect, 0);
    sprite.SetColor(layer->sprite.GetColor());
    return true;
}

void AnimationControllerTrim::Draw()
{
    // A zero width or height, no sprite layer, no drawn key frame or no system draws nothing.
    if (!layer || width == 0.0f || height == 0.0f || !drawn_.keyFrame || !system)
        return;
    const std::shared_ptr<GX4::IGraphicsContext>& context = *system->GetGraphicsContext();
    if (!context)
        return;
    diffuse_.Set(*context, drawn_.color[0], drawn_.color[1], drawn_.color[2], drawn_.color[3]);
    context->SetFilter(static_cast<D3DTEXTUREFILTERTYPE>(drawn_.filter));
    context->SetBlend(layer->blend);
    // Script changes of the rectangle show at once.
    sprite.SetRect(left, top, width, height, centerX, centerY);
    // Uses the world matrix of the drawn state, not the one most recently set.
    sprite.RenderWithTransform(&drawn_.world);
}

}  // namespace Orrery
