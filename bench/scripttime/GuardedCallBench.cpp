// What the quit watchdog's script-time bookkeeping costs a script's call into the engine. The
// same compiled script (a loop of 1000 calls of a bound function) runs twice in each iteration:
// as the engine runs scripts, marked as script time, so that each call's guard leaves script
// time and enters it again; and, as the baseline, unmarked, so that the guard finds no script
// time to leave and does only its check of the thread's flag. The ratio is the marked run's time
// over the baseline's. A second case has another thread enter and leave script time all the
// while, as a second thread running scripts would, both sharing the count of such threads.
#include "bench/support/MeasureRatio.h"
#include "core/script/bind/Sqrat.h"
#include "host/progress/ScriptTime.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr int kCalls = 1000;

class Machine {
public:
    Machine() : vm_(sq_open(1024))
    {
        Sqrat::RootTable(vm_).Func("Next", [](int value) { return value + 1; });
        const std::string source = "local s = 0; for (local i = 0; i < " + std::to_string(kCalls) +
                                   "; ++i) s = Next(s); return s;";
        if (SQ_FAILED(sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), "bench", SQTrue)))
            std::abort();
        sq_getstackobj(vm_, -1, &loop_);
        sq_addref(vm_, &loop_);
        sq_pop(vm_, 1);
    }
    ~Machine()
    {
        sq_release(vm_, &loop_);
        sq_close(vm_);
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void RunLoop()
    {
        sq_pushobject(vm_, loop_);
        sq_pushroottable(vm_);
        if (SQ_FAILED(sq_call(vm_, 1, SQTrue, SQFalse)))
            std::abort();
        SQInteger result = 0;
        sq_getinteger(vm_, -1, &result);
        if (result != kCalls)
            std::abort();
        sq_pop(vm_, 2);
    }

private:
    HSQUIRRELVM vm_;
    HSQOBJECT loop_{};
};

void CallsInScriptTime(benchmark::State& state)
{
    Machine machine;
    Bench::MeasureRatio(
        state, [&machine] { machine.RunLoop(); },
        [&machine] {
            Host::ScriptRuns script;
            machine.RunLoop();
        });
    state.SetItemsProcessed(state.iterations() * kCalls * 2);
}

void CallsInScriptTimeBesideAnotherScriptThread(benchmark::State& state)
{
    std::atomic<bool> stop{false};
    std::thread other([&stop] {
        while (!stop.load(std::memory_order_relaxed)) {
            Host::ScriptRuns script;
            Host::EngineWork work;
        }
    });
    CallsInScriptTime(state);
    stop = true;
    other.join();
}

BENCHMARK(CallsInScriptTime);
BENCHMARK(CallsInScriptTimeBesideAnotherScriptThread);

}  // namespace

BENCHMARK_MAIN();
