#pragma once

// The part of a target's initialisation that every emitter kind and the group slots share:
// the life block, and scale, rotation, emission shape and translation read from the record
// through an offset view (the group record holds the same fields 20 bytes earlier from the
// shape on). Read once per batch; draws come from the generator given, in a fixed order, one
// step per scalar draw whatever the spreads.

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

#include "effect/runtime/data/Curve.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/math/Convert.h"
#include "effect/runtime/math/Vector.h"

namespace pfx {
struct Random;
}

namespace pfx::prim {

// Centre, spread and curve of one animated vector.
struct AnimatedVector {
    math::Vector centre, spread;
    res::VectorCurve curve;
};

// An emission shape as a record stores it: the emitters' and the group's emission shape, and a
// goal modifier's spread.
struct ShapeFields {
    std::int32_t mode = 0;  // 0 point, 1 box shell, 2 ellipsoid, 3 cylinder, 4 model surface
    std::u16string modelName;
    float innerRatio = 0.0f;
    math::Vector size, rotation, modelScale;  // rotation: radians, x then y then z
    float angleA[2] = {}, angleB[2] = {};  // degrees
};

// A point of the shape (offset, w 1) and its outward direction; unknown shapes and a missing
// model give (0, 0, 0, 1) and (1, 1, 1, 1). The draws come from random in a fixed order.
void DrawShape(const ShapeFields& shape, Random& random, math::Vector& offset, math::Vector& direction);

struct TransformFields {
    // delta: 0 for the emitters sharing the Quad layout, -20 for group records.
    TransformFields(const fxsln::Image& image, const fxsln::Image::Record& record, std::int32_t delta)
        : TransformFields(image, record, delta, delta, true)
    {
    }
    // scaleDelta places the scale block on its own (the Stripe's has no uniform byte and lies
    // eight bytes earlier); without the byte the scale is never uniform.
    TransformFields(const fxsln::Image& image, const fxsln::Image::Record& record, std::int32_t delta,
                    std::int32_t scaleDelta, bool hasUniformByte);

    const fxsln::Image* image;
    std::int32_t flags = 0;
    std::int32_t life = 0, lifeSpread = 0, startDelay = 0, startDelaySpread = 0;
    ShapeFields shape;
    bool alongShapeDirection = false;
    std::int32_t positionMode = 0;
    AnimatedVector position, velocity;
    math::Vector acceleration, accelerationSpread;
    std::int32_t rotationMode = 0;
    AnimatedVector rotation, angularVelocity;
    math::Vector angularAcceleration, angularAccelerationSpread;
    std::int32_t scaleMode = 0;
    bool uniformScale = false;
    AnimatedVector scale, scaleVelocity;
    math::Vector scaleAcceleration, scaleAccelerationSpread;
};

// The life block (an emitter primitive's Life, a group slot's state): noAgeing, life drawn
// (negative is 0) in 16.16, the start-delay draw whose value is not used, newborn, remaining 1
// and inverseLife.
template <class L>
void InitializeLife(L& p, const TransformFields& f, Random& random);
// Scale, rotation, emission shape and translation; target is the curve identity of p.
template <class P>
void InitializeTransform(P& p, const TransformFields& f, Random& random, std::uint32_t target);

// The emission shape and translation alone (the last part of InitializeTransform), for
// records without scale and rotation.
template <class P>
void InitializeTranslation(P& p, const TransformFields& f, Random& random, std::uint32_t target);

// Every live primitive moves each step, so the motion steps are inline.
namespace motion {

inline void AddScaled(math::Vector& to, const math::Vector& by, float dt)
{
    to.x += by.x * dt;
    to.y += by.y * dt;
    to.z += by.z * dt;
}

// The scale curve at t, never below 0; with uniform scale x stands for all three.
inline math::Vector ScaleFromCurve(const TransformFields& f, std::uint32_t target, float t)
{
    math::Vector s = f.scale.curve.EvaluateRandomised(target, t, f.scale.spread);
    if (f.uniformScale) {
        const float x = std::max(s.x, 0.0f);
        s.x = s.y = s.z = x;
    } else {
        math::ClampNonNegative3(s);
    }
    return s;
}

}  // namespace motion

namespace motion {

// One step of one channel by its mode (1 acceleration, 2 value curve, 3 velocity curve); t is
// the age fraction 1 - remaining and target the curve identity.
template <int Mode, class P>
[[gnu::always_inline]] inline void Scale(P& p, const TransformFields& f, float dt, float t, std::uint32_t target)
{
    if constexpr (Mode == 1) {
        AddScaled(p.scaleVelocity, p.scaleAcceleration, dt);
        AddScaled(p.scale, p.scaleVelocity, dt);
        math::ClampNonNegative3(p.scale);
    } else if constexpr (Mode == 2) {
        p.scale = ScaleFromCurve(f, target, t);
    } else {
        p.scaleVelocity = f.scaleVelocity.curve.EvaluateRandomised(target, t, f.scaleVelocity.spread);
        if (f.uniformScale) {
            p.scaleVelocity.y = p.scaleVelocity.z = p.scaleVelocity.x;
        }
        AddScaled(p.scale, p.scaleVelocity, dt);
        math::ClampNonNegative3(p.scale);
    }
}

template <int Mode, class P>
[[gnu::always_inline]] inline void Rotation(P& p, const TransformFields& f, float dt, float t, std::uint32_t target)
{
    if constexpr (Mode == 1) {
        AddScaled(p.angularVelocity, p.angularAcceleration, dt);
        AddScaled(p.rotation, p.angularVelocity, dt);
    } else if constexpr (Mode == 2) {
        p.rotation = math::DegToRad3(f.rotation.curve.EvaluateRandomised(target, t, f.rotation.spread));
    } else {
        p.angularVelocity = math::DegToRad3(f.angularVelocity.curve.EvaluateRandomised(target, t, f.angularVelocity.spread));
        AddScaled(p.rotation, p.angularVelocity, dt);
    }
}

template <int Mode, class P>
[[gnu::always_inline]] inline void Translation(P& p, const TransformFields& f, float dt, float t, std::uint32_t target)
{
    if constexpr (Mode == 1) {
        AddScaled(p.velocity, p.acceleration, dt);
        AddScaled(p.position, p.velocity, dt);
    } else if constexpr (Mode == 2) {
        p.position = f.position.curve.EvaluateRandomised(target, t, f.position.spread);
        AddScaled(p.position, p.shapeOffset, dt);
    } else {
        p.velocity = f.velocity.curve.EvaluateRandomised(target, t, f.velocity.spread);
        if (f.alongShapeDirection) {
            math::Mul3InPlace(p.velocity, p.shapeDirection);
        }
        AddScaled(p.position, p.velocity, dt);
    }
}

// Calls step with std::integral_constant<int, mode> for the channel modes 1-3; other modes
// leave the channel as it is.
template <class Step>
[[gnu::always_inline]] inline void WithMode(std::int32_t mode, Step&& step)
{
    switch (mode) {
    case 1: step(std::integral_constant<int, 1>{}); break;
    case 2: step(std::integral_constant<int, 2>{}); break;
    case 3: step(std::integral_constant<int, 3>{}); break;
    default: break;
    }
}

}  // namespace motion

// The position channel alone (the last part of MoveTransform); t is the age fraction,
// 1 - remaining.
template <class P>
inline void MoveTranslation(P& p, const TransformFields& f, float dt, float t, std::uint32_t target)
{
    motion::WithMode(f.positionMode,
                     [&](auto mode) { motion::Translation<decltype(mode)::value>(p, f, dt, t, target); });
}

// One step of the scale, rotation and position channels by their modes; t is the age
// fraction, 1 - remaining.
template <class P>
inline void MoveTransform(P& p, const TransformFields& f, float dt, float t, std::uint32_t target)
{
    motion::WithMode(f.scaleMode, [&](auto mode) { motion::Scale<decltype(mode)::value>(p, f, dt, t, target); });
    motion::WithMode(f.rotationMode,
                     [&](auto mode) { motion::Rotation<decltype(mode)::value>(p, f, dt, t, target); });
    motion::WithMode(f.positionMode,
                     [&](auto mode) { motion::Translation<decltype(mode)::value>(p, f, dt, t, target); });
}

// One step of a life block's age (unless it never ages or is past its life) and the live
// test: live while 0 < age <= life. `rate` is the step's rate, `timeStep` its 16.16 length.
// Inlined into every pass over a pool: it is the whole per-primitive work of many of them.
template <class L>
[[gnu::always_inline]] inline bool AgeAndTestLive(L& p, std::int32_t timeStep, float rate)
{
    if (!p.noAgeing && p.age <= p.life) {
        p.age = math::WrapAdd(p.age, timeStep);
        if (0 < p.age && p.age <= p.life) {
            p.newborn = 0;
            p.remaining -= p.inverseLife * rate;
        }
    }
    return 0 < p.age && p.age <= p.life;
}

namespace detail {

// ListLives at one rate; UnitRate drops the multiplication by a rate of 1, which changes no
// bit (x * 1 is x for every float, and an inverse life is never subnormal).
template <bool UnitRate, class L>
[[gnu::always_inline]] inline std::int32_t* ListLivesAt(L* lives, std::int32_t first, std::int32_t last,
                                                        std::int32_t* out, std::int32_t timeStep, float rate)
{
#pragma GCC unroll 2
    for (std::int32_t i = first; i < last; ++i) {
        L& p = lives[i];
        std::int32_t age = p.age;
        const std::int32_t life = p.life;
        if (!p.noAgeing && age <= life) [[likely]] {
            age = math::WrapAdd(age, timeStep);
            p.age = age;
            if (0 < age && age <= life) [[likely]] {
                p.newborn = 0;
                p.remaining -= UnitRate ? p.inverseLife : p.inverseLife * rate;
                *out++ = i;
                continue;
            }
        }
        if (0 < age && age <= life) {
            *out++ = i;
        }
    }
    return out;
}

}  // namespace detail

// Ages the life blocks [first, last) and lists the live ones at the cursor; returns how many.
// Local copies, as the list writes could otherwise alias the step's fields and the cursor.
// AgeAndTestLive written out so that the usual case, a block that ages and stays live, runs
// straight through without a taken branch, two blocks a round; the engine's rate of 1 has a
// loop of its own.
template <class L>
[[gnu::always_inline]] inline std::int32_t ListLives(L* lives, std::int32_t first, std::int32_t last,
                                                     std::int32_t*& cursor, std::int32_t timeStep, float rate)
{
    std::int32_t* const out = rate == 1.0f ? detail::ListLivesAt<true>(lives, first, last, cursor, timeStep, rate)
                                           : detail::ListLivesAt<false>(lives, first, last, cursor, timeStep, rate);
    const auto listed = static_cast<std::int32_t>(out - cursor);
    cursor = out;
    return listed;
}

// The curve identity of one target: node index and pool index.
inline std::uint32_t TargetIdentity(std::int32_t nodeIndex, std::int32_t index)
{
    return (static_cast<std::uint32_t>(nodeIndex) << 24) + static_cast<std::uint32_t>(index);
}

// MoveTransform over n listed primitives (pool indices in list, their age fractions in t), each
// channel's mode chosen once for all of them. The channels read nothing another one writes,
// so running them channel by channel gives each primitive the same values.
template <class P>
void MoveTransforms(P* pool, const std::int32_t* list, const float* t, std::int32_t n, const TransformFields& f,
                    float dt, std::int32_t nodeIndex)
{
    motion::WithMode(f.scaleMode, [&](auto mode) {
        for (std::int32_t k = 0; k < n; ++k) {
            motion::Scale<decltype(mode)::value>(pool[list[k]], f, dt, t[k], TargetIdentity(nodeIndex, list[k]));
        }
    });
    motion::WithMode(f.rotationMode, [&](auto mode) {
        for (std::int32_t k = 0; k < n; ++k) {
            motion::Rotation<decltype(mode)::value>(pool[list[k]], f, dt, t[k], TargetIdentity(nodeIndex, list[k]));
        }
    });
    motion::WithMode(f.positionMode, [&](auto mode) {
        for (std::int32_t k = 0; k < n; ++k) {
            motion::Translation<decltype(mode)::value>(pool[list[k]], f, dt, t[k], TargetIdentity(nodeIndex, list[k]));
        }
    });
}

}  // namespace pfx::prim
