// 100 instances of 4 emitters with 1,000 live primitives each, stepped 600 times, against a
// hand-written loop doing the same ageing, listing and counting over plain arrays. The emitters
// are SimpleParticle emitters without motion, size or colour curves (a Quad emitter also moves
// and colours every primitive). BM_HandLoop also writes the shown alpha of each live point (its
// alpha clamped to [0, 1]) every step, which the runtime writes at birth and, with alpha and
// colour fixed as here, need not write again; BM_HandLoopAgeingOnly leaves it out, so it does
// exactly the runtime's per-point work. The emitters follow their parent slot (no per-step
// parent matrices), so the difference is the cost of the instance's structure: primitive
// records and life blocks, generators, rings, counters and the one new primitive each emitter
// initialises per step.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/effect/common/HandLoop.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/Effect.h"
#include "tools/fxbfile/FxbWriter.h"
#include "tools/fxruntime/RuntimeHarness.h"

namespace {

namespace Fxb = Fixture::Fxb;
constexpr int kInstances = 100;
constexpr int kEmitters = 4;
constexpr int kLife = 1000;
constexpr int kSteps = 600;

void BM_InstanceSteps(benchmark::State& state)
{
    Fixture::Fx::StepOnlyRuntime runtime;
    pfx::Environment& environment = runtime.environment;
    Fxb::File file;
    for (int e = 0; e < kEmitters; ++e) {
        Fxb::Node emitter(Fxb::kSimpleParticle);
        emitter.Life(kLife).EmissionMode(0).BurstCount(1).BurstLength(1).EndlessBursts(true).Inheritance(0, 1, 1);
        emitter.DrawOrder(static_cast<float>(e));
        file.root.Add(std::move(emitter));
    }
    // Warmed up to the steady state of one birth and one death per step.
    file.warmUpSteps = kLife;
    pfx::fxsln::Image image(Fxb::Write(file).bytes);
    if (!image.Relocate()) {
        state.SkipWithError("image");
        return;
    }
    std::vector<pfx::Effect*> instances;
    for (int i = 0; i < kInstances; ++i) {
        instances.push_back(pfx::Effect::Create(environment, image.Root(), image));
    }
    const pfx::UpdateInfo info(1.0f, 65536, 1.0f);
    for (auto _ : state) {
        for (int step = 0; step < kSteps; ++step) {
            for (pfx::Effect* instance : instances) {
                instance->Update(info);
            }
        }
        benchmark::ClobberMemory();
    }
    for (pfx::Effect* instance : instances) {
        pfx::Effect::Delete(instance);
    }
}

struct Plain {
    std::int32_t life;
    std::int32_t age;
    float remaining;
    float inverseLife;
    std::uint8_t noAgeing;
    std::uint8_t newborn;
    float alpha;
    float shownAlpha;
};

template <bool ShownAlpha>
void HandLoop(benchmark::State& state)
{
    const std::size_t perEmitter = kLife;
    std::vector<Plain> primitives(static_cast<std::size_t>(kInstances * kEmitters) * perEmitter);
    std::vector<std::int32_t> live(primitives.size());
    std::vector<std::int32_t> counters(static_cast<std::size_t>(kInstances * kEmitters) * 2);
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        const auto age = Bench::Fx::SteadyStartAge(i, perEmitter) * 65536;
        primitives[i] = Plain{kLife * 65536, age, 1.0f - static_cast<float>(age) / (kLife * 65536.0f), 1.0f / kLife,
                              0, 0, 0.0f, 0.0f};
    }
    const float rate = 1.0f;
    const std::int32_t timeStep = 65536;
    // Births run on across the benchmark's iterations (the step count restarts each time).
    std::size_t births = 0;
    for (auto _ : state) {
        for (int step = 0; step < kSteps; ++step) {
            std::int32_t* cursor = live.data();
            const std::size_t bornAt = births++ % perEmitter;
            for (std::size_t emitter = 0; emitter < static_cast<std::size_t>(kInstances * kEmitters); ++emitter) {
                Plain* p = primitives.data() + emitter * perEmitter;
                // The one primitive born this step replaces the oldest.
                Plain& born = p[bornAt];
                born = Plain{kLife * 65536, 0, 1.0f, 1.0f / kLife, 0, 1, 0.0f, 0.0f};
                std::int32_t alive = 0;
                for (std::size_t i = 0; i < perEmitter; ++i) {
                    Plain& q = p[i];
                    if (!q.noAgeing && q.age <= q.life) {
                        q.age = static_cast<std::int32_t>(static_cast<std::uint32_t>(q.age) + timeStep);
                        if (0 < q.age && q.age <= q.life) {
                            q.newborn = 0;
                            q.remaining -= q.inverseLife * rate;
                        }
                    }
                    if (0 < q.age && q.age <= q.life) {
                        *cursor++ = static_cast<std::int32_t>(i);
                        ++alive;
                        if constexpr (ShownAlpha) {
                            q.shownAlpha = q.alpha >= 0.0f ? (q.alpha <= 1.0f ? q.alpha : 1.0f) : 0.0f;
                        }
                    }
                }
                counters[emitter * 2] = alive;
                counters[emitter * 2 + 1] = alive > 0 ? 1 : 0;
            }
            benchmark::DoNotOptimize(cursor);
        }
        benchmark::ClobberMemory();
    }
}

void BM_HandLoop(benchmark::State& state) { HandLoop<true>(state); }
void BM_HandLoopAgeingOnly(benchmark::State& state) { HandLoop<false>(state); }

}  // namespace

BENCHMARK(BM_HandLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_HandLoopAgeingOnly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_InstanceSteps)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
