// Runs the game loop for 10 s with an empty global update function and measures its pacing:
// ticks and frames per second, and how far each wait overshoots its deadline.

#include "app/game/AppState.h"
#include "app/game/GameThread.h"
#include "app/game/PacingRecorder.h"
#include "app/script/bind/Table.h"
#include "app/startup/null/NullGraphics.h"
#include "app/system/System.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr std::chrono::seconds kRunTime{10};

class CountingContext final : public Vireo::NullGraphicsContext {
public:
    using NullGraphicsContext::NullGraphicsContext;
    bool Present(std::uint32_t flags) override
    {
        ++presents;
        return NullGraphicsContext::Present(flags);
    }
    std::atomic<std::int64_t> presents{0};
};

class CountingGraphics final : public Vireo::NullGraphics {
public:
    CountingGraphics()
    {
        Create(nullptr, 1280, 720, false);
        context = std::make_shared<CountingContext>(vsync_);
        context_ = context;
    }
    std::shared_ptr<CountingContext> context;
};

void RunLoop(benchmark::State& state, bool halfRate)
{
    for (auto _ : state) {
        HSQUIRRELVM vm = sq_open(1024);
        Sqrat::Table orrery(vm);
        Sqrat::RootTable(vm).Bind("orrery", orrery);
        auto system = Orrery::System::Create();
        auto graphics = std::make_shared<CountingGraphics>();
        system->SetGraphics(graphics);
        system->AttachScriptTable(orrery);
        const char source[] = "orrery.SetGlobalUpdateFunction(function() {});";
        sq_compilebuffer(vm, source, sizeof(source) - 1, "bench", SQTrue);
        sq_pushroottable(vm);
        sq_call(vm, 1, SQFalse, SQTrue);
        sq_pop(vm, 1);
        Orrery::System::SetInstance(system);

        AppState& app = App();
        app.quit = false;
        app.vsyncInUse = false;
        app.halfRate = halfRate;
        const std::int32_t ticksBefore = app.tickCounter;
        PacingRecorder recorder;
        const auto start = std::chrono::steady_clock::now();
        std::thread loop([&] { GameThreadMain(&recorder); });
        std::this_thread::sleep_for(kRunTime);
        app.quit = true;
        loop.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        std::vector<std::int64_t> overshoots = recorder.Overshoots();
        std::sort(overshoots.begin(), overshoots.end());
        const auto percentile = [&](double p) {
            return overshoots.empty() ? 0.0
                                      : static_cast<double>(overshoots[static_cast<std::size_t>(
                                            p * static_cast<double>(overshoots.size() - 1))]) / 1000.0;
        };
        state.counters["ticks_per_s"] = static_cast<double>(app.tickCounter - ticksBefore) / seconds;
        state.counters["frames_per_s"] = static_cast<double>(graphics->context->presents) / seconds;
        state.counters["p50_overshoot_us"] = percentile(0.50);
        state.counters["p99_overshoot_us"] = percentile(0.99);
        state.counters["max_overshoot_us"] = overshoots.empty() ? 0.0 : static_cast<double>(overshoots.back()) / 1000.0;

        Orrery::System::SetInstance(nullptr);
        system->Release();
        sq_close(vm);
    }
}

void BM_NormalLoopWithoutVsync(benchmark::State& state)
{
    RunLoop(state, false);
}

void BM_HalfRateLoop(benchmark::State& state)
{
    RunLoop(state, true);
}

BENCHMARK(BM_NormalLoopWithoutVsync)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_HalfRateLoop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
