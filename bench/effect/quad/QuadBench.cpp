// Quad simulation and the mode-0 writer against hand-written loops doing the same work.
// - Steps: 100 effects x 1,000 live Quad primitives (velocity and acceleration, a two-key
//   colour curve, a two-frame table) against a loop doing the same ageing, closed-form motion,
//   colour step (the curve's two keys interpolated with the clamps, the alpha clamped; one
//   colour, where the runtime copies its single colour to the four corners) and frame timing
//   over plain arrays. Beside them the same loop over the runtime's own arrays (life blocks and
//   Quad primitive records), which tells the record layout's share of the gap from the step's.
//   And the same effects turning and growing too, beside them: what a step touching five lines of
//   a record instead of two costs.
// - Writers: 100,000 quads through each of the twelve writers (orientation mode x family; the
//   premultiplied members with blend mode 4, so their colour rule runs) against a loop writing
//   the mode-0 bytes (positions, colours, full-texture coordinates), with a memcpy beside.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/effect/common/HandLoop.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/math/Convert.h"
#include "effect/writers/QuadWriter.h"
#include "tools/fxbfile/FxbWriter.h"
#include "tools/fxruntime/RuntimeHarness.h"

namespace {

namespace Fxb = Fixture::Fxb;
namespace Q = Fxb::QuadField;
constexpr int kEffects = 100;
constexpr int kLife = 1000;
constexpr int kQuads = 100000;

// turning: the quads also turn and grow (rotation and scale by velocity), so each step
// touches five lines of a record instead of two.
Fxb::File MovingQuads(bool turning = false)
{
    Fxb::File file;
    Fxb::Node quad(Fxb::kQuad);
    quad.Life(kLife).EmissionMode(0).BurstCount(1).BurstLength(1).EndlessBursts(true).Inheritance(0, 1, 1);
    quad.Word(Q::kPositionMode, 1).Vector(Q::kVelocity, 0.1f, 0, 0).Vector(Q::kAcceleration, 0, -0.01f, 0);
    if (turning) {
        quad.Word(Q::kRotationMode, 1).Vector(Q::kAngularVelocity, 0, 0, 1.0f);
        quad.Word(Q::kScaleMode, 1).Vector(Q::kScale, 1, 1, 1).Vector(Q::kScaleVelocity, 0.001f, 0.001f, 0);
    }
    quad.Word(Q::kColourMode, 1).Byte(Q::kSingleColour, 1);
    Fxb::VectorKey from;
    from.interpolation[0] = from.interpolation[1] = from.interpolation[2] = 1;
    Fxb::VectorKey to = from;
    to.value[0] = to.value[1] = to.value[2] = 1.0f;
    to.time = 1.0f;
    quad.VectorCurve(Q::kCornerColour + 36, {from, to});
    quad.Word(Q::kTextureLayer + Q::kUvMode, 3).Word(Q::kTextureLayer + Q::kUvInterval, 4);
    quad.UvFrames(0, true, {Fxb::UvFrame{1, 0, 0, 0.5f, 1}, Fxb::UvFrame{1, 0.5f, 0, 0.5f, 1}});
    file.root.Add(std::move(quad));
    file.warmUpSteps = kLife;
    return file;
}

void StepEffects(benchmark::State& state, const Fxb::File& file)
{
    Fixture::Fx::StepOnlyRuntime runtime;
    pfx::Environment& environment = runtime.environment;
    pfx::fxsln::Image image(Fxb::Write(file).bytes);
    if (!image.Relocate()) {
        state.SkipWithError("image");
        return;
    }
    std::vector<pfx::Effect*> instances;
    for (int i = 0; i < kEffects; ++i) {
        instances.push_back(pfx::Effect::Create(environment, image.Root(), image));
    }
    const pfx::UpdateInfo info(1.0f, 65536, 1.0f);
    for (auto _ : state) {
        for (pfx::Effect* instance : instances) {
            instance->Update(info);
        }
        benchmark::ClobberMemory();
    }
    for (pfx::Effect* instance : instances) {
        pfx::Effect::Delete(instance);
    }
}

void BM_QuadSteps(benchmark::State& state) { StepEffects(state, MovingQuads()); }

// Not against a baseline: beside BM_QuadSteps it tells what rotation and scale add to a step,
// most of it reading three more lines of each record.
void BM_QuadStepsTurning(benchmark::State& state) { StepEffects(state, MovingQuads(true)); }

struct HandQuad {
    std::int32_t life, age;
    float remaining, inverseLife;
    float position[3], velocity[3], acceleration[3];
    float colour[4];
    std::int32_t frame;
    float timer;
};

void BM_QuadHandLoop(benchmark::State& state)
{
    std::vector<HandQuad> quads(static_cast<std::size_t>(kEffects) * kLife);
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const auto age = Bench::Fx::SteadyStartAge(i, kLife) * 65536;
        quads[i] = HandQuad{kLife * 65536, age, 1.0f - static_cast<float>(age) / (kLife * 65536.0f), 1.0f / kLife,
                            {0, 0, 0}, {0.1f, 0, 0}, {0, -0.01f, 0}, {0, 0, 0, 1}, 0, 4.0f};
    }
    std::vector<std::int32_t> live(quads.size());
    const float dt = 1.0f;
    const float frameTime[2] = {4.0f, 4.0f};
    const Bench::Fx::TwoKeyColourCurve colourCurve;
    std::int32_t step = 0;
    for (auto _ : state) {
        std::int32_t* cursor = live.data();
        for (int e = 0; e < kEffects; ++e) {
            HandQuad* q = quads.data() + static_cast<std::size_t>(e) * kLife;
            q[step % kLife] = HandQuad{kLife * 65536, 0, 1.0f, 1.0f / kLife, {0, 0, 0}, {0.1f, 0, 0}, {0, -0.01f, 0},
                                       {0, 0, 0, 1}, 0, 4.0f};
            for (int i = 0; i < kLife; ++i) {
                HandQuad& p = q[i];
                const bool newborn = p.age == 0;
                if (!Bench::Fx::AgeOneStep(p, dt)) {
                    continue;
                }
                *cursor++ = i;
                if (!newborn) {
                    Bench::Fx::MoveOneStep(p, dt);
                    p.timer -= dt;
                    while (p.timer <= 0.0f) {
                        p.frame = (p.frame + 1) & 1;
                        p.timer += frameTime[p.frame];
                    }
                }
                Bench::Fx::ColourOneStep(p, colourCurve);
            }
        }
        ++step;
        benchmark::DoNotOptimize(cursor);
        benchmark::ClobberMemory();
    }
}

// The hand loop's steps over the runtime's arrays instead of its compact records: per effect a
// Life array and a Quad primitive array, the lines the steps touch asked for as the runtime
// asks for them, and the colour stored to the four corners the record keeps. Not a baseline:
// beside the two above it tells how much of their gap the record layout alone accounts for.
void BM_QuadHandLoopRecordLayout(benchmark::State& state)
{
    using Primitive = pfx::prim::quad::Primitive;
    struct Pool {
        std::vector<pfx::prim::Life> lives;
        std::vector<Primitive> prims;
    };
    const auto born = [](pfx::prim::Life& life, Primitive& p, std::int32_t age) {
        life = pfx::prim::Life{};
        life.life = kLife * 65536;
        life.age = age;
        life.remaining = 1.0f - static_cast<float>(age) / (kLife * 65536.0f);
        life.inverseLife = 1.0f / kLife;
        p.position = pfx::math::Vector{0, 0, 0, 1};
        p.velocity = pfx::math::Vector{0.1f, 0, 0, 0};
        p.acceleration = pfx::math::Vector{0, -0.01f, 0, 0};
        p.alpha = 1.0f;
        p.uvState[0].index = 0;
        p.uvState[0].timer = 4.0f;
    };
    std::vector<Pool> pools(kEffects);
    for (Pool& pool : pools) {
        pool.lives.resize(kLife);
        pool.prims.resize(kLife);
        for (int i = 0; i < kLife; ++i) {
            born(pool.lives[static_cast<std::size_t>(i)], pool.prims[static_cast<std::size_t>(i)],
                 Bench::Fx::SteadyStartAge(static_cast<std::size_t>(i), kLife) * 65536);
        }
    }
    std::vector<std::int32_t> live(static_cast<std::size_t>(kEffects) * kLife);
    const float dt = 1.0f;
    const float frameTime[2] = {4.0f, 4.0f};
    const Bench::Fx::TwoKeyColourCurve colourCurve;
    std::int32_t step = 0;
    for (auto _ : state) {
        std::int32_t* cursor = live.data();
        for (Pool& pool : pools) {
            const auto slot = static_cast<std::size_t>(step % kLife);
            born(pool.lives[slot], pool.prims[slot], 0);
            for (int i = 0; i < kLife; ++i) {
                pfx::prim::Life& life = pool.lives[static_cast<std::size_t>(i)];
                Primitive& p = pool.prims[static_cast<std::size_t>(i)];
                if (i + 16 < kLife) {
                    // The lines the steps touch, as the runtime asks for them.
                    const char* ahead = reinterpret_cast<const char*>(&pool.prims[static_cast<std::size_t>(i) + 16]);
                    __builtin_prefetch(ahead, 1);
                    __builtin_prefetch(ahead + 64, 1);
                    __builtin_prefetch(ahead + 127, 1);
                }
                const bool newborn = life.age == 0;
                if (!Bench::Fx::AgeOneStep(life, dt)) {
                    continue;
                }
                *cursor++ = i;
                if (!newborn) {
                    p.velocity.x += p.acceleration.x * dt;
                    p.velocity.y += p.acceleration.y * dt;
                    p.velocity.z += p.acceleration.z * dt;
                    p.position.x += p.velocity.x * dt;
                    p.position.y += p.velocity.y * dt;
                    p.position.z += p.velocity.z * dt;
                    pfx::prim::UvState& uv = p.uvState[0];
                    uv.timer -= dt;
                    while (uv.timer <= 0.0f) {
                        uv.index = (uv.index + 1) & 1;
                        uv.timer += frameTime[uv.index];
                    }
                }
                struct {
                    float remaining;
                    float colour[4];
                } c{life.remaining, {0, 0, 0, p.alpha}};
                Bench::Fx::ColourOneStep(c, colourCurve);
                const pfx::math::Vector colour{c.colour[0], c.colour[1], c.colour[2], c.colour[3]};
                for (pfx::math::Vector& corner : p.cornerColour) {
                    corner = colour;
                }
            }
        }
        ++step;
        benchmark::DoNotOptimize(cursor);
        benchmark::ClobberMemory();
    }
}

struct WriterScene {
    WriterScene() : prims(kQuads), live(kQuads), out(static_cast<std::size_t>(kQuads) * 6 * 24)
    {
        Fxb::File file;
        Fxb::Node quad(Fxb::kQuad);
        quad.Word(Q::kTextureLayer + Q::kUvMode, 4);
        file.root.Add(std::move(quad));
        image = std::make_unique<pfx::fxsln::Image>(Fxb::Write(file).bytes);
        image->Relocate();
        record = std::make_unique<pfx::res::Quad>(*image, image->Records()[1]);
        for (int i = 0; i < kQuads; ++i) {
            pfx::prim::quad::Primitive& p = prims[static_cast<std::size_t>(i)];
            p.parentMatrix = &parent;
            p.parentScale = &parentScale;
            p.position = pfx::math::Vector{static_cast<float>(i % 100), static_cast<float>(i / 100), 0, 1};
            p.scale = pfx::math::Vector{1, 1, 1, 1};
            p.modifierOffset = pfx::math::Vector{0, 0, 0, 1};
            p.rotation = pfx::math::Vector{0.25f, 0.5f, 0.75f, 0};
            p.motionDelta = pfx::math::Vector{1, 0.5f, 0, 1};
            p.previousWorldPosition = pfx::math::Vector{-1, 0, 0, 1};
            p.corners[0] = pfx::math::Vector{-1, 1, 0, 1};
            p.corners[1] = pfx::math::Vector{1, 1, 0, 1};
            p.corners[2] = pfx::math::Vector{-1, -1, 0, 1};
            p.corners[3] = pfx::math::Vector{1, -1, 0, 1};
            for (pfx::math::Vector& c : p.cornerColour) {
                c = pfx::math::Vector{0.5f, 0.25f, 1.0f, 1.0f};
            }
            live[static_cast<std::size_t>(i)] = i;
        }
        pfx::math::Matrix::SetTranslationRow(info.cameraMatrix, 50, 50, -100);
        params.eyePoint = pfx::math::Vector{50, 50, -100, 1};
        params.parentColor = &white;
    }
    WriterScene(const WriterScene&) = delete;
    WriterScene& operator=(const WriterScene&) = delete;
    std::unique_ptr<pfx::fxsln::Image> image;
    std::unique_ptr<pfx::res::Quad> record;
    pfx::math::Matrix parent;
    pfx::math::Vector parentScale{1, 1, 1, 1};
    std::vector<pfx::prim::quad::Primitive> prims;
    std::vector<std::int32_t> live;
    std::vector<std::uint8_t> out;
    pfx::DrawInfo info;
    pfx::draw::QuadDrawParams params;
    const pfx::math::Vector white{1, 1, 1, 1};
};

void BM_Writer(benchmark::State& state)
{
    WriterScene scene;
    const auto mode = static_cast<std::int32_t>(state.range(0));
    const auto premultiplied = static_cast<std::uint8_t>(state.range(1));
    scene.record->blendMode = premultiplied ? 4 : 1;
    const pfx::draw::Quad::Writer writer = pfx::draw::Quad::WriterFor(mode, premultiplied);
    state.SetLabel(Bench::Fx::WriterLabel(mode, premultiplied != 0));
    Bench::Fx::TimeEach(state, [&] {
        writer(scene.prims.data(), scene.live.data(), 24, kQuads, scene.info, scene.params, *scene.record,
               scene.out.data());
    });
}

// The mode-0 bytes written the plain way: per quad the scale and the roll about z (sine and
// cosine in double, rounded once to float), times the camera's 3x3, applied to the corners.
void WriteHandLoop(WriterScene& scene, const pfx::math::Matrix& camera)
{
    static constexpr int kOrder[6] = {0, 2, 3, 1, 0, 3};
    static constexpr float kUv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const float* C = camera.m;
    std::uint8_t* out = scene.out.data();
    for (int i = 0; i < kQuads; ++i, out += 6 * 24) {
        const pfx::prim::quad::Primitive& p = scene.prims[static_cast<std::size_t>(scene.live[static_cast<std::size_t>(i)])];
        const pfx::math::Matrix& M = *p.parentMatrix;
        const float base[3] = {p.position.x * M.m[0] + p.position.y * M.m[4] + p.position.z * M.m[8] + M.m[12],
                               p.position.x * M.m[1] + p.position.y * M.m[5] + p.position.z * M.m[9] + M.m[13],
                               p.position.x * M.m[2] + p.position.y * M.m[6] + p.position.z * M.m[10] + M.m[14]};
        const double theta = p.rotation.z;
        const float s = static_cast<float>(std::sin(theta));
        const float c = static_cast<float>(std::cos(theta));
        const float turn[3][3] = {{c * p.scale.x, s * p.scale.x, 0}, {-s * p.scale.y, c * p.scale.y, 0}, {0, 0, p.scale.z}};
        float rows[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                rows[r][k] = turn[r][0] * C[k] + turn[r][1] * C[4 + k] + turn[r][2] * C[8 + k];
        for (int v = 0; v < 4; ++v) {
            const pfx::math::Vector& corner = p.corners[kOrder[v]];
            const pfx::math::Vector& colour = p.cornerColour[kOrder[v]];
            float position[3];
            for (int k = 0; k < 3; ++k)
                position[k] = base[k] + (corner.x * rows[0][k] + corner.y * rows[1][k] + corner.z * rows[2][k]);
            const std::uint32_t packed = static_cast<std::uint32_t>(pfx::math::TruncToInt32(colour.z * 255.0f) & 0xFF) |
                                         static_cast<std::uint32_t>(pfx::math::TruncToInt32(colour.y * 255.0f) & 0xFF) << 8 |
                                         static_cast<std::uint32_t>(pfx::math::TruncToInt32(colour.x * 255.0f) & 0xFF) << 16 |
                                         static_cast<std::uint32_t>(pfx::math::TruncToInt32(colour.w * 255.0f) & 0xFF) << 24;
            std::uint8_t* vertex = out + v * 24;
            std::memcpy(vertex, position, 12);
            std::memcpy(vertex + 12, &packed, 4);
            std::memcpy(vertex + 16, kUv[v], 8);
        }
        std::memcpy(out + 4 * 24, out, 24);
        std::memcpy(out + 5 * 24, out + 2 * 24, 24);
    }
}

void BM_WriterHandLoop(benchmark::State& state)
{
    WriterScene scene;
    const pfx::DrawInfo& info = scene.info;
    scene.record->blendMode = 1;
    const auto writer = [&] {
        pfx::draw::Quad::WriterFor(0, 0)(scene.prims.data(), scene.live.data(), 24, kQuads, info, scene.params,
                                          *scene.record, scene.out.data());
    };
    const auto hand = [&] { WriteHandLoop(scene, info.cameraMatrix); };
    if (Bench::Fx::HandLoopWritesTheWritersBytes(state, scene.out.data(), scene.out.size(), writer, hand)) {
        Bench::Fx::TimeEach(state, hand);
    }
}

void BM_WriterMemcpy(benchmark::State& state)
{
    WriterScene scene;
    std::vector<std::uint8_t> source(scene.out.size(), 1);
    for (auto _ : state) {
        std::memcpy(scene.out.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_QuadHandLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadStepsTurning)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadHandLoopRecordLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterHandLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Writer)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
