/*
 * Times a baseline and a measured callable back to back inside each benchmark iteration using
 * steady_clock. Both totals are summed across iterations, and the measured total over the baseline
 * total is reported as the counter "ratio". The second overload first runs an untimed prepare step
 * with the framework's timer paused.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace Bench {

template <class Baseline, class Measured>
void MeasureRatio(benchmark::State& state, Baseline baseline, Measured measured)
{
    using Clock = std::chrono::steady_clock;
    double base = 0.0;
    double time = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        baseline();
        const auto middle = Clock::now();
        measured();
        const auto end = Clock::now();
        base += std::chrono::duration<double>(middle - start).count();
        time += std::chrono::duration<double>(end - middle).count();
    }
    // For example, 2.0 ms of baseline and 3.0 ms of measured time summed give 1.5. A zero baseline
    // total, as with no iterations, reports 0.
    state.counters["ratio"] = base > 0.0 ? time / base : 0.0;
}

// The same with an untimed step before each iteration (setting up what measured consumes).
template <class Prepare, class Baseline, class Measured>
void MeasureRatio(benchmark::State& state, Prepare prepare, Baseline baseline, Measured measured)
{
    using Clock = std::chrono::steady_clock;
    double base = 0.0;
    double time = 0.0;
    for (auto _ : state) {
        // Pausing only stops the framework's timer. The steady_clock spans start after
        // ResumeTiming, so prepare's time lands in neither sum.
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        const auto start = Clock::now();
        baseline();
        const auto middle = Clock::now();
        measured();
        const auto end = Clock::now();
        base += std::chrono::duration<double>(middle - start).count();
        time += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["ratio"] = base > 0.0 ? time / base : 0.0;
}

}  // namespace Bench
