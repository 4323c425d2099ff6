// The script recorder's EnumFile over a folder of replays against the platform LoadHeader of
// the same files. "ratio" is EnumFile's time over the baseline's, measured in alternation within
// one run (target <= 1.5).

#include "core/files/FileFinder.h"
#include "core/script/bind/Sqrat.h"
#include "app/system/System.h"
#include "engine/input/InputRecorder.h"

#include <benchmark/benchmark.h>

#include <squirrel.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Number of replay files written; the script listing must report exactly this many, and every
// benchmark counts this many items per iteration.
constexpr int kReplays = 200;
// Version used both to save the replays and to read them back on both paths, so the baseline and
// the script listing read the same headers.
constexpr std::uint32_t kVersion = 3;
using Clock = std::chrono::steady_clock;

// Built once through Shared(). It opens a script machine with a System attached to its "orrery"
// table, creates the recorder, writes kReplays replay files into a new temporary folder and
// collects their paths for the baseline.
struct Fixture {
    Fixture()
    {
        // The random suffix keeps two runs at once from writing into the same folder.
        folder = std::filesystem::temp_directory_path() / ("vireo-replay-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        vm = sq_open(1024);
        Sqrat::Table orrery(vm);
        Sqrat::RootTable(vm).Bind("orrery", orrery);
        system = Orrery::System::Create();
        system->AttachScriptTable(orrery);
        // The recorder comes from the pooled shared allocator on this machine and is held as a
        // shared_ptr.
        recorder = Sqrat::SharedPoolAllocator<Orrery::InputRecorder>::Make(vm);
        // A header such as a game keeps: who played, where, and a few settings.
        const std::string source =
            "return { player = \"someone\", stage = 3, difficulty = 2, date = \"2026-12-12\","
            " options = { speed = 1.5, assist = false, palette = [1, 4, 2, 0] } };";
        // Compiling pushes a closure; the call with the root table as `this` pushes the table the
        // script returns, so the stack holds closure then result.
        sq_compilebuffer(vm, source.c_str(), static_cast<SQInteger>(source.size()), "bench", SQTrue);
        sq_pushroottable(vm);
        sq_call(vm, 1, SQTrue, SQTrue);
        // The returned table at the top becomes the header data every replay is saved with;
        // popping 2 then removes the result and the closure.
        recorder->userdata = Sqrat::Object::FromStack(vm, -1);
        sq_pop(vm, 2);
        recorder->SetDevice(0, nullptr);
        // Each replay refills device slot 0 with 3600 words before saving. The largest value, 3599
        // * 7 = 25193, fits in 16 bits, so no word wraps.
        for (int i = 0; i < kReplays; ++i) {
            recorder->ClearDevice(0);
            for (int word = 0; word < 3600; ++word)
                recorder->PushWord(0, static_cast<std::uint16_t>(word * 7));
            recorder->SaveWithUserData(vm, (folder / ("replay" + std::to_string(i) + ".rep")).string(), kVersion);
        }
        // Paths come from walking the folder, so the baseline reads exactly the files the script
        // listing will see.
        GX4::FileFinder finder;
        for (bool found = GX4::FileFinder::FindFirst(nullptr, finder, folder.string().c_str(), nullptr); found;
             found = GX4::FileFinder::FindNext(finder))
            paths.push_back(finder.current);
    }

    // The recorder is dropped before the System is released and the machine is closed, since its
    // header data is a script object of that machine.
    ~Fixture()
    {
        recorder.reset();
        system->Release();
        sq_close(vm);
        // The error_code overload does not throw; a folder that cannot be removed is left behind
        // silently.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Baseline: reads the header of every collected path with a recorder that is not bound to any
    // script machine.
    void LoadHeaders(GX4::InputRecorder& plain)
    {
        for (const std::string& path : paths)
            benchmark::DoNotOptimize(plain.LoadHeader(path.c_str(), kVersion));
    }

    // Pushes a new empty array and keeps it on the stack while EnumFile fills it, then reads the
    // array's size from the top of the stack, pops it and returns that count. The null pattern
    // object stands for no pattern.
    SQInteger EnumFile()
    {
        sq_newarray(vm, 0);
        HSQOBJECT array;
        sq_getstackobj(vm, -1, &array);
        HSQOBJECT noPattern;
        sq_resetobject(&noPattern);
        recorder->EnumFile(vm, folder.string(), noPattern, kVersion, array);
        const SQInteger listed = sq_getsize(vm, -1);
        sq_pop(vm, 1);
        return listed;
    }

    std::filesystem::path folder;
    HSQUIRRELVM vm = nullptr;
    std::shared_ptr<Orrery::System> system;
    std::shared_ptr<Orrery::InputRecorder> recorder;
    std::vector<std::string> paths;
};

// Function-local static: built on first use and destroyed at exit, so all three benchmarks share
// one folder of files.
Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_PlatformLoadHeader(benchmark::State& state)
{
    Fixture& fixture = Shared();
    GX4::InputRecorder plain;
    for (auto _ : state)
        fixture.LoadHeaders(plain);
    state.SetItemsProcessed(state.iterations() * kReplays);
}

void BM_ScriptEnumFile(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state) {
        // A listing that misses any file would make the timing meaningless, so the run is marked
        // as failed.
        if (fixture.EnumFile() != kReplays)
            state.SkipWithError("not every replay was listed");
    }
    state.SetItemsProcessed(state.iterations() * kReplays);
}

// Same alternation as Bench::MeasureRatio, done inline: each iteration times the baseline then the
// listing, and both totals accumulate across iterations.
void BM_EnumFileOverLoadHeader(benchmark::State& state)
{
    Fixture& fixture = Shared();
    GX4::InputRecorder plain;
    double baseline = 0.0;
    double enumerated = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        fixture.LoadHeaders(plain);
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(fixture.EnumFile());
        const auto end = Clock::now();
        baseline += std::chrono::duration<double>(middle - start).count();
        enumerated += std::chrono::duration<double>(end - middle).count();
    }
    // For example, 0.4 s of baseline and 0.5 s of listing give a ratio of 1.25. With no measured
    // baseline time the ratio is reported as 0.
    state.counters["ratio"] = baseline > 0.0 ? enumerated / baseline : 0.0;
}

BENCHMARK(BM_PlatformLoadHeader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEnumFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumFileOverLoadHeader)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
