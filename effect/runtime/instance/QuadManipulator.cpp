#include "effect/runtime/instance/QuadManipulator.h"

#include <algorithm>

#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/instance/Random.h"
#include "effect/runtime/math/Convert.h"

namespace pfx::prim::quad {
namespace {

using math::Vector;

float Clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

// w mod count after one step; 0 for an empty count.
std::int32_t RandomIndex(Random& generator, std::int32_t count)
{
    generator.Step();
    return count == 0 ? 0 : static_cast<std::int32_t>(generator.w % static_cast<std::uint32_t>(count));
}

float FrameTime(std::int32_t interval, std::int32_t duration)
{
    return static_cast<float>(std::int64_t{interval} * duration);
}

void SetRectangle(Primitive& p, float a, float b)
{
    p.corners[0] = Vector{-a, b, 0, 1};
    p.corners[1] = Vector{a, b, 0, 1};
    p.corners[2] = Vector{-a, -b, 0, 1};
    p.corners[3] = Vector{a, -b, 0, 1};
}

}  // namespace

void PrimitiveManipulator::Initialize(Primitive* pool, std::int32_t first, std::int32_t last, const res::Quad& q,
                                      Random generator, std::int32_t nodeIndex)
{
    for (std::int32_t i = first; i < last; ++i) {
        Primitive& p = pool[i];
        InitializeLife(p, q.transform, generator);
        p.word = 0;
        p.previousWorldPosition = Vector{0, 0, 0, 1};
        p.motionDelta = Vector{0, 0, 0, 1};
        InitializeTransform(p, q.transform, generator, TargetIdentity(nodeIndex, i));

        // Alpha first, then the colours.
        if (q.alphaMode == 0) {
            p.alpha = generator.Float(q.alpha, q.alphaSpread);
        } else if (q.alphaMode == 1) {
            p.alpha = Clamp01(generator.Float(q.alphaCurve.Evaluate(0.0f), q.alphaSpread));
        }
        const int drawn = q.singleColour ? 1 : 4;
        if (q.colourMode == 0) {
            for (int c = 0; c < drawn; ++c) {
                const res::ColourBlock& block = q.cornerColour[c];
                Vector colour;
                if (block.uniform) {
                    const float r = static_cast<float>(generator.NextUnit() * 2.0 - 1.0);
                    colour = Vector{block.centre.x + block.spread.x * r, block.centre.y + block.spread.y * r,
                                    block.centre.z + block.spread.z * r, 0.0f};
                } else {
                    colour.x = generator.Float(block.centre.x, block.spread.x);
                    colour.y = generator.Float(block.centre.y, block.spread.y);
                    colour.z = generator.Float(block.centre.z, block.spread.z);
                }
                p.cornerColour[c] = Vector{Clamp01(colour.x), Clamp01(colour.y), Clamp01(colour.z), Clamp01(p.alpha)};
            }
        } else {
            for (int c = 0; c < drawn; ++c) {
                p.cornerColour[c].w = p.alpha;
            }
        }
        if (q.singleColour) {
            p.cornerColour[1] = p.cornerColour[2] = p.cornerColour[3] = p.cornerColour[0];
        }

        for (std::int32_t l = 0; l < q.layerCount; ++l) {
            const res::TextureLayer& layer = q.textureLayer[l];
            UvState& uv = p.uvState[l];
            switch (layer.uvMode) {
            case 1:
                uv.index = layer.uvRandom ? RandomIndex(generator, layer.uvCellCount) : 0;
                uv.timer = static_cast<float>(layer.uvInterval);
                break;
            case 2:
                uv.scrollU = 0.0f;
                uv.scrollV = 0.0f;
                break;
            case 3:
                uv.index = layer.uvRandom ? RandomIndex(generator, layer.uvFrameTable.count) : 0;
                uv.timer = FrameTime(layer.uvInterval, layer.uvFrameTable.GetOrDefault(0).duration);
                break;
            default: break;
            }
        }

        if (q.cornerMode == 0) {
            SetRectangle(p, q.halfWidth, q.halfHeight);
        } else if (q.cornerMode == 2) {
            for (int c = 0; c < 4; ++c) {
                generator.UniformVector(p.corners[c], q.cornerCentre[c], q.cornerSpread[c]);
            }
        }
        p.previousWorldPosition = Vector{0, 0, 0, 1};
        p.motionDelta = Vector{0, 0, 0, 1};
        p.modifierOffset = Vector{0, 0, 0, 1};
    }
}

void PrimitiveManipulator::Move(Primitive& p, const res::Quad& q, float dt, std::uint32_t target)
{
    MoveTransform(p, q.transform, dt, target);
}

void PrimitiveManipulator::AnimateUv(Primitive& p, const res::Quad& q, float dt, Random& generator)
{
    for (std::int32_t l = 0; l < q.layerCount; ++l) {
        const res::TextureLayer& layer = q.textureLayer[l];
        UvState& uv = p.uvState[l];
        switch (layer.uvMode) {
        case 1: {
            uv.timer -= dt;
            // A step that adds no time would never end the loop: advance once.
            const float interval = static_cast<float>(layer.uvInterval);
            while (uv.timer <= 0.0f) {
                uv.timer += interval;
                uv.index = layer.uvRandom ? RandomIndex(generator, layer.uvCellCount) : uv.index + 1;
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
            const res::UvFrameTable& table = layer.uvFrameTable;
            while (uv.timer <= 0.0f) {
                if (layer.uvRandom) {
                    uv.index = RandomIndex(generator, table.count);
                } else {
                    uv.index += 1;
                    if (uv.index >= table.count) {
                        uv.index = table.loop != 0 ? 0 : table.count - 1;
                    }
                }
                const float added = FrameTime(layer.uvInterval, table.GetOrDefault(uv.index).duration);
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

void PrimitiveManipulator::Colour(Primitive& p, const res::Quad& q, std::uint32_t target)
{
    const float t = 1.0f - p.remaining;
    if (q.alphaMode == 1) {
        p.alpha = Clamp01(q.alphaCurve.EvaluateRandomised(target, t, q.alphaSpread));
    }
    if (q.colourMode == 1) {
        const int evaluated = q.singleColour ? 1 : 4;
        for (int c = 0; c < evaluated; ++c) {
            const res::ColourBlock& block = q.cornerColour[c];
            const Vector v = block.uniform ? block.curve.EvaluateRandomisedUniform(target, t, block.spread)
                                           : block.curve.EvaluateRandomised(target, t, block.spread);
            p.cornerColour[c].x = Clamp01(v.x);
            p.cornerColour[c].y = Clamp01(v.y);
            p.cornerColour[c].z = Clamp01(v.z);
        }
    }
    const float alpha = Clamp01(p.alpha);
    for (Vector& colour : p.cornerColour) {
        colour.w = alpha;
    }
    if (q.singleColour) {
        p.cornerColour[1] = p.cornerColour[2] = p.cornerColour[3] = p.cornerColour[0];
    }
    if (q.cornerMode == 1) {
        const Vector size = q.sizeCurve.Evaluate(t);
        SetRectangle(p, size.x, size.y);
    }
}

std::int32_t PrimitiveManipulator::Update(Primitive* pool, std::int32_t first, std::int32_t last, std::int32_t*& cursor,
                                          const UpdateInfo& info, const res::Quad& q, Random& generator,
                                          std::int32_t nodeIndex)
{
    const std::uintptr_t pass[4] = {reinterpret_cast<std::uintptr_t>(&q), reinterpret_cast<std::uintptr_t>(&q),
                                    reinterpret_cast<std::uintptr_t>(pool + first),
                                    reinterpret_cast<std::uintptr_t>(pool + last)};
    const_cast<UpdateInfo&>(info).BeginPrimitiveUpdate(pass);
    const float dt = info.rate;
    std::int32_t listed = 0;
    for (std::int32_t i = first; i < last; ++i) {
        Primitive& p = pool[i];
        const bool wasNewborn = p.newborn != 0;
        if (!p.noAgeing && p.age <= p.life) {
            p.age = math::WrapAdd(p.age, info.timeStep);
            if (0 < p.age && p.age <= p.life) {
                p.newborn = 0;
                p.remaining -= p.inverseLife * dt;
            }
        }
        if (!(0 < p.age && p.age <= p.life)) {
            continue;
        }
        *cursor++ = i;
        const std::uint32_t target = TargetIdentity(nodeIndex, i);
        if (!wasNewborn) {
            Move(p, q, dt, target);
            AnimateUv(p, q, dt, generator);
        }
        Colour(p, q, target);
        ++listed;
    }
    const_cast<UpdateInfo&>(info).EndPrimitiveUpdate(pass);
    return listed;
}

}  // namespace pfx::prim::quad
