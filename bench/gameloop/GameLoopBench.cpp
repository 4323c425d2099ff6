// Runs the game loop for 10 s with an empty global update function and measures its pacing:
// ticks and frames per second, and how far each wait overshoots its deadline. The demo scene
// benchmark runs the loop on a real device for 10 s each with an empty game, with the demo
// archive's scene and with the scene making bursts, and compares their median frames. The three
// take turns in short windows, so that a change of the machine's load between windows reaches
// all of them alike instead of going straight into their ratio. The device shows its frames
// through SDL's video driver: headless with "offscreen" (the default here), or on a virtual X
// server with SDL_VIDEODRIVER=x11, where a present copies each frame to the server as it would to
// a screen.

#include "core/files/PackageFileSystem.h"
#include "app/game/AppState.h"
#include "app/game/GameThread.h"
#include "app/game/PacingRecorder.h"
#include "core/script/ScriptHost.h"
#include "core/script/bind/Table.h"
#include "app/script/functions/root/RootFunctions.h"
#include "app/startup/null/NullGraphics.h"
#include "app/system/System.h"
#include "effect/manager/FX.h"
#include "host/window/Messages.h"
#include "host/window/Window.h"
#include "platform/graphics/IGraphics.h"
#include "tools/gxpk/lib/ArchiveKeyFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::chrono::seconds kRunTime{10};
// The demo scene benchmark's run time of each game is split into this many windows.
constexpr int kWindows = 10;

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

struct LoopRun {
    double seconds = 0.0;
    double ticksPerSecond = 0.0;
};

// Runs the game loop for the given time without vsync, on a thread of its own or on this thread
// (which must then be the one that made the graphics device).
LoopRun RunGameLoop(PacingRecorder& recorder, bool halfRate, bool onThisThread, std::chrono::nanoseconds runTime)
{
    AppState& app = App();
    app.quit = false;
    app.vsyncInUse = false;
    app.halfRate = halfRate;
    const std::int32_t ticksBefore = app.tickCounter;
    const auto start = std::chrono::steady_clock::now();
    std::thread other([&app, &recorder, onThisThread, runTime] {
        if (onThisThread) {
            std::this_thread::sleep_for(runTime);
            app.quit = true;
        } else {
            GameThreadMain(&recorder);
        }
    });
    if (onThisThread) {
        GameThreadMain(&recorder);
    } else {
        std::this_thread::sleep_for(runTime);
        app.quit = true;
    }
    other.join();
    LoopRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ticksPerSecond = static_cast<double>(app.tickCounter - ticksBefore) / run.seconds;
    return run;
}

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

        PacingRecorder recorder;
        const LoopRun run = RunGameLoop(recorder, halfRate, false, kRunTime);

        std::vector<std::int64_t> overshoots = recorder.Overshoots();
        std::sort(overshoots.begin(), overshoots.end());
        const auto percentile = [&](double p) {
            return overshoots.empty() ? 0.0
                                      : static_cast<double>(overshoots[static_cast<std::size_t>(
                                            p * static_cast<double>(overshoots.size() - 1))]) / 1000.0;
        };
        state.counters["ticks_per_s"] = run.ticksPerSecond;
        state.counters["frames_per_s"] = static_cast<double>(graphics->context->presents) / run.seconds;
        state.counters["p50_overshoot_us"] = percentile(0.50);
        state.counters["p99_overshoot_us"] = percentile(0.99);
        state.counters["max_overshoot_us"] = overshoots.empty() ? 0.0 : static_cast<double>(overshoots.back()) / 1000.0;

        Orrery::System::SetInstance(nullptr);
        system->Release();
        sq_close(vm);
    }
}

// The game as the program starts it, on a hidden 1280 x 720 window with the real graphics
// object, reading the demo archive. The loop runs on the caller's thread, which made the device.
class DemoGame {
public:
    DemoGame()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        auto key = GX4::Tools::LoadArchiveKeyFile(VIREO_ARCHIVE_KEY_FILE, error);
        if (!key || !packages_.Open(std::string(VIREO_BINARY_DIR "/game/vireo.pak"), &key->publicKey))
            throw std::runtime_error("the demo archive does not open: " + error);
        GX4::SetPackageFileSystem(&packages_);
        WNDCLASSEXA windowClass;
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "gameloop-bench";
        RegisterClassExA(&windowClass);
        window_ = CreateWindowExA("gameloop-bench", "gameloop bench", 1280, 720);
        graphics_ = GX4::CreateGraphics();
        if (window_ == nullptr || !graphics_->Create(window_, 1280, 720, false))
            throw std::runtime_error("no graphics device");
        // Effects as the program runs them: stepped on the manager's loader thread.
        std::shared_ptr<Orrery::IFX> fx = Orrery::FX::Create();
        fx->Initialize(graphics_, true);
        vm_ = Orrery::CreateScriptVM();
        RegisterRootFunctions(vm_);
        Sqrat::Table orrery(vm_);
        Sqrat::RootTable(vm_).Bind("orrery", orrery);
        system_ = Orrery::System::Create();
        Orrery::System::SetInstance(system_);
        system_->SetGraphics(graphics_);
        system_->AttachScriptTable(orrery);
        system_->SetFX(fx);
        system_->CreateRenderer(orrery, graphics_);
        system_->SetWindowHandle(window_);
    }

    ~DemoGame()
    {
        Orrery::System::SetInstance(nullptr);
        system_->Release();
        sq_close(vm_);
        system_.reset();
        graphics_->Release();
        graphics_.reset();
        Host::ReleaseWindow(window_);
        GX4::SetPackageFileSystem(nullptr);
        packages_.Close();
    }

    void Run(const std::string& source)
    {
        if (SQ_FAILED(sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), "bench", SQTrue)))
            throw std::runtime_error("the bench script does not compile");
        sq_pushroottable(vm_);
        const bool ran = SQ_SUCCEEDED(sq_call(vm_, 1, SQFalse, SQTrue));
        sq_pop(vm_, 1);
        if (!ran)
            throw std::runtime_error("the bench script failed");
    }

private:
    GX4::PackageFileSystem packages_;
    HWND window_ = nullptr;
    std::shared_ptr<GX4::IGraphics> graphics_;
    HSQUIRRELVM vm_ = nullptr;
    std::shared_ptr<Orrery::System> system_;
};

// What one run of the loop did. A frame is everything the game thread does for it but the
// pacing wait: the tick, the drawing and the device's present.
struct LoopFigures {
    double ticksPerSecond = 0.0;
    double medianFrameMs = 0.0;
    double p99FrameMs = 0.0;
    double medianPresentMs = 0.0;
    // The frame's parts: the tick (script update), the drawing and the present.
    double medianTickMs = 0.0;
    double medianDrawMs = 0.0;
    // Iterations whose frame took longer than the 16 ms an iteration may last, and the time
    // they went past it (which the loop never makes up).
    double overrunsPerSecond = 0.0;
    double overrunMsPerSecond = 0.0;
    // Time per second the iterations lasted beyond 16 ms and beyond their overruns: the waits'
    // wake-up latency and the loop's own steps.
    double lateMsPerSecond = 0.0;
    // How late the waits that did wait woke.
    double p50OvershootMs = 0.0;
    double p99OvershootMs = 0.0;
};

double Percentile(std::vector<std::int64_t> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return static_cast<double>(values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))]) / 1e6;
}

// What the windows of one game recorded. Each window's first iteration is its start-up frame
// and is left out, of the ticks per second too: they count the ticks from the second
// iteration's start to the last one's, as one long run would (where a start-up frame that
// overruns its iteration costs once, not once a window).
struct LoopRecord {
    std::vector<std::vector<PacingRecorder::Iteration>> windows;
    std::vector<std::int64_t> overshoots;
    std::int64_t ticks = 0;
    double seconds = 0.0;
};

// Runs the normal loop without vsync on this thread for one window and adds it to the record.
void RunWindow(LoopRecord& record, std::chrono::nanoseconds time)
{
    PacingRecorder recorder;
    RunGameLoop(recorder, false, true, time);
    std::vector<PacingRecorder::Iteration> iterations = recorder.Iterations();
    if (!iterations.empty())
        iterations.erase(iterations.begin());
    if (iterations.size() >= 2) {
        record.ticks += static_cast<std::int64_t>(iterations.size()) - 1;
        record.seconds += static_cast<double>(iterations.back().start - iterations.front().start) / 1e9;
    }
    record.windows.push_back(std::move(iterations));
    const std::vector<std::int64_t> overshoots = recorder.Overshoots();
    record.overshoots.insert(record.overshoots.end(), overshoots.begin(), overshoots.end());
}

LoopFigures FiguresOf(const LoopRecord& record)
{
    constexpr std::int64_t kIteration = 16'000'000;
    std::vector<std::int64_t> frames;
    std::vector<std::int64_t> presents;
    std::vector<std::int64_t> ticks;
    std::vector<std::int64_t> draws;
    LoopFigures figures;
    figures.ticksPerSecond = static_cast<double>(record.ticks) / record.seconds;
    double overrunNs = 0.0;
    double lateNs = 0.0;
    for (const std::vector<PacingRecorder::Iteration>& iterations : record.windows) {
        for (std::size_t i = 0; i < iterations.size(); ++i) {
            const PacingRecorder::Iteration& it = iterations[i];
            frames.push_back(it.Frame());
            presents.push_back(it.present);
            ticks.push_back(it.tick);
            draws.push_back(it.draw);
            const std::int64_t overrun = std::max<std::int64_t>(it.Frame() - kIteration, 0);
            if (overrun > 0)
                figures.overrunsPerSecond += 1.0;
            overrunNs += static_cast<double>(overrun);
            if (i + 1 < iterations.size())
                lateNs += static_cast<double>(iterations[i + 1].start - it.start - kIteration - overrun);
        }
    }
    figures.medianFrameMs = Percentile(frames, 0.5);
    figures.p99FrameMs = Percentile(frames, 0.99);
    figures.medianPresentMs = Percentile(presents, 0.5);
    figures.medianTickMs = Percentile(ticks, 0.5);
    figures.medianDrawMs = Percentile(draws, 0.5);
    figures.overrunsPerSecond /= record.seconds;
    figures.overrunMsPerSecond = overrunNs / 1e6 / record.seconds;
    figures.lateMsPerSecond = lateNs / 1e6 / record.seconds;
    figures.p50OvershootMs = Percentile(record.overshoots, 0.5);
    figures.p99OvershootMs = Percentile(record.overshoots, 0.99);
    return figures;
}

void Report(benchmark::State& state, const std::string& prefix, const LoopFigures& figures)
{
    state.counters[prefix + "_ticks_per_s"] = figures.ticksPerSecond;
    state.counters[prefix + "_median_frame_ms"] = figures.medianFrameMs;
    state.counters[prefix + "_p99_frame_ms"] = figures.p99FrameMs;
    state.counters[prefix + "_median_present_ms"] = figures.medianPresentMs;
    state.counters[prefix + "_median_tick_ms"] = figures.medianTickMs;
    state.counters[prefix + "_median_draw_ms"] = figures.medianDrawMs;
    state.counters[prefix + "_overruns_per_s"] = figures.overrunsPerSecond;
    state.counters[prefix + "_overrun_ms_per_s"] = figures.overrunMsPerSecond;
    state.counters[prefix + "_late_ms_per_s"] = figures.lateMsPerSecond;
    state.counters[prefix + "_p50_overshoot_ms"] = figures.p50OvershootMs;
    state.counters[prefix + "_p99_overshoot_ms"] = figures.p99OvershootMs;
}

// The games the scene benchmark compares, each with the script that starts it and the one that
// takes it down.
struct BenchGame {
    const char* start;
    const char* stop;  // may be empty
};

const BenchGame kEmptyGame{"orrery.SetGlobalUpdateFunction(function() {});", ""};
const BenchGame kScene{"orrery.CompileFile(\"data/script/scene.nut\", null);\n"
                       "StartScene();\n"
                       "orrery.SetGlobalUpdateFunction(UpdateScene);",
                       "StopScene();"};
// The scene again with a jump's burst started at the hero's feet every 10 ticks, so that every
// frame draws one or two of them.
const BenchGame kBursts{"orrery.CompileFile(\"data/script/scene.nut\", null);\n"
                        "StartScene();\n"
                        "ticks <- 0;\n"
                        "orrery.SetGlobalUpdateFunction(function() {\n"
                        "    if (ticks++ % 10 == 0) ::scene.StartEffect(0, ::scene.hero);  // the jump's\n"
                        "    UpdateScene();\n"
                        "});",
                        "StopScene();"};

void RunWindow(LoopRecord& record, const BenchGame& bench, std::chrono::nanoseconds time)
{
    DemoGame game;
    game.Run(bench.start);
    RunWindow(record, time);
    if (*bench.stop != '\0')
        game.Run(bench.stop);
}

void BM_DemoSceneAgainstEmptyGame(benchmark::State& state)
{
    constexpr std::chrono::nanoseconds kWindow = std::chrono::nanoseconds(kRunTime) / kWindows;
    for (auto _ : state) {
        LoopRecord empty;
        LoopRecord scene;
        LoopRecord bursts;
        // Every other round runs the games the other way round, so that a steady change of the
        // load falls on all of them alike.
        for (int round = 0; round < kWindows; ++round) {
            LoopRecord& first = round % 2 == 0 ? empty : bursts;
            const BenchGame& firstGame = round % 2 == 0 ? kEmptyGame : kBursts;
            LoopRecord& last = round % 2 == 0 ? bursts : empty;
            const BenchGame& lastGame = round % 2 == 0 ? kBursts : kEmptyGame;
            RunWindow(first, firstGame, kWindow);
            RunWindow(scene, kScene, kWindow);
            RunWindow(last, lastGame, kWindow);
        }
        const LoopFigures emptyFigures = FiguresOf(empty);
        const LoopFigures sceneFigures = FiguresOf(scene);
        const LoopFigures burstFigures = FiguresOf(bursts);
        Report(state, "empty", emptyFigures);
        Report(state, "scene", sceneFigures);
        Report(state, "bursts", burstFigures);
        state.counters["ratio"] =
            emptyFigures.medianFrameMs > 0.0 ? sceneFigures.medianFrameMs / emptyFigures.medianFrameMs : 0.0;
        state.counters["burst_ratio"] =
            sceneFigures.medianFrameMs > 0.0 ? burstFigures.medianFrameMs / sceneFigures.medianFrameMs : 0.0;
    }
}

// One measured frame: a function of its own, so that callgrind can count only these
// ("--toggle-collect=*MeasuredFrame*").
[[gnu::noinline]] void MeasuredFrame()
{
    Tick();
    RenderFrame();
}

// Diagnostic: the scene's ticks and frames back to back, without the loop's pacing, after a
// second's worth of warming up (whose first frame builds the shaders). Run under callgrind to
// count what a frame costs.
void BM_DemoSceneFrames(benchmark::State& state)
{
    DemoGame game;
    game.Run(kScene.start);
    App().quit = false;
    for (int i = 0; i < 60; ++i) {
        Tick();
        RenderFrame();
    }
    for (auto _ : state)
        MeasuredFrame();
    game.Run(kScene.stop);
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
BENCHMARK(BM_DemoSceneFrames)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DemoSceneAgainstEmptyGame)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
