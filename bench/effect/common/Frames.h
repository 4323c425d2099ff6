#pragma once

// Frame benchmarks over one fixture per binary (a graphics device and its effects are costly to
// make, so every benchmark of the binary draws with the same one). Single-threaded.

#include <benchmark/benchmark.h>

#include <cstdint>

namespace Bench::Fx {

// The binary's one fixture, made at its first use.
template <class Fixture>
Fixture& SharedFixture()
{
    static Fixture fixture;
    return fixture;
}

// One `Draw` of the shared fixture per iteration, counting `Items` drawn per frame.
template <class Fixture, void (Fixture::*Draw)(), std::int64_t Items>
void BM_Frames(benchmark::State& state)
{
    Fixture& fixture = SharedFixture<Fixture>();
    for (auto _ : state) {
        (fixture.*Draw)();
    }
    state.SetItemsProcessed(state.iterations() * Items);
}

}  // namespace Bench::Fx
