/*
 * Shows a ribbon through the places the world matrix has been. SetKeyFrame finds the current key
 * frame's first sprite layer and copies its texture and colour, plus effect 0 when the system has
 * one, into the trail. SetWorldTransform reads width and length and pushes the matrix's
 * translation as the newest point. Draw applies the drawn filter and colour and the layer's blend,
 * then renders the ribbon.
 */
#include "engine/animation/AnimationControllerTrail.h"

#include <algorithm>

#include "core/system/ISystem.h"
#include "engine/animation/AnimationLayer.h"
#include "engine/animation/LayerControllers.h"
#include "platform/graphics/IGraphicsContext.h"

namespace Orrery {

AnimationControllerTrail::AnimationControllerTrail(HSQUIRRELVM v, Actor2D* controllerOwner)
    : AnimationController2D(v, controllerOwner)
{
}

AnimationControllerTrail::~AnimationControllerTrail() = default;

bool AnimationControllerTrail::SetKeyFrame(std::int32_t index)
{
    if (!AnimationController2D::SetKeyFrame(index))
        return false;
    // Without a sprite layer, layer stays null, the call answers false and Draw then shows
    // nothing.
    layer = FirstSpriteLayer(GetCurrentKeyFrame());
    if (!layer)
        return false;
    trail.SetTexture(*layer->sprite.GetTexture());
    // With no system or no effect 0, the trail keeps whatever effect it had.
    if (std::shared_ptr<GX4::D3D9Effect::Resource>* effect = system ? system->GetEffect(0) : nullptr)
        trail.SetEffect(*effect, 0);
    trail.SetColor(layer->sprite.GetColor());
    return true;
}

void AnimationControllerTrail::SetWorldTransform(const D3DXMATRIX* matrix)
{
    world_ = *matrix;
    // A width of 10 gives a half width of 5.
    trail.halfWidth = static_cast<float>(width) * 0.5f;
    // A negative length shows nothing.
    const auto wanted = static_cast<std::uint32_t>(std::max(length, 0));
    if (trail.length < wanted)
        trail.SetLength(wanted);
    else
        trail.length = wanted;  // the arrays never shrink
    // Row 3 of the row-major D3DX matrix holds the translation.
    const D3DXVECTOR3 position{matrix->m[3][0], matrix->m[3][1], matrix->m[3][2]};
    if (!trail.points.empty()) {
        const D3DXVECTOR3& newest = trail.points.front();
        // The exact comparison adds no point while the position is unchanged, so a still actor
        // does not fill the trail with duplicates.
        if (newest.x == position.x && newest.y == position.y && newest.z == position.z)
            return;
    }
    trail.points.push_front(position);
}

void AnimationControllerTrail::Draw()
{
    // A zero width or length, or no sprite layer, draws nothing.
    if (!layer || width == 0 || length == 0 || !system)
        return;
    const std::shared_ptr<GX4::IGraphicsContext>& context = *system->GetGraphicsContext();
    if (!context)
        return;
    context->SetFilter(static_cast<D3DTEXTUREFILTERTYPE>(drawn_.filter));
    diffuse_.Set(*context, drawn_.color[0], drawn_.color[1], drawn_.color[2], drawn_.color[3]);
    context->SetBlend(layer->blend);
    trail.Render();
}

}  // namespace Orrery
