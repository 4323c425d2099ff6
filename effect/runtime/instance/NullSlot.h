#pragma once

// A group's spawn-slot state: its initialisation when the slot is spawned (the root's slot 0
// without a life block), its motion each step and the local matrix built from it. Draws come
// from the group's own generator; the curves are read per slot (randomised by the slot's
// curve identity). Used by the thread that steps the instance.

#include <cstdint>

#include "effect/runtime/data/Curve.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/PrimitiveInit.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/math/Matrix.h"

namespace pfx {
struct Random;
}

namespace pfx::prim::null {

// The group record holds the Quad's transform fields 20 bytes earlier from the shape on.
inline constexpr std::int32_t kGroupDelta = -20;

// The group record's colour and alpha fields the slot motion reads.
struct ColourFields {
    ColourFields(const fxsln::Image& image, const fxsln::Image::Record& record);

    std::int32_t colourMode = 0;  // 0 constant, 1 curve, others leave colour and alpha alone
    math::Vector colourSpread;
    bool colourUniform = false;
    res::VectorCurve colourCurve;
    std::int32_t alphaMode = 0;  // 0 constant, 1 curve
    float alphaSpread = 0.0f;
    res::FloatCurve alphaCurve;
};

void InitializeRootSlot(Primitive& state, const fxsln::Image& image, const fxsln::Image::Record& record,
                        Random& random);
// A Null child's slot: the life block, then as the root's slot; target names its curves.
void Initialize(Primitive& state, const TransformFields& fields, const fxsln::Image& image,
                const fxsln::Image::Record& record, Random& random, std::uint32_t target);
// One step of motion and colour at t = 1 - remaining.
void Update(Primitive& state, const TransformFields& fields, const ColourFields& colours, float dt,
            std::uint32_t target);
// M post-multiplied by the slot's scale, rotation (Z, X, Y or X, Y, Z) and translation, each
// only for the modes 0 to 3 of its channel.
void BuildLocalMatrixZXY(math::Matrix& M, const Primitive& state, const TransformFields& fields);
void BuildLocalMatrixXYZ(math::Matrix& M, const Primitive& state, const TransformFields& fields);

}  // namespace pfx::prim::null
