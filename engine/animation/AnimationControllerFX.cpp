/*
 * Plays one effect, made from the set's binary for the selected motion. The effect holds the world
 * matrix, so SetWorldTransform forwards straight to it. Update fires the end-motion hook while the
 * effect is finished, then advances the frame counter. PrepareDraw pushes the colour and the frame
 * into the effect. Draw renders unless the effect has finished, then marks the graphics context's
 * state cache stale.
 */
#include "engine/animation/AnimationControllerFX.h"

#include "core/system/ISystem.h"
#include "effect/manager/IFX.h"
#include "effect/manager/IFXEffect.h"
#include "engine/animation/AnimationSetFX.h"
#include "platform/graphics/IGraphicsContext.h"

namespace Orrery {

AnimationControllerFX::AnimationControllerFX(HSQUIRRELVM v, Actor2D* controllerOwner, std::shared_ptr<AnimationSetFX> set)
    : CountingController(controllerOwner), set_(std::move(set))
{
    AttachSystem(v);
}

AnimationControllerFX::~AnimationControllerFX()
{
    // The effect is released before the set it was made from.
    effect_.reset();
    set_.reset();
}

void AnimationControllerFX::Init(const std::shared_ptr<AnimationSetFX>& set)
{
    if (set)
        set_ = set;
}

bool AnimationControllerFX::SetMotion(std::int32_t newMotion, std::int32_t start)
{
    // This fails with no set, no binary for the motion, or no FX system; motion and the old effect
    // then stay as they were.
    std::shared_ptr<IFXBinary> binary = set_ ? set_->FindBinary(newMotion) : nullptr;
    std::shared_ptr<IFX>* fx = system ? system->GetFX() : nullptr;
    if (!binary || !fx || !*fx)
        return false;
    motion = newMotion;
    // Replaces any previous effect; the old one goes when its last shared owner lets go.
    effect_ = (*fx)->CreateEffect(binary);
    // start counts effect frames, without the factor 100 of SetFrame.
    frame_ = static_cast<float>(start);
    return true;
}

void AnimationControllerFX::SetWorldTransform(const D3DXMATRIX* matrix)
{
    if (effect_)
        effect_->SetWorldMatrix(matrix);
}

void AnimationControllerFX::Update()
{
    // No latch: the hook runs on every Update while the effect stays finished.
    if (effect_ && effect_->IsFinished() && endMotionHook)
        endMotionHook();
    // At speed 100 the counter gains one effect frame per Update; at 50 it gains half a frame.
    frame_ += static_cast<float>(speed_) * 0.01f;
}

void AnimationControllerFX::PrepareDraw()
{
    if (!effect_)
        return;
    effect_->SetColor(color_[0], color_[1], color_[2], color_[3]);
    effect_->SetFrame(frame_);
}

// The matrix is ignored, because the effect uses the one given through SetWorldTransform.
void AnimationControllerFX::DrawTransformed(const D3DXMATRIX*)
{
    Draw();
}

void AnimationControllerFX::Draw()
{
    // A finished effect draws nothing, yet it is kept until the next SetMotion.
    if (!effect_ || effect_->IsFinished())
        return;
    effect_->Draw();
    // The effect renderer changes device state behind the context.
    if (const std::shared_ptr<GX4::IGraphicsContext>* context = system ? system->GetGraphicsContext() : nullptr;
        context && *context)
        (*context)->InvalidateStateCache();
}

}  // namespace Orrery
