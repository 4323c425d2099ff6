/*
 * Hands a mask take's source picture to the built-in effect. A binder from MakeMaskBinder or
 * OwnMaskBinder is called during a mask layer's mask pass; it locks the effect each time and
 * passes its key frame to BindMaskTake.
 */
#include "engine/animation/MaskBinder.h"

#include "engine/animation/Actor2DTakeData.h"
#include "engine/animation/AnimationSetData.h"
#include "platform/graphics/effect/D3D9Effect.h"
#include "platform/graphics/effect/D3DXEffect.h"

namespace Orrery {

void BindMaskTake(const Actor2DKeyFrameData& keyFrame, const std::shared_ptr<GX4::D3D9Effect::Resource>& effect)
{
    if (keyFrame.layers.empty() || !effect || !effect->effect)
        return;
    IAnimationLayer* first = keyFrame.layers.front();
    if (!first || first->GetType() != IAnimationLayer::kSprite)
        return;
    const SpriteSourceData* source = static_cast<SpriteLayerData*>(first)->source;
    // A take reached through an alias may have been read without source records.
    if (!source)
        return;
    ID3DXEffect* fx = effect->effect;
    const D3DXVECTOR4 ambient{1.0f, 1.0f, 1.0f, 1.0f};
    fx->SetVector(fx->GetParameterBySemantic(nullptr, "ColorAmbient0"), &ambient);
    fx->SetTexture(fx->GetParameterBySemantic(nullptr, "TextureDiffuse1"), source->texture.resource->Get());
    // Each parameter is looked up by semantic on every call. Width and Height are the source
    // texture's level-0 size, or 0 when that size could not be read.
    const D3DXVECTOR4 texcoord{source->pivotX, source->pivotY, 256.0f, 256.0f};
    fx->SetVector(fx->GetParameterBySemantic(nullptr, "Texcoord0"), &texcoord);
    fx->SetFloat(fx->GetParameterBySemantic(nullptr, "Width"), static_cast<float>(source->width));
    fx->SetFloat(fx->GetParameterBySemantic(nullptr, "Height"), static_cast<float>(source->height));
}

MaskBinder MakeMaskBinder(const Actor2DKeyFrameData* keyFrame, std::weak_ptr<GX4::D3D9Effect::Resource> effect)
{
    // keyFrame is kept as a raw pointer and dereferenced unchecked, so it must be non-null and
    // must outlive the binder.
    return [keyFrame, effect = std::move(effect)] {
        if (auto held = effect.lock())
            BindMaskTake(*keyFrame, held);
    };
}

MaskBinder OwnMaskBinder(const AnimationSetData& set, std::size_t slot,
                         std::weak_ptr<GX4::D3D9Effect::Resource> effect)
{
    if (slot >= set.maskTable.size())
        return MaskBinder();
    // These checks repeat BindMaskTake's first-layer test when the binder is built, so a
    // non-sprite take yields an empty binder. The source record is still checked on each call.
    const Actor2DTakeData* take = set.FindTake(set.maskTable[slot]);
    if (!take || take->keyFrames.empty())
        return MaskBinder();
    const Actor2DKeyFrameData& first = take->keyFrames.front();
    if (first.layers.empty() || !first.layers.front() || first.layers.front()->GetType() != IAnimationLayer::kSprite)
        return MaskBinder();
    return MakeMaskBinder(&first, std::move(effect));
}

}  // namespace Orrery
