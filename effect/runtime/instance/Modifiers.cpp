/*
 * Birth, per-step update and application of modifier state blocks. Each InitState_ function fills
 * a block from the node's sources, evaluating curves at time 0, and some kinds add random draws.
 * Each UpdateState_ function re-evaluates the curve-driven fields at the target's age fraction t
 * and integrates rates over dt. Apply_Type9 turns an acceleration block into an offset. A source
 * picks a constant with 0 and a curve with 1, or, for regions and radii, a constant with 1 and a
 * curve with 2. An unknown source leaves its field untouched.
 */
#include "effect/runtime/instance/Modifiers.h"

#include "effect/runtime/data/Random.h"

namespace pfx::obj::modifier {
namespace {

// Each random term is one call, so how many draws a block takes depends on its source fields. For
// example, ForceField draws only when strengthSource is 0 or 1.
float DrawSymmetric(Random& random, float range) { return random.Float(0.0f, range); }

// Only xyz are added, so the target's w is kept and a (0, 0, 0, 1) point stays a point.
void AddShapeOffset(math::Vector& target, const math::Vector& shapeOffset)
{
    target.x += shapeOffset.x;
    target.y += shapeOffset.y;
    target.z += shapeOffset.z;
}

}  // namespace

void InitState_Type9(const res::Acceleration& node, Acceleration::State& state)
{
    // A direction source other than 0 and 1 is unknown, and an unknown source writes nothing;
    // only then is the selector formed, so a field read from a file cannot overflow it.
    if (node.directionSource != 0 && node.directionSource != 1)
        return;
    // The selector packs both sources: directionSource 1 with accelerationSource 1 gives 4 | 1 =
    // 5. Any value outside 0, 1, 4 and 5 returns without writing.
    const std::int32_t selector = (node.directionSource * 4) | node.accelerationSource;
    if (selector == 0 || selector == 1) {
        state.direction = node.direction;
    } else if (selector == 4 || selector == 5) {
        state.direction = node.directionCurve.Evaluate(0.0f);
    } else {
        return;
    }
    // Starting both at 0 means the first update sets rate to a x dt and value to that same rate.
    state.value = 0.0f;
    state.rate = 0.0f;
    // A constant direction is normalised only here; a curve direction is normalised again at every
    // update.
    math::Normalize3(state.direction);
}

void InitState_Type10(Random& random, const res::ForceField& node, ForceField::State& state)
{
    math::SetZeroPoint(state.offset);
    math::SetZeroPoint(state.velocity);
    // Source 0 folds the random term into strength for good. Source 1 keeps it in strengthRandom
    // and adds it to each new curve value.
    if (node.strengthSource == 0) {
        state.strength = node.strength + DrawSymmetric(random, node.strengthRange);
    } else if (node.strengthSource == 1) {
        state.strengthRandom = DrawSymmetric(random, node.strengthRange);
        state.strength = node.strengthCurve.Evaluate(0.0f) + state.strengthRandom;
    }
    if (node.directionSource == 0) {
        state.direction = node.direction;
        math::Normalize3(state.direction);
    } else if (node.directionSource == 1) {
        // Normalised at every use by the pass.
        state.direction = node.directionCurve.Evaluate(0.0f);
    }
    // Region sources are 1 and 2, so source 0 leaves halfExtent as preset.
    if (node.regionSource == 1) {
        state.halfExtent = node.halfExtent;
    } else if (node.regionSource == 2) {
        state.halfExtent = node.halfExtentCurve.Evaluate(0.0f);
    }
    if (node.centreSource == 0) {
        state.centre = node.centre;
    } else if (node.centreSource == 1) {
        state.centre = node.centreCurve.Evaluate(0.0f);
    }
}

void InitState_Type11(Random& random, const res::Vortex& node, Vortex::State& state)
{
    math::SetZeroPoint(state.offset);
    math::SetZeroPoint(state.velocity);
    if (node.angleSource == 0 || node.angleSource == 1) {
        state.angle = 0.0f;
        state.angleRandom = DrawSymmetric(random, node.angleRange);
    }
    if (node.radiusSource == 1) {
        state.radius = node.radius;
    } else if (node.radiusSource == 2) {
        state.radius = node.radiusCurve.Evaluate(0.0f);
    }
    // Reset here so that an unknown centre source leaves (0, 0, 0, 1).
    math::SetZeroPoint(state.centre);
    if (node.centreSource == 0) {
        state.centre = node.centre;
    } else if (node.centreSource == 1) {
        state.centre = node.centreCurve.Evaluate(0.0f);
    }
    if (node.axisSource == 0) {
        state.axis = node.axis;
    } else if (node.axisSource == 1) {
        state.axis = node.axisCurve.Evaluate(0.0f);
    }
    // The axis is normalised whichever source filled it.
    math::Normalize3(state.axis);
}

void InitState_Type12(const res::RadialForce& node, RadialForce::State& state)
{
    math::SetZeroPoint(state.offset);
    math::SetZeroPoint(state.velocity);
    if (node.strengthSource == 0) {
        state.strength = node.strength;
    } else if (node.strengthSource == 1) {
        state.strength = node.strengthCurve.Evaluate(0.0f);
    }
    if (node.targetSource == 0) {
        state.target = node.target;
    } else if (node.targetSource == 1) {
        state.target = node.targetCurve.Evaluate(0.0f);
    }
    // Strength accumulates on update: with source 0, strength 2 and dt 0.5, it grows by 1 each
    // step on top of its initial 2.
    if (node.radiusSource == 1) {
        state.radius = node.radius;
    } else if (node.radiusSource == 2) {
        state.radius = node.radiusCurve.Evaluate(0.0f);
    }
}

void InitState_Type13(const res::Damping& node, Damping::State& state)
{
    math::SetZeroPoint(state.travel);
    // The weight starts at the strength, with no random term.
    if (node.strengthSource == 0) {
        state.weight = node.strength;
    } else if (node.strengthSource == 1) {
        state.weight = node.strengthCurve.Evaluate(0.0f);
    }
}

void InitState_Type15(Random& random, const res::Goal& node, Goal::State& state)
{
    // Shapes that give no point (none, unknown, a missing model) give (0, 0, 0, 1).
    math::Vector direction;
    // The shape offset is drawn once at birth. Each curve target gets this same offset added
    // again, so the goal moves with the curve but keeps its birth offset.
    prim::DrawShape(node.shape, random, state.shapeOffset, direction);
    if (node.targetSource == 0) {
        state.target = node.target;
    } else if (node.targetSource == 1) {
        state.target = node.targetCurve.Evaluate(0.0f);
    } else {
        // An unknown target source returns before the offset is added, leaving the target as
        // preset while shapeOffset is still drawn.
        return;
    }
    AddShapeOffset(state.target, state.shapeOffset);
}

void UpdateState_Type9(const res::Acceleration& node, Acceleration::State& state, float dt, float t)
{
    if (node.accelerationSource == 0 || node.accelerationSource == 1) {
        const float a = node.accelerationSource == 0 ? node.acceleration : node.accelerationCurve.Evaluate(t);
        // The rate integrates acceleration and the value integrates the rate. With a 2 and dt 0.5,
        // rate goes 1 then 2, and value goes 1 then 3.
        state.rate += a * dt;
        state.value += state.rate;
    }
    if (node.directionSource == 1) {
        state.direction = node.directionCurve.Evaluate(t);
        math::Normalize3(state.direction);
    }
}

void UpdateState_Type10(const res::ForceField& node, ForceField::State& state, float t)
{
    if (node.strengthSource == 1) {
        state.strength = node.strengthCurve.Evaluate(t) + state.strengthRandom;
    }
    if (node.directionSource == 1) {
        state.direction = node.directionCurve.Evaluate(t);
    }
    if (node.regionSource == 2) {
        state.halfExtent = node.halfExtentCurve.Evaluate(t);
    }
    if (node.centreSource == 1) {
        state.centre = node.centreCurve.Evaluate(t);
    }
}

void UpdateState_Type11(const res::Vortex& node, Vortex::State& state, float t)
{
    if (node.centreSource == 1) {
        state.centre = node.centreCurve.Evaluate(t);
    }
    if (node.radiusSource == 2) {
        state.radius = node.radiusCurve.Evaluate(t);
    }
}

void UpdateState_Type12(const res::RadialForce& node, RadialForce::State& state, float dt, float t)
{
    if (node.strengthSource == 0) {
        state.strength += node.strength * dt;
    } else if (node.strengthSource == 1) {
        state.strength += node.strengthCurve.Evaluate(t) * dt;
    }
    if (node.targetSource == 1) {
        state.target = node.targetCurve.Evaluate(t);
    }
    if (node.radiusSource == 2) {
        state.radius = node.radiusCurve.Evaluate(t);
    }
}

void UpdateState_Type13(const res::Damping& node, Damping::State& state, float dt, float t)
{
    if (node.strengthSource == 0) {
        // Source 0 eases the weight toward 1: weight 0 with strength 0.5 and dt 1 becomes 0.5,
        // then 0.75. Source 1 adds the curve value times dt.
        state.weight += (1.0f - state.weight) * node.strength * dt;
    } else if (node.strengthSource == 1) {
        state.weight += node.strengthCurve.Evaluate(t) * dt;
    } else {
        return;
    }
    // Capped at 1 after either source.
    if (state.weight >= 1.0f) {
        state.weight = 1.0f;
    }
}

void UpdateState_Type15(const res::Goal& node, Goal::State& state, float t)
{
    if (node.targetSource == 1) {
        state.target = node.targetCurve.Evaluate(t);
        AddShapeOffset(state.target, state.shapeOffset);
    }
}

void Apply_Type9(const math::Matrix& M, math::Vector& modifierOffset, const Acceleration::State& state,
                 const res::Acceleration& node)
{
    if (!node.enabled) {
        return;
    }
    // The offset scales with the matrix's axis lengths. For example, value 3 along direction (1,
    // 0, 0) under an x scale of 2 adds 6 to x.
    const math::Vector s = math::Matrix::GetScale(M);
    modifierOffset.x += state.direction.x * state.value * s.x;
    modifierOffset.y += state.direction.y * state.value * s.y;
    modifierOffset.z += state.direction.z * state.value * s.z;
}

}  // namespace pfx::obj::modifier
