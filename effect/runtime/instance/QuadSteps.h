#pragma once

// The Quad's primitive algorithms written once for every kind that shares them (Quad,
// Particle and, with its own steps, Model): the shared placement set-up, alpha then colours,
// texture-coordinate state at birth; each step ageing, the live test, motion per channel,
// texture-coordinate animation and the colour and alpha curves. The record is the kind's
// offset view (res::EmitterHeader + res::Appearance at the kind's offsets), so no kind copies
// this code. What a kind adds comes from its KindSteps<Primitive> specialisation:
//   static math::Vector* Colours(P&)                 its colour slots (Appearance::colourCount)
//   static void Birth(P&, const R&, Random&)         after the texture layers (corners, ...)
//   static void Motion(P&, const R&, float dt)       after the motion of a non-newborn step
//   static void Shape(P&, const R&, float t)         after the colours of a step
// Initialisation draws from a copy of the emitter's generator, the update's texture picks from
// the emitter's own. Runs on the thread that steps the instance.

#include <cstdint>

#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/instance/EmitterAppearance.h"
#include "effect/runtime/instance/Primitive.h"
#include "effect/runtime/instance/PrimitiveInit.h"
#include "effect/runtime/instance/Random.h"
#include "effect/runtime/math/Convert.h"

namespace pfx::prim {

template <class P>
struct KindSteps;

namespace steps {

inline float Clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

// w mod count after one step; 0 for an empty count.
inline std::int32_t RandomIndex(Random& generator, std::int32_t count)
{
    generator.Step();
    return count == 0 ? 0 : static_cast<std::int32_t>(generator.w % static_cast<std::uint32_t>(count));
}

inline float FrameTime(std::int32_t interval, std::int32_t duration)
{
    return static_cast<float>(std::int64_t{interval} * duration);
}

// A colour block's red, green and blue at birth, not clamped (w 0): with the uniform byte one
// draw moves all three by the same factor, else three draws.
inline math::Vector DrawColour(const res::ColourBlock& block, Random& generator)
{
    math::Vector colour;
    if (block.uniform) {
        const float r = static_cast<float>(generator.NextUnit() * 2.0 - 1.0);
        colour = math::Vector{block.centre.x + block.spread.x * r, block.centre.y + block.spread.y * r,
                              block.centre.z + block.spread.z * r, 0.0f};
    } else {
        colour.x = generator.Float(block.centre.x, block.spread.x);
        colour.y = generator.Float(block.centre.y, block.spread.y);
        colour.z = generator.Float(block.centre.z, block.spread.z);
    }
    return colour;
}

// A colour block's curve at t, its keys moved per target within the block's spread.
inline math::Vector CurveColour(const res::ColourBlock& block, std::uint32_t target, float t)
{
    return block.uniform ? block.curve.EvaluateRandomisedUniform(target, t, block.spread)
                         : block.curve.EvaluateRandomised(target, t, block.spread);
}

}  // namespace steps

template <class P, class R>
struct QuadSteps {
    using Primitive = P;
    using Record = R;
    using Steps = KindSteps<P>;

    // Kinds without texture layers (the Model) keep no layer state.
    static constexpr bool HasLayers = requires(P& p) { p.uvState[0]; };

    // Pool entries [first, last) and their life blocks (lives, same index); nodeIndex names the
    // curve identities. With a colour seed the colour draws of every primitive come from a
    // generator seeded with it afresh (so all get the same colours: a Stripe's colour per
    // stripe), else from the generator copy.
    static void Initialize(P* pool, Life* lives, std::int32_t first, std::int32_t last, const R& q, Random generator,
                           std::int32_t nodeIndex, const std::uint32_t* colourSeed = nullptr)
    {
        using math::Vector;
        for (std::int32_t i = first; i < last; ++i) {
            P& p = pool[i];
            Random seeded;
            if (colourSeed) {
                seeded.Seed(*colourSeed);
            }
            Random& colourDraws = colourSeed ? seeded : generator;
            InitializeLife(lives[i], q.transform, generator);
            p.word = 0;
            p.previousWorldPosition = Vector{0, 0, 0, 1};
            InitializeTransform(p, q.transform, generator, TargetIdentity(nodeIndex, i));

            // Alpha first, then the colours.
            if (q.alphaMode == 0) {
                p.alpha = generator.Float(q.alpha, q.alphaSpread);
            } else if (q.alphaMode == 1) {
                p.alpha = steps::Clamp01(generator.Float(q.alphaCurve.Evaluate(0.0f), q.alphaSpread));
            }
            Vector* colours = Steps::Colours(p);
            const int drawn = q.singleColour ? 1 : q.colourCount;
            if (q.colourMode == 0) {
                for (int c = 0; c < drawn; ++c) {
                    const Vector colour = steps::DrawColour(q.colour[c], colourDraws);
                    colours[c] = Vector{steps::Clamp01(colour.x), steps::Clamp01(colour.y), steps::Clamp01(colour.z),
                                        steps::Clamp01(p.alpha)};
                }
            } else {
                for (int c = 0; c < drawn; ++c) {
                    colours[c].w = p.alpha;
                }
            }
            if (q.singleColour) {
                for (int c = 1; c < q.colourCount; ++c) {
                    colours[c] = colours[0];
                }
            }

            InitializeLayers(p, q, generator);
            Steps::Birth(p, q, generator);
            p.previousWorldPosition = Vector{0, 0, 0, 1};
            p.modifierOffset = Vector{0, 0, 0, 1};
        }
    }

    // Ages [first, last), writes live indices at the cursor, returns how many it listed.
    static std::int32_t Update(P* pool, Life* lives, std::int32_t first, std::int32_t last, std::int32_t*& cursor,
                               const UpdateInfo& info, const R& q, Random& generator, std::int32_t nodeIndex)
    {
        const std::uintptr_t pass[4] = {reinterpret_cast<std::uintptr_t>(&q), reinterpret_cast<std::uintptr_t>(&q),
                                        reinterpret_cast<std::uintptr_t>(pool + first),
                                        reinterpret_cast<std::uintptr_t>(pool + last)};
        const_cast<UpdateInfo&>(info).BeginPrimitiveUpdate(pass);
        const float dt = info.rate;
        std::int32_t listed = 0;
        for (std::int32_t i = first; i < last; ++i) {
            Life& life = lives[i];
            const bool wasNewborn = life.newborn != 0;
            if (!AgeAndTestLive(life, info.timeStep, dt)) {
                continue;
            }
            *cursor++ = i;
            P& p = pool[i];
            const std::uint32_t target = TargetIdentity(nodeIndex, i);
            const float t = 1.0f - life.remaining;
            if (!wasNewborn) {
                Move(p, q, dt, t, target);
                if constexpr (HasLayers) {
                    AnimateUv(p, q, dt, generator);
                }
            }
            Colour(p, q, t, target);
            ++listed;
        }
        const_cast<UpdateInfo&>(info).EndPrimitiveUpdate(pass);
        return listed;
    }

    // The motion, texture and colour steps of one live primitive.
    static void Move(P& p, const R& q, float dt, float t, std::uint32_t target)
    {
        MoveTransform(p, q.transform, dt, t, target);
        Steps::Motion(p, q, dt);
    }

    // The texture-layer states at birth (none for a kind without layers).
    static void InitializeLayers(P& p, const R& q, Random& generator)
    {
        if constexpr (HasLayers) {
            for (std::int32_t l = 0; l < q.layerCount; ++l) {
                const res::TextureLayer& layer = q.textureLayer[l];
                UvState& uv = p.uvState[l];
                switch (layer.uvMode) {
                case 1:
                    uv.index = layer.uvRandom ? steps::RandomIndex(generator, layer.uvCellCount) : 0;
                    uv.timer = static_cast<float>(layer.uvInterval);
                    break;
                case 2:
                    uv.scrollU = 0.0f;
                    uv.scrollV = 0.0f;
                    break;
                case 3:
                    uv.index = layer.uvRandom ? steps::RandomIndex(generator, layer.uvFrameTable.count) : 0;
                    uv.timer = steps::FrameTime(layer.uvInterval, layer.uvFrameTable.GetOrDefault(0).duration);
                    break;
                default: break;
                }
            }
        }
    }

    static void AnimateUv(P& p, const R& q, float dt, Random& generator)
    {
        for (std::int32_t l = 0; l < q.layerCount; ++l) {
            const res::TextureLayer& layer = q.textureLayer[l];
            UvState& uv = p.uvState[l];
            switch (layer.uvMode) {
            case 1: {
                uv.timer -= dt;
                // A step that adds no time would never end the loop: advance once.
                const float interval = static_cast<float>(q.GetUvInterval(l));
                while (uv.timer <= 0.0f) {
                    uv.timer += interval;
                    uv.index = q.GetUvRandom(l) ? steps::RandomIndex(generator, layer.uvCellCount) : uv.index + 1;
                    if (!(interval > 0.0f)) {
                        break;
                    }
                }
                break;
            }
            case 2:
                uv.scrollU += layer.uvScrollU * dt;
                uv.scrollV += layer.uvScrollV * dt;
                break;
            case 3: {
                uv.timer -= dt;
                const res::UvFrameTable& table = q.GetUvFrameTable(l);
                while (uv.timer <= 0.0f) {
                    if (q.GetUvRandom(l)) {
                        uv.index = steps::RandomIndex(generator, table.count);
                    } else {
                        uv.index += 1;
                        if (uv.index >= table.count) {
                            uv.index = table.loop != 0 ? 0 : table.count - 1;
                        }
                    }
                    const float added = steps::FrameTime(q.GetUvInterval(l), table.GetOrDefault(uv.index).duration);
                    uv.timer += added;
                    if (!(added > 0.0f)) {
                        break;
                    }
                }
                break;
            }
            default: break;
            }
        }
    }

    static void Colour(P& p, const R& q, float t, std::uint32_t target)
    {
        using math::Vector;
        if (q.alphaMode == 1) {
            p.alpha = steps::Clamp01(q.alphaCurve.EvaluateRandomised(target, t, q.alphaSpread));
        }
        Vector* colours = Steps::Colours(p);
        if (q.singleColour && q.colourCount > 0) {
            // One colour made whole before it is copied to every slot.
            Vector colour = colours[0];
            if (q.colourMode == 1) {
                const Vector v = steps::CurveColour(q.colour[0], target, t);
                colour.x = steps::Clamp01(v.x);
                colour.y = steps::Clamp01(v.y);
                colour.z = steps::Clamp01(v.z);
            }
            colour.w = steps::Clamp01(p.alpha);
            for (int c = 0; c < q.colourCount; ++c) {
                colours[c] = colour;
            }
            Steps::Shape(p, q, t);
            return;
        }
        if (q.colourMode == 1) {
            const int evaluated = q.singleColour ? 1 : q.colourCount;
            for (int c = 0; c < evaluated; ++c) {
                const Vector v = steps::CurveColour(q.colour[c], target, t);
                colours[c].x = steps::Clamp01(v.x);
                colours[c].y = steps::Clamp01(v.y);
                colours[c].z = steps::Clamp01(v.z);
            }
        }
        const float alpha = steps::Clamp01(p.alpha);
        for (int c = 0; c < q.colourCount; ++c) {
            colours[c].w = alpha;
        }
        if (q.singleColour) {
            for (int c = 1; c < q.colourCount; ++c) {
                colours[c] = colours[0];
            }
        }
        Steps::Shape(p, q, t);
    }
};

}  // namespace pfx::prim
