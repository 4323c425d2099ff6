/*
 * Builds a closure that, on each call, locks the controller and the effect and writes the
 * controller's current sprite into the effect's parameters by semantic: texture, ambient colour, a
 * texture-coordinate vector and the sprite's size. Any missing link leaves the effect exactly as
 * it was: no controller or effect, no effect object, no key frame, no first layer, a first layer
 * that is not a sprite, or a sprite without a source.
 */
#include "engine/actor/GlobalAnimationBinder.h"

#include "engine/animation/Actor2DTakeData.h"
#include "engine/animation/AnimationController2D.h"
#include "platform/graphics/effect/D3D9Effect.h"
#include "platform/graphics/effect/D3DXEffect.h"

namespace Orrery {

MaskBinder MakeGlobalAnimationBinder(std::weak_ptr<AnimationController2D> controller,
                                     std::weak_ptr<GX4::D3D9Effect::Resource> effect)
{
    return [controller = std::move(controller), effect = std::move(effect)] {
        // Both are locked only for the length of one call, so the binder never keeps either alive.
        const std::shared_ptr<AnimationController2D> playing = controller.lock();
        const std::shared_ptr<GX4::D3D9Effect::Resource> held = effect.lock();
        if (!playing || !held || !held->effect)
            return;
        const Actor2DKeyFrameData* keyFrame = playing->GetCurrentKeyFrame();
        if (!keyFrame || keyFrame->layers.empty() || !keyFrame->layers.front() ||
            keyFrame->layers.front()->GetType() != IAnimationLayer::kSprite)
            return;
        // The static_cast is sound only because the layer's type was checked to be kSprite just
        // above.
        const SpriteSourceData* source = static_cast<SpriteLayerData*>(keyFrame->layers.front())->source;
        if (!source)
            return;
        ID3DXEffect* fx = held->effect;
        const D3DXMATRIX& world = *playing->GetWorldTransform();
        // Parameters are looked up by semantic on every call, with no parent parameter, so nothing
        // is cached between calls.
        fx->SetTexture(fx->GetParameterBySemantic(nullptr, "TextureDiffuse1"), source->texture.resource->Get());
        const D3DXVECTOR4 ambient{playing->GetRed(), playing->GetGreen(), playing->GetBlue(), playing->GetAlpha()};
        fx->SetVector(fx->GetParameterBySemantic(nullptr, "ColorAmbient0"), &ambient);
        // Row 3 of a D3DX matrix holds the translation, so x and y are the world position moved by
        // the sprite's pivot. The z and w parts are fixed at 256.
        const D3DXVECTOR4 texcoord{world.m[3][0] + source->pivotX, world.m[3][1] + source->pivotY, 256.0f, 256.0f};
        fx->SetVector(fx->GetParameterBySemantic(nullptr, "Texcoord0"), &texcoord);
        fx->SetFloat(fx->GetParameterBySemantic(nullptr, "Width"), static_cast<float>(source->width));
        fx->SetFloat(fx->GetParameterBySemantic(nullptr, "Height"), static_cast<float>(source->height));
    };
}

}  // namespace Orrery
