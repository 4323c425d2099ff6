#pragma once

// The collision modifier's node record (node type 14), read once from the loaded image. The
// shape and the restitution are read by the modifier at every step; the rest fills the
// per-primitive state when a primitive is born.

#include <cstdint>

#include "effect/runtime/data/Curve.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/math/Vector.h"

namespace pfx::res {

class Collision {
public:
    enum Shape : std::int32_t { kPlane = 0, kSphere = 1, kBox = 2 };

    Collision() = default;
    Collision(const fxsln::Image& image, const fxsln::Image::Record& record);

    std::int32_t shape = -1;  // other values: the node does nothing
    std::int32_t planeAxis = 0;  // 0 normal +z, 1 +x, others +y
    std::int32_t planeUsesSize = 0;
    std::int32_t sizeSource = 0;  // 0 constant, 1 curve at time 0
    math::Vector size;
    VectorCurve sizeCurve;
    std::int32_t positionSource = 0;
    math::Vector position;
    VectorCurve positionCurve;
    std::int32_t rotationSource = 0;
    math::Vector rotation;  // degrees
    VectorCurve rotationCurve;
    math::Vector restitution;  // per axis of the velocity response
};

}  // namespace pfx::res
