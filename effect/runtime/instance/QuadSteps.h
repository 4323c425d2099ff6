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
//   static bool Shapes(const R&) (optional)          whether Shape does anything for the record
//   static void Touched(P&, const R&, add) (optional) what Motion and Shape touch: add(field, bytes)
// Initialisation draws from a copy of the emitter's generator, the update's texture picks from
// the emitter's own. Runs on the thread that steps the instance.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <type_traits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/EmitterAppearance.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/PrimitiveInit.h"
#include "effect/runtime/data/Random.h"
#include "effect/runtime/math/Convert.h"

namespace pfx::prim {

template <class P>
struct KindSteps;

namespace steps {

inline float Clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

// A colour's four components in one register, for the colour pass: each lane gets the
// single-precision operation the scalar code applies to that component.
using Lanes = float __attribute__((vector_size(16)));

inline Lanes LoadLanes(const math::Vector& v) { return Lanes{v.x, v.y, v.z, v.w}; }

inline void StoreLanes(math::Vector& v, Lanes l) { v = math::Vector{l[0], l[1], l[2], l[3]}; }

// Red, green and blue of rgb, alpha in the fourth lane.
inline Lanes WithAlpha(Lanes rgb, float alpha)
{
    const Lanes a{alpha, alpha, alpha, alpha};
    return __builtin_shufflevector(rgb, a, 0, 1, 2, 4);
}

// Clamp01 on every lane: a lane not below 1 gives 1, then one not at least 0 (NaN too) gives +0.
inline Lanes Clamp01(Lanes v)
{
    const Lanes zero{};
    const Lanes one{1.0f, 1.0f, 1.0f, 1.0f};
#if defined(__SSE__)
    const Lanes upper = _mm_min_ps(v, one);  // v < 1 ? v : 1 per lane, in one instruction
#else
    const Lanes upper = v < one ? v : one;
#endif
    return v >= zero ? upper : zero;
}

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

    // The lines of a record that a pass's steps touch, from the record's modes: each channel
    // that moves, each layer that animates, the colours and whatever the kind's own steps add.
    // Asked for a few records ahead of the ageing, so the steps find them in cache (asking for
    // the first lines only left the rotation, scale, a second layer or a Particle's layer to be
    // waited for).
    struct TouchedLines {
        // From any record of the pool (none: no lines).
        TouchedLines(P* record, const R& q)
        {
            if (!record) {
                return;
            }
            P& p = *record;
            const char* base = reinterpret_cast<const char*>(&p);
            const auto add = [&](const void* field, std::size_t bytes) {
                Add(static_cast<const char*>(field) - base, bytes);
            };
            const auto moves = [](std::int32_t mode) { return mode >= 1 && mode <= 3; };
            const TransformFields& f = q.transform;
            if (moves(f.positionMode)) {
                add(&p.position, sizeof(Translation));
                if (f.positionMode != 1) {
                    add(&p.shapeOffset, 2 * sizeof(math::Vector));  // the offset and the direction
                }
            }
            if (moves(f.rotationMode)) {
                add(&p.rotation, sizeof(Orientation));
            }
            if (moves(f.scaleMode)) {
                add(&p.scale, sizeof(Scaling));
            }
            if constexpr (HasLayers) {
                for (std::int32_t l = 0; l < q.layerCount; ++l) {
                    const std::int32_t mode = q.textureLayer[l].uvMode;
                    UvState& uv = p.uvState[l];
                    if (mode == 1 || mode == 3) {
                        add(&uv.index, sizeof(uv.index) + sizeof(uv.timer));
                    } else if (mode == 2) {
                        add(&uv.scrollU, sizeof(uv.scrollU) + sizeof(uv.scrollV));
                    }
                }
            }
            add(&static_cast<typename P::Look&>(p), sizeof(typename P::Look));
            if constexpr (requires { Steps::Touched(p, q, add); }) {
                Steps::Touched(p, q, add);
            }
            for (std::uint64_t left = lines; left != 0; left &= left - 1) {
                const int bit = std::countr_zero(left);
                at[count++] = static_cast<std::uint16_t>(kOnLines ? bit * 64 : bit / 2 * 64 + bit % 2 * 63);
            }
            if (count == 1) {
                at[1] = at[0];
            }
        }

        // The offsets asked for, in increasing order.
        std::span<const std::uint16_t> Offsets() const { return {at, static_cast<std::size_t>(count)}; }

        // The first two lines (most passes touch two) without a loop, the others after them.
        // Always inlined: a call left to the later passes is taken for one without effect.
        [[gnu::always_inline]] void Prefetch(const P& p) const
        {
            const char* from = reinterpret_cast<const char*>(&p);
            __builtin_prefetch(from + at[0], 1);
            __builtin_prefetch(from + at[1], 1);
            for (std::int32_t k = 2; k < count; ++k) {
                __builtin_prefetch(from + at[k], 1);
            }
        }

    private:
        // Records of whole lines start on a line (the pool does); the lines of another kind's
        // record depend on where it starts, so its ranges are asked for from both ends.
        static constexpr bool kOnLines = sizeof(P) % 64 == 0;
        static_assert(sizeof(P) <= 32 * 64, "a record of at most 32 lines");

        void Add(std::ptrdiff_t offset, std::size_t bytes)
        {
            const auto last = offset + static_cast<std::ptrdiff_t>(bytes) - 1;
            if constexpr (kOnLines) {
                for (std::ptrdiff_t line = offset / 64; line <= last / 64; ++line) {
                    lines |= std::uint64_t{1} << line;
                }
            } else {
                // Bit 2l asks for the first byte of line l of the record's layout, bit 2l+1 for
                // that line's last byte, which lies in the next line when the record starts past
                // a line's start: a range asks for each of its layout lines and the last byte of
                // its last one.
                for (std::ptrdiff_t line = offset / 64; line <= last / 64; ++line) {
                    lines |= std::uint64_t{1} << (2 * line);
                }
                lines |= std::uint64_t{1} << (2 * (last / 64) + 1);
            }
        }

        std::uint64_t lines = 0;
        std::uint16_t at[64] = {};  // offsets to ask for (at least two), count of them
        std::int32_t count = 0;
    };

    // Primitives are stepped a block at a time: the block's ageing lists its live entries, then
    // each step runs over that list with its modes chosen once, while the block's records stay
    // in cache. Every primitive gets the same steps as when stepped alone, in the same order
    // (motion, texture animation, alpha, colours, shape); the texture animation, the only step
    // drawing from the generator, draws in the same order too.
    // Sixteen records of a few hundred bytes stay in the first-level cache with the next block
    // asked for (measured: larger blocks lose it).
    static constexpr std::int32_t kBlock = 16;
    static constexpr std::int32_t kAhead = 16;  // records between the ageing and its prefetch

    // Ages [first, last), writes live indices at the cursor, returns how many it listed.
    static std::int32_t Update(P* pool, Life* lives, std::int32_t first, std::int32_t last, std::int32_t*& cursor,
                               const UpdateInfo& info, const R& q, Random& generator, std::int32_t nodeIndex)
    {
        const std::uintptr_t pass[4] = {reinterpret_cast<std::uintptr_t>(&q), reinterpret_cast<std::uintptr_t>(&q),
                                        reinterpret_cast<std::uintptr_t>(pool + first),
                                        reinterpret_cast<std::uintptr_t>(pool + last)};
        const_cast<UpdateInfo&>(info).BeginPrimitiveUpdate(pass);
        const float dt = info.rate;
        const std::int32_t timeStep = info.timeStep;
        const ColourPlan colourPlan(q);
        const TouchedLines touched(first < last ? pool + first : nullptr, q);
        std::int32_t moving[kBlock];  // listed and not newborn: these move
        float movingT[kBlock];
        float listedT[kBlock];  // age fractions 1 - remaining after the ageing
        std::int32_t listed = 0;
        for (std::int32_t from = first; from < last; from += std::min(kBlock, last - from)) {
            const std::int32_t to = from + std::min(kBlock, last - from);
            std::int32_t* const block = cursor;
            std::int32_t n = 0;
            std::int32_t m = 0;
            if (dt == 1.0f) {
                AgeBlock<true>(pool, lives, from, to, last, touched, timeStep, dt, block, listedT, n, moving, movingT, m);
            } else {
                AgeBlock<false>(pool, lives, from, to, last, touched, timeStep, dt, block, listedT, n, moving, movingT, m);
            }
            cursor += n;
            listed += n;
            Move(pool, moving, movingT, m, q, dt, nodeIndex);
            if constexpr (HasLayers) {
                AnimateUv(pool, moving, m, q, dt, generator);
            }
            Colour(pool, block, listedT, n, q, colourPlan, nodeIndex);
        }
        const_cast<UpdateInfo&>(info).EndPrimitiveUpdate(pass);
        return listed;
    }

    // Ages the life blocks [from, to) of a pass ending at last (AgeAndTestLive written out, the
    // usual case, a primitive that ages and stays live, running straight through): lists the
    // live ones and their age fractions at listed/listedT (n of them), and those that were not
    // newborn before the step at moving/movingT (m). UnitRate drops the multiplication by a rate
    // of 1, which changes no bit (x * 1 is x for every float).
    template <bool UnitRate>
    [[gnu::always_inline]] static void AgeBlock(P* pool, Life* lives, std::int32_t from, std::int32_t to,
                                                std::int32_t last, const TouchedLines& touched,
                                                std::int32_t timeStep, float rate,
                                                std::int32_t* listed, float* listedT, std::int32_t& n,
                                                std::int32_t* moving, float* movingT, std::int32_t& m)
    {
        std::int32_t listedCount = 0;
        std::int32_t movingCount = 0;
        for (std::int32_t i = from; i < to; ++i) {
            if (i + kAhead < last) {
                touched.Prefetch(pool[i + kAhead]);
            }
            Life& life = lives[i];
            const bool wasNewborn = life.newborn != 0;
            std::int32_t age = life.age;
            const std::int32_t span = life.life;
            if (!life.noAgeing && age <= span) [[likely]] {
                age = math::WrapAdd(age, timeStep);
                life.age = age;
                if (!(0 < age && age <= span)) {
                    continue;
                }
                life.newborn = 0;
                life.remaining -= UnitRate ? life.inverseLife : life.inverseLife * rate;
            } else if (!(0 < age && age <= span)) {
                continue;
            }
            const float t = 1.0f - life.remaining;
            listed[listedCount] = i;
            listedT[listedCount++] = t;
            // Written always, kept only when not newborn: no branch.
            moving[movingCount] = i;
            movingT[movingCount] = t;
            movingCount += wasNewborn ? 0 : 1;
        }
        n = listedCount;
        m = movingCount;
    }

    // The motion steps of n listed primitives.
    static void Move(P* pool, const std::int32_t* list, const float* t, std::int32_t n, const R& q, float dt,
                     std::int32_t nodeIndex)
    {
        MoveTransforms(pool, list, t, n, q.transform, dt, nodeIndex);
        for (std::int32_t k = 0; k < n; ++k) {
            Steps::Motion(pool[list[k]], q, dt);
        }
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

    // One step of one layer's texture-coordinate state by its mode (1 pattern cells, 2 scroll,
    // 3 frame table).
    template <int Mode>
    [[gnu::always_inline]] static void AnimateLayer(UvState& uv, const R& q, std::int32_t l, float dt,
                                                    Random& generator)
    {
        const res::TextureLayer& layer = q.textureLayer[l];
        if constexpr (Mode == 1) {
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
        } else if constexpr (Mode == 2) {
            uv.scrollU += layer.uvScrollU * dt;
            uv.scrollV += layer.uvScrollV * dt;
        } else {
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
        }
    }

    // Whether a layer's animation draws from the generator.
    static bool LayerDraws(const R& q, std::int32_t l)
    {
        const std::int32_t mode = q.textureLayer[l].uvMode;
        return (mode == 1 || mode == 3) && q.GetUvRandom(l);
    }

    // The texture-coordinate animation of n listed primitives, layer by layer; when two layers
    // draw, primitive by primitive so that the draws keep their order.
    static void AnimateUv(P* pool, const std::int32_t* list, std::int32_t n, const R& q, float dt, Random& generator)
    {
        if (q.layerCount > 1 && LayerDraws(q, 0) && LayerDraws(q, 1)) {
            for (std::int32_t k = 0; k < n; ++k) {
                for (std::int32_t l = 0; l < q.layerCount; ++l) {
                    motion::WithMode(q.textureLayer[l].uvMode, [&](auto mode) {
                        AnimateLayer<decltype(mode)::value>(pool[list[k]].uvState[l], q, l, dt, generator);
                    });
                }
            }
            return;
        }
        // The layer a constant, so that its state is a fixed offset into each record; the step
        // and the count locals, as the state's stores could otherwise alias captured ones.
        const auto animate = [&](auto l) {
            motion::WithMode(q.textureLayer[l].uvMode, [&, step = dt, count = n](auto mode) {
                for (std::int32_t k = 0; k < count; ++k) {
                    AnimateLayer<decltype(mode)::value>(pool[list[k]].uvState[l], q, l, step, generator);
                }
            });
        };
        if (q.layerCount > 0) {
            animate(std::integral_constant<std::int32_t, 0>{});
        }
        if (q.layerCount > 1) {
            animate(std::integral_constant<std::int32_t, 1>{});
        }
    }

    // What the colour step reads from the record, the same for every primitive of a pass: the
    // modes, and the alpha and colour curves taken apart when they are one linear segment.
    struct ColourPlan {
        explicit ColourPlan(const R& q)
            : alphaCurve(q.alphaMode == 1),
              alphaLinear(alphaCurve && q.alphaCurve.AsLinearSegment(q.alphaSpread, alphaSegment)),
              colourCurve(q.colourMode == 1),
              single((q.singleColour || q.colourCount == 1) && q.colourCount > 0),
              count(q.colourCount)
        {
            const int evaluated = q.singleColour ? 1 : q.colourCount;
            for (int c = 0; c < evaluated && colourCurve; ++c) {
                // The uniform form draws per key even without spread (its -0 keys stay -0).
                colourLinear[c] = !q.colour[c].uniform && q.colour[c].curve.AsLinearSegment(q.colour[c].spread, colourSegment[c]);
            }
            fade = !alphaCurve && single && colourLinear[0];
        }

        float Alpha(const R& q, std::uint32_t target, float t) const
        {
            return alphaLinear ? alphaSegment.At(t) : q.alphaCurve.EvaluateRandomised(target, t, q.alphaSpread);
        }
        math::Vector Colour(const R& q, int c, std::uint32_t target, float t) const
        {
            return colourLinear[c] ? colourSegment[c].At(t) : steps::CurveColour(q.colour[c], target, t);
        }

        res::LinearFloatSegment alphaSegment;
        res::LinearVectorSegment colourSegment[4];
        bool alphaCurve;
        bool alphaLinear;
        bool colourCurve;
        bool colourLinear[4] = {};
        // One colour made whole, then copied to every slot: a single colour, or the one slot of a
        // kind with one colour (what the slot by slot steps give it).
        bool single;
        int count;
        // No alpha curve and a single colour on a linear segment: FadeSingleColour is the step.
        bool fade = false;
    };

    // Whether the kind's Shape step does anything for this record (always, unless the kind says).
    static bool Shapes(const R& q)
    {
        if constexpr (requires { Steps::Shapes(q); }) {
            return Steps::Shapes(q);
        } else {
            return true;
        }
    }

    // The alpha, colour and shape steps of n listed primitives (age fractions in t).
    static void Colour(P* pool, const std::int32_t* list, const float* t, std::int32_t n, const R& q,
                       const ColourPlan& plan, std::int32_t nodeIndex)
    {
        using math::Vector;
        if (plan.fade) {
            // The common case first, before the set-up the others need.
            FadeSingleColour(pool, list, t, n, plan.colourSegment[0], plan.count);
            Shape(pool, list, t, n, q);
            return;
        }
        if (plan.alphaCurve) {
            for (std::int32_t k = 0; k < n; ++k) {
                pool[list[k]].alpha = steps::Clamp01(plan.Alpha(q, TargetIdentity(nodeIndex, list[k]), t[k]));
            }
        }
        // One colour made whole before it is copied to every slot.
        const auto single = [&](auto&& curveAt) {
            for (std::int32_t k = 0; k < n; ++k) {
                P& p = pool[list[k]];
                Vector* colours = Steps::Colours(p);
                Vector colour;
                if (plan.colourCurve) {
                    // Every component is new: the slot is written without being read first.
                    const Vector v = curveAt(TargetIdentity(nodeIndex, list[k]), t[k]);
                    colour = Vector{steps::Clamp01(v.x), steps::Clamp01(v.y), steps::Clamp01(v.z), 0.0f};
                } else {
                    colour = colours[0];
                }
                colour.w = steps::Clamp01(p.alpha);
                if (plan.count == 4) {
                    // The Quad's corners: four straight stores, no loop.
                    colours[0] = colour;
                    colours[1] = colour;
                    colours[2] = colour;
                    colours[3] = colour;
                    continue;
                }
                for (int c = 0; c < plan.count; ++c) {
                    colours[c] = colour;
                }
            }
        };
        if (!plan.single) {
            for (std::int32_t k = 0; k < n; ++k) {
                Colours(pool[list[k]], q, plan, TargetIdentity(nodeIndex, list[k]), t[k]);
            }
        } else if (plan.colourLinear[0]) {
            FadeSingleColour(pool, list, t, n, plan.colourSegment[0], plan.count);
        } else {
            single([&](std::uint32_t target, float at) { return steps::CurveColour(q.colour[0], target, at); });
        }
        Shape(pool, list, t, n, q);
    }

    // The shape step of n listed primitives.
    static void Shape(P* pool, const std::int32_t* list, const float* t, std::int32_t n, const R& q)
    {
        if (Shapes(q)) {
            for (std::int32_t k = 0; k < n; ++k) {
                Steps::Shape(pool[list[k]], q, t[k]);
            }
        }
    }

    // The common fade: one colour on a linear segment, made whole and stored to every slot.
    // The segment's fields are copied to locals first (the slot stores could alias them, and
    // the loop would read them back for every primitive), the slot count and an empty span are
    // chosen before the loop, and red, green, blue and alpha are clamped as one register. Per
    // lane the same operations in the same order as the segment's At and Clamp01: the same bits.
    static void FadeSingleColour(P* pool, const std::int32_t* list, const float* t, std::int32_t n,
                                 const res::LinearVectorSegment& segment, int count)
    {
        using steps::Lanes;
        const float start = segment.start;
        const float end = segment.end;
        const float span = end - start;
        const Lanes from = steps::LoadLanes(segment.from);
        const Lanes to = steps::LoadLanes(segment.to);
        const Lanes change = steps::LoadLanes(segment.change);
        const auto fade = [&](auto slots, auto flat) {
            const int stored = slots > 0 ? slots : count;
            for (std::int32_t k = 0; k < n; ++k) {
                P& p = pool[list[k]];
                const float at = t[k];
                Lanes v = to;
                if (at <= start) {
                    v = from;
                } else if (!(at >= end)) {
                    // Inside an empty span only at a NaN age: the segment's start.
                    const float d = flat ? 0.0f : (at - start) / span;
                    v = from + change * d;
                }
                const Lanes colour = steps::Clamp01(steps::WithAlpha(v, p.alpha));
                math::Vector* colours = Steps::Colours(p);
                for (int c = 0; c < stored; ++c) {
                    steps::StoreLanes(colours[c], colour);
                }
            }
        };
        const auto withSlots = [&](auto flat) {
            switch (count) {
            case 4: fade(std::integral_constant<int, 4>{}, flat); break;
            case 1: fade(std::integral_constant<int, 1>{}, flat); break;
            default: fade(std::integral_constant<int, 0>{}, flat); break;
            }
        };
        if (span == 0.0f) {
            withSlots(std::true_type{});
        } else {
            withSlots(std::false_type{});
        }
    }

    // The colours of one primitive with several colours (or a single colour and no slots).
    static void Colours(P& p, const R& q, const ColourPlan& plan, std::uint32_t target, float t)
    {
        using math::Vector;
        Vector* colours = Steps::Colours(p);
        if (plan.colourCurve) {
            const int evaluated = q.singleColour ? 1 : plan.count;
            for (int c = 0; c < evaluated; ++c) {
                const Vector v = plan.Colour(q, c, target, t);
                colours[c].x = steps::Clamp01(v.x);
                colours[c].y = steps::Clamp01(v.y);
                colours[c].z = steps::Clamp01(v.z);
            }
        }
        const float alpha = steps::Clamp01(p.alpha);
        for (int c = 0; c < plan.count; ++c) {
            colours[c].w = alpha;
        }
        if (q.singleColour) {
            for (int c = 1; c < plan.count; ++c) {
                colours[c] = colours[0];
            }
        }
    }
};

}  // namespace pfx::prim
