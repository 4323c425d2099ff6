// A replicated table of 1,000 integer slots with one slot changed: the update body for a peer
// that has everything else, against the whole table as a script-table blob, in one run.
// Counters: body bytes, blob bytes, all-slots body bytes, and the size and time ratios
// (targets: size <= 0.05, time <= 0.25).

#include <benchmark/benchmark.h>

#include "bench/net_tables/ScriptMachine.h"
#include "core/files/data/TableMemoryBlob.h"
#include "network/node/NetworkTableSrc.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kSlots = 1000;

template <class F>
double MicrosPerCall(F&& call, int repeats)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) call();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / repeats;
}

void OneSlotChanged(benchmark::State& state)
{
    ScriptMachine machine;
    HSQUIRRELVM v = machine.vm;
    {
        auto source = Sqrat::SharedPoolAllocator<Orrery::NetworkTableSrc>::Make(v);
        sq_newtable(v);
        for (int i = 0; i < kSlots; ++i) {
            const std::string name = "slot" + std::to_string(i);
            source->NewSlot(name, IntegerObject(v, i * 7919));
            sq_pushstring(v, name.c_str(), -1);
            sq_pushinteger(v, i * 7919);
            sq_newslot(v, -3, SQFalse);
        }
        Sqrat::Object whole = Sqrat::Object::FromStack(v, -1);
        sq_pop(v, 1);
        const std::uint32_t before = source->Version();
        source->Set("slot500", IntegerObject(v, -1));

        std::vector<std::uint8_t> buffer(16384);
        std::uint32_t body = 0, blob = 0, all = 0;
        double bodyMicros = 0, blobMicros = 0;
        for (auto _ : state) {
            bodyMicros = MicrosPerCall([&] { body = source->Serialize(buffer.data(), 16384, before); }, 2000);
            blobMicros = MicrosPerCall([&] { blob = GX4::CompressTable(v, whole.GetObject(), buffer.data(), 16384); }, 200);
            all = source->Serialize(buffer.data(), 16384, 0);
        }
        state.counters["body_bytes"] = body;
        state.counters["blob_bytes"] = blob;
        state.counters["all_slots_body_bytes"] = all;
        state.counters["size_ratio"] = blob ? static_cast<double>(body) / blob : 0;
        state.counters["body_us"] = bodyMicros;
        state.counters["blob_us"] = blobMicros;
        state.counters["time_ratio"] = blobMicros > 0 ? bodyMicros / blobMicros : 0;
        machine.system->DetachScriptObject(whole);
    }
}

BENCHMARK(OneSlotChanged)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
