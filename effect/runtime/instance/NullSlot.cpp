/*
 * Initialises and steps a group's spawn-slot state from fields read out of the group record.
 * Initialisation resets the position history and modifier offset, runs the shared transform
 * initialiser, then draws alpha and, in colour mode 0, the colour from the given generator. A Null
 * child gets its life block first. Update takes the age fraction from remaining, moves the
 * transform, then re-evaluates the alpha and colour curves keyed by the slot's target, using a
 * ColourFields read once from the record.
 */
#include "effect/runtime/instance/NullSlot.h"

#include <algorithm>

#include "effect/runtime/data/Random.h"
#include "effect/runtime/data/RecordFields.h"

namespace pfx::prim::null {
namespace {

// Group record fields behind the transform block.
constexpr std::uint32_t kColourMode = 584;
constexpr std::uint32_t kColour = 588;
constexpr std::uint32_t kColourSpread = 604;
constexpr std::uint32_t kColourUniform = 620;
constexpr std::uint32_t kColourCurve = 624;
constexpr std::uint32_t kAlphaMode = 632;
constexpr std::uint32_t kAlpha = 636;
constexpr std::uint32_t kAlphaSpread = 640;
constexpr std::uint32_t kAlphaCurve = 644;
// The target the root slot hands to InitializeTransform.
constexpr std::uint32_t kRootTarget = 0xFF000000u;

// A NaN fails the first test and becomes 0.
float Clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

// Only modes 0 to 3 count; any other mode skips its channel in the local matrix.
bool TransformMode(std::int32_t mode) { return mode >= 0 && mode <= 3; }

// Steps 2 on of a slot's initialisation: history, placement, alpha and colour.
void InitializePlacementAndColour(Primitive& state, const TransformFields& fields, const fxsln::Image& image,
                                  const fxsln::Image::Record& record, Random& random, std::uint32_t target)
{
    state.previousWorldPosition = math::Vector{0, 0, 0, 1};
    state.modifierOffset = math::Vector{0, 0, 0, 1};
    InitializeTransform(state, fields, random, target);

    // An alpha mode other than 0 or 1 keeps the alpha the slot already had.
    float alpha = state.colour.w;
    const std::int32_t alphaMode = image.Field(record, kAlphaMode);
    const float alphaSpread = image.FloatField(record, kAlphaSpread);
    if (alphaMode == 0) {
        alpha = random.Float(image.FloatField(record, kAlpha), alphaSpread);
    } else if (alphaMode == 1) {
        const res::FloatCurve curve(image, record, kAlphaCurve);
        // The curve's value at age 0 is randomised by the spread and clamped. The mode 0 draw
        // above stays unclamped when the colour mode is not 0, because the return below skips the
        // final clamp.
        alpha = Clamp01(random.Float(curve.Evaluate(0.0f), alphaSpread));
    }
    state.colour.w = alpha;
    // Colour modes other than 0 leave the colour to Update.
    if (image.Field(record, kColourMode) != 0) {
        return;
    }
    const math::Vector centre = res::VectorField(image, record, kColour);
    const math::Vector spread = res::VectorField(image, record, kColourSpread);
    if (image.ByteField(record, kColourUniform)) {
        // One draw u serves all three channels as 2u - 1, so the colour moves along the spread.
        // For example, u = 0.25 gives r = -0.5, and a centre of 0.5 with a spread of 0.2 then
        // yields 0.4 in every channel.
        const float r = static_cast<float>(random.NextUnit() * 2.0 - 1.0);
        state.colour.x = centre.x + spread.x * r;
        state.colour.y = centre.y + spread.y * r;
        state.colour.z = centre.z + spread.z * r;
    } else {
        // Each channel takes its own draw.
        state.colour.x = random.Float(centre.x, spread.x);
        state.colour.y = random.Float(centre.y, spread.y);
        state.colour.z = random.Float(centre.z, spread.z);
    }
    state.colour = math::Vector{Clamp01(state.colour.x), Clamp01(state.colour.y), Clamp01(state.colour.z), Clamp01(alpha)};
}

template <class Rotate>
void BuildLocalMatrix(math::Matrix& M, const Primitive& state, const TransformFields& fields, Rotate&& rotate)
{
    // The order is scale, then rotation, then translation.
    if (TransformMode(fields.scaleMode)) {
        math::Matrix::Scale(M, state.scale.x, state.scale.y, state.scale.z);
    }
    if (TransformMode(fields.rotationMode)) {
        rotate(M, state.rotation.x, state.rotation.y, state.rotation.z);
    }
    if (TransformMode(fields.positionMode)) {
        math::Matrix::Translate(M, state.position.x, state.position.y, state.position.z);
    }
}

}  // namespace

// Read once so that each Update uses the stored values instead of reading the record again.
ColourFields::ColourFields(const fxsln::Image& image, const fxsln::Image::Record& record)
{
    colourMode = image.Field(record, kColourMode);
    colourSpread = res::VectorField(image, record, kColourSpread);
    colourUniform = image.ByteField(record, kColourUniform) != 0;
    colourCurve = res::VectorCurve(image, record, kColourCurve);
    alphaMode = image.Field(record, kAlphaMode);
    alphaSpread = image.FloatField(record, kAlphaSpread);
    alphaCurve = res::FloatCurve(image, record, kAlphaCurve);
}

void InitializeRootSlot(Primitive& state, const fxsln::Image& image, const fxsln::Image::Record& record,
                        Random& random)
{
    // The root slot has no life block; its transform fields are read kGroupDelta bytes earlier
    // than the Quad's.
    const TransformFields fields(image, record, kGroupDelta);
    InitializePlacementAndColour(state, fields, image, record, random, kRootTarget);
}

void Initialize(Primitive& state, const TransformFields& fields, const fxsln::Image& image,
                const fxsln::Image::Record& record, Random& random, std::uint32_t target)
{
    InitializeLife(state, fields, random);
    InitializePlacementAndColour(state, fields, image, record, random, target);
}

void Update(Primitive& state, const TransformFields& fields, const ColourFields& colours, float dt,
            std::uint32_t target)
{
    // For example, remaining 0.25 gives t = 0.75.
    const float t = 1.0f - state.remaining;
    MoveTransform(state, fields, dt, t, target);
    if (colours.alphaMode == 1) {
        state.colour.w = Clamp01(colours.alphaCurve.EvaluateRandomised(target, t, colours.alphaSpread));
    }
    // Mode 0 only clamps alpha. Mode 1 replaces the colour with the curve, using one shared
    // randomisation when the colour is uniform.
    if (colours.colourMode == 0) {
        state.colour.w = Clamp01(state.colour.w);
    } else if (colours.colourMode == 1) {
        const math::Vector c = colours.colourUniform
                                   ? colours.colourCurve.EvaluateRandomisedUniform(target, t, colours.colourSpread)
                                   : colours.colourCurve.EvaluateRandomised(target, t, colours.colourSpread);
        state.colour = math::Vector{Clamp01(c.x), Clamp01(c.y), Clamp01(c.z), Clamp01(state.colour.w)};
    }
}

void BuildLocalMatrixZXY(math::Matrix& M, const Primitive& state, const TransformFields& fields)
{
    BuildLocalMatrix(M, state, fields, [](math::Matrix& m, float x, float y, float z) {
        math::Matrix::RotateZXY(m, x, y, z);
    });
}

void BuildLocalMatrixXYZ(math::Matrix& M, const Primitive& state, const TransformFields& fields)
{
    BuildLocalMatrix(M, state, fields, [](math::Matrix& m, float x, float y, float z) {
        math::Matrix::RotateXYZ(m, x, y, z);
    });
}

}  // namespace pfx::prim::null
