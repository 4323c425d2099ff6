/*
 * Sets up and advances SimpleParticle points stored in a pool, with life blocks held in a parallel
 * array at the same index. Initialize fills each entry of [first, last) in a fixed draw order
 * (life, point size, translation, colour) from a generator taken by value, so the caller's
 * generator is not advanced. Update is bracketed by BeginPrimitiveUpdate and EndPrimitiveUpdate on
 * every return. When no channel can change, it only ages life blocks through ListLives. Otherwise
 * it ages each point, lists the live ones at the cursor and steps size, translation and colour.
 */
#include "effect/runtime/instance/SimpleParticleManipulator.h"

#include <algorithm>

#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/Random.h"
#include "effect/runtime/instance/QuadSteps.h"

namespace pfx::prim::simpleparticle {
namespace {

using math::Vector;

using steps::Clamp01;

// Both modes must be 0 or 1; any other value turns off all colour and alpha work, at birth and in
// every step.
bool ColourModesKnown(const res::SimpleParticle& s)
{
    return (s.colourMode == 0 || s.colourMode == 1) && (s.alphaMode == 0 || s.alphaMode == 1);
}

// Mode 0 draws a fixed size. Mode 1 also draws the velocity and acceleration that MovePointSize
// integrates. Mode 2 reads the size curve at t = 0. Mode 3 reads the velocity curve at 0 and draws
// the base size. An unknown mode returns before the clamp and writes nothing.
void InitializePointSize(Primitive& p, const res::SimpleParticle& s, Random& generator, std::uint32_t target)
{
    switch (s.pointSizeMode) {
    case 0: p.pointSize = generator.Float(s.pointSize, s.pointSizeSpread); break;
    case 1:
        p.pointSize = generator.Float(s.pointSize, s.pointSizeSpread);
        p.pointSizeVelocity = generator.Float(s.pointSizeVelocity, s.pointSizeVelocitySpread);
        p.pointSizeAcceleration = generator.Float(s.pointSizeAcceleration, s.pointSizeAccelerationSpread);
        break;
    case 2: p.pointSize = s.pointSizeCurve.EvaluateRandomised(target, 0.0f, s.pointSizeSpread); break;
    case 3:
        p.pointSizeVelocity = s.pointSizeVelocityCurve.EvaluateRandomised(target, 0.0f, s.pointSizeVelocitySpread);
        p.pointSize = generator.Float(s.pointSize, s.pointSizeSpread);
        break;
    default: return;
    }
    // A negative draw becomes 0, so a size of 0.1 with spread 0.3 can give -0.2, which is stored
    // as 0.
    p.pointSize = std::max(p.pointSize, 0.0f);
}

void InitializeColour(Primitive& p, const res::SimpleParticle& s, Random& generator)
{
    if (!ColourModesKnown(s)) {
        return;
    }
    if (s.alphaMode == 0) {
        p.alpha = generator.Float(s.alpha, s.alphaSpread);
    } else {
        // Alpha mode 1 starts from the curve's value at birth (t = 0) with spread added, then
        // clamps. Mode 0 keeps the raw draw and clamps only the copy in colour.w.
        p.alpha = Clamp01(generator.Float(s.alphaCurve.Evaluate(0.0f), s.alphaSpread));
    }
    // With colour mode 1, x, y and z are left unwritten here. Update's colour step fills them from
    // the curve on the point's first listed step, even a newborn one.
    if (s.colourMode == 0) {
        const Vector drawn = steps::DrawColour(s.colour[0], generator);
        p.colour.x = Clamp01(drawn.x);
        p.colour.y = Clamp01(drawn.y);
        p.colour.z = Clamp01(drawn.z);
    }
    p.colour.w = Clamp01(p.alpha);
}

// Whether a step changes more of a point than its life block: not when its size and position
// keep their birth values (modes outside 1-3) and its alpha and colour are fixed (both modes
// 0), where the colour step would only write back the shown alpha its birth wrote.
bool StepChangesPoints(const res::SimpleParticle& s)
{
    // Size and translation move only in modes 1 to 3; modes 0 and unknown keep their birth values.
    const auto moving = [](std::int32_t mode) { return mode >= 1 && mode <= 3; };
    return moving(s.pointSizeMode) || moving(s.transform.positionMode) ||
           (ColourModesKnown(s) && (s.alphaMode == 1 || s.colourMode == 1));
}

// The point-size channel of one step; modes 0 and unknown values leave the size alone.
void MovePointSize(Primitive& p, const res::SimpleParticle& s, float dt, float t, std::uint32_t target)
{
    // Velocity is updated before the size uses it. For example, size 1, velocity 0, acceleration 2
    // and dt 0.5 give velocity 1 and then size 1.5.
    switch (s.pointSizeMode) {
    case 1:
        p.pointSizeVelocity += p.pointSizeAcceleration * dt;
        p.pointSize = std::max(p.pointSize + p.pointSizeVelocity * dt, 0.0f);
        break;
    // Mode 2 replaces the size with the curve at age t, so dt does not matter here.
    case 2: p.pointSize = std::max(s.pointSizeCurve.EvaluateRandomised(target, t, s.pointSizeSpread), 0.0f); break;
    case 3:
        // The velocity is taken from the curve at t, and the size still integrates it over dt.
        p.pointSizeVelocity = s.pointSizeVelocityCurve.EvaluateRandomised(target, t, s.pointSizeVelocitySpread);
        p.pointSize = std::max(p.pointSize + p.pointSizeVelocity * dt, 0.0f);
        break;
    default: break;
    }
}

// Called only when both modes are known. With alpha mode 0 the birth alpha stays, and only w is
// rewritten from it.
void UpdateColour(Primitive& p, const res::SimpleParticle& s, float t, std::uint32_t target)
{
    if (s.alphaMode == 1) {
        p.alpha = Clamp01(s.alphaCurve.EvaluateRandomised(target, t, s.alphaSpread));
    }
    if (s.colourMode == 1) {
        const Vector v = steps::CurveColour(s.colour[0], target, t);
        p.colour.x = Clamp01(v.x);
        p.colour.y = Clamp01(v.y);
        p.colour.z = Clamp01(v.z);
    }
    p.colour.w = Clamp01(p.alpha);
}

}  // namespace

// The trailing colour seed is unnamed and ignored. Reordering the calls below changes which
// numbers each channel draws from the generator copy.
void PrimitiveManipulator::Initialize(Primitive* pool, Life* lives, std::int32_t first, std::int32_t last,
                                      const res::SimpleParticle& s, Random generator, std::int32_t nodeIndex,
                                      const std::uint32_t*)
{
    for (std::int32_t i = first; i < last; ++i) {
        Primitive& p = pool[i];
        const std::uint32_t target = TargetIdentity(nodeIndex, i);
        InitializeLife(lives[i], s.transform, generator);
        // Clears the word, puts the previous world position at the origin and resets the modifier
        // offset for each reused slot.
        p.word = 0;
        p.previousWorldPosition = Vector{0, 0, 0, 1};
        InitializePointSize(p, s, generator, target);
        InitializeTranslation(p, s.transform, generator, target);
        InitializeColour(p, s, generator);
        p.modifierOffset = Vector{0, 0, 0, 1};
    }
}

std::int32_t PrimitiveManipulator::Update(Primitive* pool, Life* lives, std::int32_t first, std::int32_t last,
                                          std::int32_t*& cursor, const UpdateInfo& info,
                                          const res::SimpleParticle& s, Random&, std::int32_t nodeIndex)
{
    // The record address twice and the pool's [first, last) bounds are handed unchanged to both
    // Begin and End.
    const std::uintptr_t pass[4] = {reinterpret_cast<std::uintptr_t>(&s), reinterpret_cast<std::uintptr_t>(&s),
                                    reinterpret_cast<std::uintptr_t>(pool + first),
                                    reinterpret_cast<std::uintptr_t>(pool + last)};
    const_cast<UpdateInfo&>(info).BeginPrimitiveUpdate(pass);
    const float dt = info.rate;
    const bool colours = ColourModesKnown(s);
    std::int32_t listed = 0;
    // When StepChangesPoints is false, each step would leave the records as they are.
    if (!StepChangesPoints(s)) {
        // Only the life blocks: the records stay out of the cache.
        listed = ListLives(lives, first, last, cursor, info.timeStep, dt);
        const_cast<UpdateInfo&>(info).EndPrimitiveUpdate(pass);
        return listed;
    }
    for (std::int32_t i = first; i < last; ++i) {
        Life& life = lives[i];
        // Read before AgeAndTestLive, which takes the life block by reference. A point on its
        // birth step keeps its birth size and position but still gets its colour step.
        const bool wasNewborn = life.newborn != 0;
        if (!AgeAndTestLive(life, info.timeStep, dt)) {
            continue;
        }
        *cursor++ = i;
        Primitive& p = pool[i];
        const std::uint32_t target = TargetIdentity(nodeIndex, i);
        // Normalised age: a remaining of 0.25 gives t = 0.75.
        const float t = 1.0f - life.remaining;
        if (!wasNewborn) {
            MovePointSize(p, s, dt, t, target);
            MoveTranslation(p, s.transform, dt, t, target);
        }
        if (colours) {
            UpdateColour(p, s, t, target);
        }
        ++listed;
    }
    const_cast<UpdateInfo&>(info).EndPrimitiveUpdate(pass);
    return listed;
}

}  // namespace pfx::prim::simpleparticle
