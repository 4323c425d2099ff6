/*
 * Binds the loaded texture, or null when none loaded, into the render context's texture slot for a
 * stage.
 */
#include "effect/manager/Texture.h"

#include "effect/runtime/render/RenderContext.h"

namespace Orrery {

void Texture::Bind(std::int32_t stage, const pfx::DrawInfo&)
{
    if (stage < 0) {
        return;
    }
    const int slot = stage < pfx::RenderContext::kTextureSlotCount ? stage : pfx::RenderContext::kTextureSlotCount - 1;
    pfx::RenderContext::Get().textureSlots[slot] = Get();
}

}  // namespace Orrery
