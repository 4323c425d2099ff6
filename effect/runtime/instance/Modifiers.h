#pragma once

// The modifier kinds 9 to 13 and 15: their per-target state blocks, the initialisers run when
// a target is born, the state updates run once per step, and the appliers of the modifier
// pass. Every applier adds a displacement into the target's modifierOffset and leaves its own
// position alone (only the collision modifier touches a velocity). The appliers are templates
// over the target record: every primitive kind and the group slots carry `position`,
// `velocity`, `scale` and `modifierOffset`; a record with a single size gives it through its
// own FirstSize overload. Appliers that follow the target's age take its age fraction
// (1 - remaining of its life block) as `age`. Plain functions on the caller's data, run by the
// thread that steps the instance; no lock, no allocation.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "effect/runtime/data/ModifierRecords.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/runtime/math/Vector.h"

namespace pfx {
struct Random;
}

namespace pfx::obj::modifier {

// The blocks are plain floats back to back; their sizes are the sizes of the state areas.
struct Acceleration {
    struct State {
        float value;  // distance travelled along the direction
        float rate;  // growth of value per step
        math::Vector direction;
    };
};
struct ForceField {
    struct State {
        math::Vector offset, velocity, direction, halfExtent, centre;
        float strength;
        float strengthRandom;
    };
};
struct Vortex {
    struct State {
        float angle;  // radians per step
        float angleRandom;
        float radius;
        math::Vector axis, centre, offset;
        math::Vector velocity;  // the displacement of the last turn
    };
};
struct RadialForce {
    struct State {
        math::Vector offset, velocity;
        float strength;
        math::Vector target;
        float radius;
    };
};
struct Damping {
    struct State {
        float weight;  // never above 1 after an update
        math::Vector travel;
    };
};
struct Goal {
    struct State {
        math::Vector target;  // shapeOffset already added
        math::Vector shapeOffset;
    };
};
static_assert(sizeof(Acceleration::State) == 24 && sizeof(ForceField::State) == 88 && sizeof(Vortex::State) == 76 &&
              sizeof(RadialForce::State) == 56 && sizeof(Damping::State) == 20 && sizeof(Goal::State) == 32);

// Birth. The caller has set the block's vector fields to (0, 0, 0, 1); a source outside the
// listed values writes nothing for its field.
void InitState_Type9(const res::Acceleration& node, Acceleration::State& state);
void InitState_Type10(Random& random, const res::ForceField& node, ForceField::State& state);
void InitState_Type11(Random& random, const res::Vortex& node, Vortex::State& state);
void InitState_Type12(const res::RadialForce& node, RadialForce::State& state);
void InitState_Type13(const res::Damping& node, Damping::State& state);
void InitState_Type15(Random& random, const res::Goal& node, Goal::State& state);

// Once per step at the target's age fraction t (1 - remaining); dt is the step's rate.
void UpdateState_Type9(const res::Acceleration& node, Acceleration::State& state, float dt, float t);
void UpdateState_Type10(const res::ForceField& node, ForceField::State& state, float t);
void UpdateState_Type11(const res::Vortex& node, Vortex::State& state, float t);
void UpdateState_Type12(const res::RadialForce& node, RadialForce::State& state, float dt, float t);
void UpdateState_Type13(const res::Damping& node, Damping::State& state, float dt, float t);
void UpdateState_Type15(const res::Goal& node, Goal::State& state, float t);

// The size value the size-dependent modifiers divide by.
template <class Target>
float FirstSize(const Target& target)
{
    return target.scale.x;
}
// A SimpleParticle has a single size.
inline float FirstSize(const prim::simpleparticle::Primitive& target) { return target.pointSize; }

// Type 9, applied by the pass itself: the distance along the direction, scaled by M's rows.
void Apply_Type9(const math::Matrix& M, math::Vector& modifierOffset, const Acceleration::State& state,
                 const res::Acceleration& node);
// E1 and E2 are the two copies of the instance's world matrix held by the root slot.
template <class Target>
void Apply_Type10(const math::Matrix& M, math::Vector& modifierOffset, ForceField::State& state,
                  const res::ForceField& node, const Target& target, float dt, const math::Matrix& E1);
template <class Target>
void Apply_Type11(const math::Matrix& M, math::Vector& modifierOffset, Vortex::State& state, const res::Vortex& node,
                  const Target& target, float age, float dt, const math::Matrix& E1);
template <class Target>
void Apply_Type12(const math::Matrix& M, math::Vector& modifierOffset, RadialForce::State& state,
                  const res::RadialForce& node, const Target& target, const math::Matrix& E1);
template <class Target>
void Apply_Type13(const math::Matrix& M, math::Vector& modifierOffset, Damping::State& state, const res::Damping& node,
                  const Target& target, float dt);
template <class Target>
void Apply_Type15(const math::Matrix& M, math::Vector& modifierOffset, const Goal::State& state, const res::Goal& node,
                  const Target& target, float age, const math::Matrix& E2);

namespace detail {
// x, y, z of a + b (+ c); w 1.
inline math::Vector Sum3(const math::Vector& a, const math::Vector& b)
{
    return math::Vector{a.x + b.x, a.y + b.y, a.z + b.z, 1.0f};
}
inline void AddInto(math::Vector& a, const math::Vector& b) { math::Add3InPlace(a, b); }
// A quotient clamped to the finite range by the sign the numerator had.
inline float ClampedQuotient(float numerator, float denominator)
{
    const float q = numerator / denominator;
    return numerator > 0.0f ? std::min(q, FLT_MAX) : std::max(q, -FLT_MAX);
}
}  // namespace detail

template <class Target>
void Apply_Type10(const math::Matrix& M, math::Vector& modifierOffset, ForceField::State& state,
                  const res::ForceField& node, const Target& target, float dt, const math::Matrix& E1)
{
    if (!node.enabled) {
        return;
    }
    const math::Vector P = detail::Sum3(detail::Sum3(math::TransformRow(target.position, M), state.offset),
                                        modifierOffset);
    bool push = true;
    if (node.regionSource != 0) {
        const math::Vector C = math::TransformRow(state.centre, E1);
        const math::Vector& H = state.halfExtent;
        push = C.x - H.x <= P.x && P.x <= C.x + H.x && C.y - H.y <= P.y && P.y <= C.y + H.y && C.z - H.z <= P.z &&
               P.z <= C.z + H.z;
    }
    if (push) {
        math::Vector d = state.direction;
        math::Normalize3(d);
        float s = state.strength;
        if (node.divideBySize) {
            // A zero size gives no push rather than an infinite one.
            const float size = FirstSize(target);
            s = size != 0.0f ? s / size : 0.0f;
        }
        s *= dt;
        state.velocity.x += d.x * s;
        state.velocity.y += d.y * s;
        state.velocity.z += d.z * s;
    }
    detail::AddInto(state.offset, state.velocity);
    detail::AddInto(modifierOffset, state.offset);
}

template <class Target>
void Apply_Type11(const math::Matrix& M, math::Vector& modifierOffset, Vortex::State& state, const res::Vortex& node,
                  const Target& target, float age, float dt, const math::Matrix& E1)
{
    if (!node.enabled) {
        return;
    }
    const math::Vector P = detail::Sum3(detail::Sum3(math::TransformRow(target.position, M), modifierOffset),
                                        state.offset);
    const math::Vector C = math::TransformRow(state.centre, E1);
    const math::Vector d{P.x - C.x, P.y - C.y, P.z - C.z, 1.0f};
    const math::Vector& a = state.axis;
    const float along = math::Dot3(d, a);
    const float q = math::Dot3(d, d) - along * along / math::Dot3(a, a);
    const bool turns = q != 0.0f && (node.radiusSource == 0 || state.radius * state.radius > q);
    if (turns) {
        if (node.angleSource == 0 || node.angleSource == 1) {
            const float b = node.angleSource == 0 ? node.angle : node.angleCurve.Evaluate(age);
            state.angle = node.tangential ? state.angle + b + state.angleRandom : b + state.angleRandom;
        }
        if (node.axisSource == 1) {
            state.axis = node.axisCurve.Evaluate(age);
        }
        if (!math::Equal4(state.axis, math::Vector{0.0f, 0.0f, 0.0f, 1.0f})) {
            if (node.falloff != 0.0f) {
                state.angle = detail::ClampedQuotient(state.angle, std::sqrt(q) * node.falloff);
            }
            float k = 1.0f;
            if (node.divideBySize) {
                const float size = FirstSize(target);
                k = size != 0.0f ? 1.0f / size : 0.0f;
            }
            const float theta = state.angle * k * dt;
            math::Matrix R;
            math::Matrix::MakeRotationAxis(theta, state.axis, R);
            math::Vector step{d.x * R.m[0] + d.y * R.m[4] + d.z * R.m[8] + C.x - P.x,
                              d.x * R.m[1] + d.y * R.m[5] + d.z * R.m[9] + C.y - P.y,
                              d.x * R.m[2] + d.y * R.m[6] + d.z * R.m[10] + C.z - P.z, 1.0f};
            if (node.tangential) {
                math::Normalize3(step);
                step.x *= theta;
                step.y *= theta;
                step.z *= theta;
            }
            state.velocity.x = step.x;
            state.velocity.y = step.y;
            state.velocity.z = step.z;
        }
    }
    // Off the axis test or the radius, the last turn is repeated.
    detail::AddInto(state.offset, state.velocity);
    detail::AddInto(modifierOffset, state.offset);
}

template <class Target>
void Apply_Type12(const math::Matrix& M, math::Vector& modifierOffset, RadialForce::State& state,
                  const res::RadialForce& node, const Target& target, const math::Matrix& E1)
{
    if (!node.enabled) {
        return;
    }
    const math::Vector P = detail::Sum3(detail::Sum3(math::TransformRow(target.position, M), state.offset),
                                        modifierOffset);
    const math::Vector T = math::TransformRow(state.target, E1);
    math::Vector d{P.x - T.x, P.y - T.y, P.z - T.z, 1.0f};
    const float r = math::Length3(d);
    if (node.radiusSource != 0 && !(state.radius > r)) {
        detail::AddInto(modifierOffset, state.offset);
        return;
    }
    float A = state.strength;
    if (r != 0.0f && node.falloff != 0.0f) {
        A = detail::ClampedQuotient(A, node.falloff * r);
    }
    // A step never carries the target past the point.
    if (std::fabs(A) > r) {
        A = A < 0.0f ? -r : r;
    }
    math::Normalize3(d);
    const math::Vector step{d.x * A, d.y * A, d.z * A, 1.0f};
    if (node.integration == 0) {
        detail::AddInto(state.offset, step);
    } else if (node.integration == 1) {
        detail::AddInto(state.velocity, step);
        detail::AddInto(state.offset, state.velocity);
    } else {
        return;
    }
    detail::AddInto(modifierOffset, state.offset);
}

template <class Target>
void Apply_Type13(const math::Matrix& M, math::Vector& modifierOffset, Damping::State& state, const res::Damping& node,
                  const Target& target, float dt)
{
    if (!node.enabled) {
        return;
    }
    const float f = dt * state.weight;
    state.travel.x += target.velocity.x * f;
    state.travel.y += target.velocity.y * f;
    state.travel.z += target.velocity.z * f;
    math::Vector N[3] = {{M.m[0], M.m[1], M.m[2], 1.0f}, {M.m[4], M.m[5], M.m[6], 1.0f}, {M.m[8], M.m[9], M.m[10], 1.0f}};
    for (math::Vector& row : N) {
        math::Normalize3(row);
    }
    const math::Vector& t = state.travel;
    modifierOffset.x -= t.x * N[0].x + t.y * N[1].x + t.z * N[2].x;
    modifierOffset.y -= t.x * N[0].y + t.y * N[1].y + t.z * N[2].y;
    modifierOffset.z -= t.x * N[0].z + t.y * N[1].z + t.z * N[2].z;
}

template <class Target>
void Apply_Type15(const math::Matrix& M, math::Vector& modifierOffset, const Goal::State& state, const res::Goal& node,
                  const Target& target, float age, const math::Matrix& E2)
{
    if (!node.enabled || age < node.start) {
        return;
    }
    const math::Vector P = detail::Sum3(math::TransformRow(target.position, M), modifierOffset);
    const math::Vector T = math::TransformRow(state.target, E2);
    math::Vector D{T.x - P.x, T.y - P.y, T.z - P.z, 1.0f};
    // With start = end the target sits on the goal from that age on (no 0 / 0 blend).
    if (age <= node.end && node.end != node.start) {
        const float f = (age - node.start) / (node.end - node.start);
        D.x *= f;
        D.y *= f;
        D.z *= f;
    }
    detail::AddInto(modifierOffset, D);
}

}  // namespace pfx::obj::modifier
