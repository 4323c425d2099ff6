#pragma once

// The node records of the modifier kinds 9 to 13 and 15 (the collision record has its own
// file), read once from the loaded image per pass. A source field picks the constant (0) or
// the curve (1); the region and radius sources have "none" as 0. Reads are bounded by the
// record: a field past a short record reads as 0.

#include <cstdint>
#include <string>

#include "effect/runtime/data/Curve.h"
#include "effect/runtime/data/PrimitiveInit.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/math/Vector.h"

namespace pfx::res {

// Node type 9: a distance along a direction that grows under an acceleration.
struct Acceleration {
    Acceleration() = default;
    Acceleration(const fxsln::Image& image, const fxsln::Image::Record& record);

    std::uint8_t enabled = 0;
    std::int32_t accelerationSource = 0;
    float acceleration = 0.0f;
    FloatCurve accelerationCurve;
    std::int32_t directionSource = 0;
    math::Vector direction;
    VectorCurve directionCurve;
};

// Node type 10: a push along a direction, optionally only inside a box about a centre.
struct ForceField {
    ForceField() = default;
    ForceField(const fxsln::Image& image, const fxsln::Image::Record& record);

    std::uint8_t enabled = 0;
    std::int32_t centreSource = 0;
    math::Vector centre;
    VectorCurve centreCurve;
    std::int32_t strengthSource = 0;
    std::uint8_t divideBySize = 0;
    float strength = 0.0f;
    FloatCurve strengthCurve;
    std::int32_t regionSource = 0;  // 0 everywhere, 1 halfExtent, 2 its curve
    math::Vector halfExtent;
    VectorCurve halfExtentCurve;
    std::int32_t directionSource = 0;
    math::Vector direction;
    VectorCurve directionCurve;
    float strengthRange = 0.0f;
};

// Node type 11: a turn about an axis line through a centre.
struct Vortex {
    Vortex() = default;
    Vortex(const fxsln::Image& image, const fxsln::Image::Record& record);

    std::uint8_t enabled = 0;
    std::int32_t centreSource = 0;
    math::Vector centre;
    VectorCurve centreCurve;
    std::int32_t axisSource = 0;
    math::Vector axis;
    VectorCurve axisCurve;
    std::int32_t angleSource = 0;
    std::uint8_t divideBySize = 0;
    std::uint8_t tangential = 0;
    float angle = 0.0f;  // radians per step
    FloatCurve angleCurve;
    float falloff = 0.0f;
    std::int32_t radiusSource = 0;  // 0 no limit, 1 radius, 2 its curve
    float radius = 0.0f;
    FloatCurve radiusCurve;
    float angleRange = 0.0f;
};

// Node type 12: a push away from (or, negative, a pull toward) a point.
struct RadialForce {
    RadialForce() = default;
    RadialForce(const fxsln::Image& image, const fxsln::Image::Record& record);

    std::uint8_t enabled = 0;
    std::int32_t strengthSource = 0;
    float strength = 0.0f;  // the start strength and its growth per step
    FloatCurve strengthCurve;
    float falloff = 0.0f;
    std::int32_t radiusSource = 0;
    float radius = 0.0f;
    FloatCurve radiusCurve;
    std::int32_t targetSource = 0;
    math::Vector target;
    VectorCurve targetCurve;
    std::int32_t integration = 0;  // 0 into the offset, 1 into a velocity
};

// Node type 13: cancels a growing fraction of the target's own travel.
struct Damping {
    Damping() = default;
    Damping(const fxsln::Image& image, const fxsln::Image::Record& record);

    std::uint8_t enabled = 0;
    std::int32_t strengthSource = 0;
    float strength = 0.0f;
    FloatCurve strengthCurve;
};

// Node type 15: from an age on, draws the target onto a goal point plus a point of a shape.
struct Goal {
    Goal() = default;
    Goal(const fxsln::Image& image, const fxsln::Image::Record& record);

    std::uint8_t enabled = 0;
    prim::ShapeFields shape;  // mode 0 none, 1 box shell, 2 ellipsoid, 3 cylinder, 4 model surface
    float start = 0.0f;
    float end = 0.0f;
    std::int32_t targetSource = 0;
    math::Vector target;
    VectorCurve targetCurve;
};

}  // namespace pfx::res
