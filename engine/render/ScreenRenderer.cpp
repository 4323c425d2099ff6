/*
 * Points a screen renderer's sprite at a render target's texture, covering its whole width and
 * height from the origin.
 */
#include "engine/render/ScreenRenderer.h"

#include "core/script/bind/Class.h"
#include "engine/render/RenderTarget.h"

namespace Orrery::Renderer {

void ScreenRenderer::SetRenderTarget(HSQUIRRELVM v, const HSQOBJECT& target)
{
    const SQInteger top = sq_gettop(v);
    sq_pushobject(v, target);
    const RenderTarget* renderTarget = Sqrat::GetInstance<RenderTarget>(v, -1);
    // Restoring the saved top drops the pushed target whether or not it was a RenderTarget, so the
    // caller's stack is left as it was.
    sq_settop(v, top);
    if (renderTarget != nullptr)
        Create(renderTarget->Texture(), 0.0f, 0.0f, static_cast<float>(renderTarget->width),
               static_cast<float>(renderTarget->height), 0.0f, 0.0f);
}

}  // namespace Orrery::Renderer
