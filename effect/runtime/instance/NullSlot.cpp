#include "effect/runtime/instance/NullSlot.h"

#include <algorithm>

#include "effect/runtime/instance/Curve.h"
#include "effect/runtime/instance/PrimitiveInit.h"
#include "effect/runtime/instance/Random.h"

namespace pfx::prim::null {
namespace {

// Group record fields behind the transform block.
constexpr std::uint32_t kColourMode = 584;
constexpr std::uint32_t kColour = 588;
constexpr std::uint32_t kAlphaMode = 632;
constexpr std::uint32_t kAlpha = 636;
constexpr std::uint32_t kAlphaSpread = 640;
constexpr std::uint32_t kAlphaCurve = 644;
// The group layout is the Quad layout 20 bytes earlier from the shape on.
constexpr std::int32_t kGroupDelta = -20;
constexpr std::uint32_t kRootTarget = 0xFF000000u;

float Clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace

void InitializeRootSlot(Primitive& state, const fxsln::Image& image, const fxsln::Image::Record& record,
                        Random& random)
{
    state.previousWorldPosition = math::Vector{0, 0, 0, 1};
    state.modifierOffset = math::Vector{0, 0, 0, 1};
    const TransformFields fields(image, record, kGroupDelta);
    InitializeTransform(state, fields, random, kRootTarget);

    float alpha = state.colour.w;
    const std::int32_t alphaMode = image.Field(record, kAlphaMode);
    const float alphaSpread = image.FloatField(record, kAlphaSpread);
    if (alphaMode == 0) {
        alpha = random.Float(image.FloatField(record, kAlpha), alphaSpread);
    } else if (alphaMode == 1) {
        const res::FloatCurve curve(image, record, kAlphaCurve);
        alpha = Clamp01(random.Float(curve.Evaluate(0.0f), alphaSpread));
    }
    state.colour.w = alpha;
    if (image.Field(record, kColourMode) != 0) {
        return;
    }
    const math::Vector centre{image.FloatField(record, kColour), image.FloatField(record, kColour + 4),
                              image.FloatField(record, kColour + 8), 0.0f};
    const math::Vector spread{image.FloatField(record, kColour + 16), image.FloatField(record, kColour + 20),
                              image.FloatField(record, kColour + 24), 0.0f};
    if (image.ByteField(record, kColour + 32)) {
        const float r = static_cast<float>(random.NextUnit() * 2.0 - 1.0);
        state.colour.x = centre.x + spread.x * r;
        state.colour.y = centre.y + spread.y * r;
        state.colour.z = centre.z + spread.z * r;
    } else {
        state.colour.x = random.Float(centre.x, spread.x);
        state.colour.y = random.Float(centre.y, spread.y);
        state.colour.z = random.Float(centre.z, spread.z);
    }
    state.colour = math::Vector{Clamp01(state.colour.x), Clamp01(state.colour.y), Clamp01(state.colour.z), Clamp01(alpha)};
}

}  // namespace pfx::prim::null
