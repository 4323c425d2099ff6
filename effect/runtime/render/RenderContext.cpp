#include "effect/runtime/render/RenderContext.h"

namespace pfx {

RenderContext& RenderContext::Get()
{
    static RenderContext context;
    return context;
}

void RenderContext::Reset() { *this = RenderContext{}; }

bool RenderContext::CreateShaderPrograms(IDirect3DDevice9*) { return true; }

void RenderContext::ReleaseShaderPrograms() {}

void GpuParticlePrograms::Release() {}

}  // namespace pfx
