/*
 * Each layer controller is taken from its class's game-thread pool by Make, bound to one layer's
 * data, drawn, and handed back by Release, after which the pointer must not be used. Sprite
 * controllers set the layer's blend and draw its sprite with the given world transform. Mask
 * sprite controllers first render the masked picture into the layer's work texture, then draw the
 * sprite that shows that texture. Effect controllers draw an effect placed elsewhere.
 */
#include "engine/animation/LayerControllers.h"

#include "effect/manager/IFXEffect.h"
#include "engine/animation/AnimationLayer.h"
#include "engine/animation/LayerPool.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/effect/D3D9Effect.h"
#include "platform/graphics/effect/D3DXEffect.h"

namespace Orrery {

SpriteLayerController* SpriteLayerController::Make(SpriteLayerData* layer)
{
    SpriteLayerController* controller = LayerPool<SpriteLayerController, GameThreadOnly>::Instance().Make();
    controller->layer = layer;
    return controller;
}

void SpriteLayerController::Release()
{
    LayerPool<SpriteLayerController, GameThreadOnly>::Instance().Destroy(this);
}

void SpriteLayerController::Draw(GX4::IGraphicsContext& context, const D3DXMATRIX* world)
{
    context.SetBlend(layer->blend);
    layer->sprite.RenderWithTransform(world);
}

MaskSpriteLayerController* MaskSpriteLayerController::Make(MaskSpriteLayerData* layer)
{
    MaskSpriteLayerController* controller = LayerPool<MaskSpriteLayerController, GameThreadOnly>::Instance().Make();
    controller->layer = layer;
    return controller;
}

void MaskSpriteLayerController::Release()
{
    LayerPool<MaskSpriteLayerController, GameThreadOnly>::Instance().Destroy(this);
}

void MaskSpriteLayerController::Draw(GX4::IGraphicsContext& context, const D3DXMATRIX* world)
{
    // The mask pass must come first: the layer's sprite was made on the work texture, so drawing
    // it earlier would show that texture's previous contents.
    RenderMask(context, *this);
    context.SetBlend(layer->blend);
    layer->sprite.RenderWithTransform(world);
}

void MaskSpriteLayerController::RenderMask(GX4::IGraphicsContext& context, const MaskSpriteLayerController& controller)
{
    MaskSpriteLayerData& mask = *controller.layer;
    // Render target 0 is kept here and restored at the end, so the caller's target survives the
    // pass.
    const GX4::IGraphicsContext::SurfaceRef kept = context.GetRenderTarget(0);
    context.SetRenderTexture(0, *mask.sprite.GetTexture());
    // Cleared to transparent black, so only what the mask sprite draws remains in the work
    // texture.
    context.Clear(0x00000000);
    // A null or empty binder (an undeclared slot) binds nothing.
    if (mask.maskBinder && *mask.maskBinder)
        (*mask.maskBinder)();
    if (GX4::IGraphicsContext::EffectRef* effect = context.GetEffect(); effect && *effect && (*effect)->effect) {
        ID3DXEffect* fx = (*effect)->effect;
        // The 256 is fixed whichever work texture the layer uses.
        const float pivotX = mask.source ? mask.source->pivotX : 0.0f;
        const float pivotY = mask.source ? mask.source->pivotY : 0.0f;
        const D3DXVECTOR4 texcoord{-pivotX, -pivotY, 256.0f, 256.0f};
        fx->SetVector(fx->GetParameterBySemantic(nullptr, "Texcoord1"), &texcoord);
    }
    mask.maskSprite.Render();
    // The cache is dropped before the target is restored, because the binder and the effect calls
    // changed state without going through the context.
    context.InvalidateStateCache();
    context.SetRenderTarget(0, kept);
}

void MaskSpriteLayerController::RenderMaskOf(GX4::IGraphicsContext& context, MaskSpriteLayerData* layer)
{
    struct Temporary {
        // Releases the controller when the call ends, also when RenderMask throws.
        ~Temporary() { controller->Release(); }
        MaskSpriteLayerController* controller;
    } temporary{Make(layer)};
    RenderMask(context, *temporary.controller);
}

FXLayerController* FXLayerController::Make(FXLayerData* layer)
{
    // The pool constructs a fresh controller, so effect starts empty and Draw skips it until
    // effect is set.
    FXLayerController* controller = LayerPool<FXLayerController, GameThreadOnly>::Instance().Make();
    controller->layer = layer;
    return controller;
}

void FXLayerController::Release()
{
    LayerPool<FXLayerController, GameThreadOnly>::Instance().Destroy(this);
}

void FXLayerController::Draw(GX4::IGraphicsContext& context, const D3DXMATRIX*)
{
    // An effect that could not be made has nothing to draw.
    if (!effect)
        return;
    effect->Draw();
    // The effect renderer changes device state behind the context.
    context.InvalidateStateCache();
}

}  // namespace Orrery
