/*
 * Applies an emitter's blend mode, depth function, culling, depth write and alpha test through the
 * render context, reading each value at the offset its draw kind's field table gives.
 */
#include "effect/runtime/render/DrawParams.h"
#include "effect/runtime/render/EmitterFields.h"
#include "effect/runtime/render/RenderContext.h"

namespace pfx {

void SetEmitterRenderStates(RenderContext& context, const fxsln::Image& image, const fxsln::Image::Record& record,
                            std::int32_t drawKind, const DrawInfo& info)
{
    const EmitterRenderFields* fields = RenderFieldsOf(drawKind);
    // Kinds with no field table leave every state as the previous draw set it.
    if (!fields) {
        return;
    }
    context.SetBlendMode(image.Field(record, fields->blendMode), info);
    context.SetZFunc(image.Field(record, fields->depthMode), info);
    // The three toggles are stored as bytes; any nonzero byte turns the state on.
    context.SetToggle(RenderStateCache::kCulling, image.ByteField(record, fields->culling) != 0);
    context.SetToggle(RenderStateCache::kDepthWrite, image.ByteField(record, fields->depthWrite) != 0);
    context.SetToggle(RenderStateCache::kAlphaTest, image.ByteField(record, fields->alphaTest) != 0);
    context.SetAlphaTest(image.Field(record, fields->alphaMode), info, image.FloatField(record, fields->alphaReference));
}

}  // namespace pfx
