/*
 * Wraps the 2D draw in stencil state. Write mode takes the next value from a counter shared by
 * every stencil controller, then draws it into the stencil inside a saved state block. Test mode
 * draws only where the stencil differs from its target's stencilValue. For this to work, the
 * target's write-mode draw must come before the test-mode draw in the same frame.
 */
#include "engine/animation/AnimationControllerStencil.h"

#include "core/system/ISystem.h"
#include "engine/animation/ScopedStateBlock.h"
#include "platform/graphics/IGraphicsContext.h"

namespace Orrery {

namespace {

enum StencilOperation { kEnable = 0, kWrite = 2, kTest = 3 };

}  // namespace

// Starts at 1 and wraps from 255 back to 1, so 0 is never handed out.
std::uint8_t AnimationControllerStencil::counter_ = 1;

AnimationControllerStencil::AnimationControllerStencil(HSQUIRRELVM v, Actor2D* controllerOwner)
    : AnimationController2D(v, controllerOwner)
{
}

AnimationControllerStencil::~AnimationControllerStencil()
{
    target.reset();
}

std::uint8_t AnimationControllerStencil::NextStencilValue()
{
    return counter_;
}

void AnimationControllerStencil::Draw()
{
    const std::shared_ptr<GX4::IGraphicsContext> context = system ? *system->GetGraphicsContext() : nullptr;
    if (write) {
        stencilValue = counter_;
        // The value moves on even without a device, so every write of a frame differs.
        counter_ = counter_ == 255 ? 1 : static_cast<std::uint8_t>(counter_ + 1);
        if (!context) {
            AnimationController2D::Draw();
            return;
        }
        // The saved device state is restored when this block leaves scope, after the cache is
        // invalidated.
        ScopedStateBlock state(*context->GetDeviceContext());
        context->SetStencil(kEnable, 1);
        context->SetStencil(kWrite, static_cast<BYTE>(stencilValue));
        // Fully transparent texels neither draw nor write.
        context->SetAlphaTest(true);
        AnimationController2D::Draw();
        context->InvalidateStateCache();
        return;
    }
    const std::shared_ptr<AnimationControllerBase> shown = target.lock();
    // If the target is dead or there is no device, the controller draws plainly, without any
    // stencil test.
    if (!shown || !context) {
        AnimationController2D::Draw();
        return;
    }
    context->SetStencil(kEnable, 1);
    context->SetStencil(kTest, static_cast<BYTE>(shown->stencilValue));
    AnimationController2D::Draw();
    // Test mode has no state block, so stenciling is switched off by hand after drawing.
    context->SetStencil(kEnable, 0);
}

}  // namespace Orrery
