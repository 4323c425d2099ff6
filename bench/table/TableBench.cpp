// Serialising and loading a table of 100,000 mixed entries, beside in-run baselines: zlib alone
// on the same bytes, and the script machine building the same table from script code.
// Serialising should cost at most 1.5 times deflate alone, loading at most twice the script build.
#include "core/files/Compression.h"
#include "core/files/data/ScriptBlob.h"
#include "core/files/data/TableMemoryBlob.h"

#include <benchmark/benchmark.h>
#include <squirrel.h>

#include <cstring>
#include <vector>

namespace {

// 10,000 records of ten entries each: integers, a float, strings, a bool, a nested table and
// a three-element array.
constexpr char kBuildTable[] = R"(
local t = {};
for (local i = 0; i < 10000; ++i) {
    t["monster" + i] <- {
        id = i, name = "name of monster " + i, hp = i * 7 % 1000, rate = i * 0.25,
        boss = (i % 10) == 0, stats = { atk = i % 97 }, drops = [i % 13, "item" + (i % 50), 1.5]
    };
}
return t;
)";

// Runs kBuildTable once and holds a reference to the resulting table. It also precomputes two byte
// forms the other benchmarks consume: the uncompressed serialised body and the compressed blob.
class ScriptTable {
public:
    ScriptTable() : vm_(sq_open(1024))
    {
        // Starting from a null object means table_ stays null when compiling or calling fails.
        sq_resetobject(&table_);
        if (SQ_SUCCEEDED(sq_compilebuffer(vm_, kBuildTable, static_cast<SQInteger>(std::strlen(kBuildTable)), "bench", SQTrue))) {
            sq_pushroottable(vm_);
            if (SQ_SUCCEEDED(sq_call(vm_, 1, SQTrue, SQTrue))) {
                sq_getstackobj(vm_, -1, &table_);
                // The added reference keeps the table alive after the stack is cleared just below.
                sq_addref(vm_, &table_);
            }
        }
        // Drops whatever compiling and calling left on the stack, whether they succeeded or
        // failed.
        sq_settop(vm_, 0);
        GX4::BlobWriter body;
        // The body is the uncompressed serialisation. Its size is the byte count every benchmark
        // reports and the output size given to Uncompress.
        GX4::WriteScriptValue(body, vm_, table_);
        body_ = body.Bytes();
        // The blob is what LoadTable decompresses and what ZlibUncompressAlone reads past its
        // first 4 bytes.
        GX4::CompressTableToVector(vm_, blob_, table_);
    }
    ~ScriptTable()
    {
        sq_release(vm_, &table_);
        sq_close(vm_);
    }
    HSQUIRRELVM Vm() const { return vm_; }
    const HSQOBJECT& Table() const { return table_; }
    const std::vector<std::uint8_t>& Body() const { return body_; }
    const std::vector<std::uint8_t>& Blob() const { return blob_; }

private:
    HSQUIRRELVM vm_;
    HSQOBJECT table_;
    std::vector<std::uint8_t> body_;
    std::vector<std::uint8_t> blob_;
};

ScriptTable& Fixture()
{
    static ScriptTable fixture;
    return fixture;
}

void SerialiseTable(benchmark::State& state)
{
    ScriptTable& fixture = Fixture();
    // One vector reused for every iteration, so later serialisations write into storage already
    // allocated.
    std::vector<std::uint8_t> blob;
    for (auto _ : state)
        benchmark::DoNotOptimize(GX4::CompressTableToVector(fixture.Vm(), blob, fixture.Table()));
    // Bytes are counted as the uncompressed body, so throughput compares directly with
    // ZlibCompressAlone on the same bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.Body().size()));
}

void ZlibCompressAlone(benchmark::State& state)
{
    const auto& body = Fixture().Body();
    // The output buffer is sized once to the bound for this input, so Compress never runs out of
    // room.
    std::vector<std::uint8_t> packed(GX4::CompressBound(static_cast<std::uint32_t>(body.size())));
    for (auto _ : state)
        benchmark::DoNotOptimize(GX4::Compress(body.data(), static_cast<std::uint32_t>(body.size()), packed.data(),
                                               static_cast<std::uint32_t>(packed.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void LoadTable(benchmark::State& state)
{
    ScriptTable& fixture = Fixture();
    for (auto _ : state) {
        // A new empty table is pushed as the load target and stays on the stack until it is popped
        // outside the timing.
        sq_newtable(fixture.Vm());
        HSQOBJECT target;
        sq_getstackobj(fixture.Vm(), -1, &target);
        GX4::DecompressTableFromVector(fixture.Vm(), fixture.Blob(), target);
        state.PauseTiming();  // freeing the loaded table is not part of loading it
        sq_pop(fixture.Vm(), 1);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.Body().size()));
}

void ZlibUncompressAlone(benchmark::State& state)
{
    ScriptTable& fixture = Fixture();
    // Only the blob past its first 4 bytes is handed to Uncompress, into a buffer of the known
    // body size.
    const auto& blob = fixture.Blob();
    std::vector<std::uint8_t> body(fixture.Body().size());
    for (auto _ : state)
        benchmark::DoNotOptimize(GX4::Uncompress(blob.data() + 4, static_cast<std::uint32_t>(blob.size() - 4), body.data(),
                                                 static_cast<std::uint32_t>(body.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// The script machine alone: the building script run again, its table freed outside the timing.
void BuildTableInScript(benchmark::State& state)
{
    ScriptTable& fixture = Fixture();
    HSQUIRRELVM vm = fixture.Vm();
    // The compiled closure stays at the top of the stack for the whole loop and is popped once at
    // the end.
    if (SQ_FAILED(sq_compilebuffer(vm, kBuildTable, static_cast<SQInteger>(std::strlen(kBuildTable)), "bench", SQTrue))) {
        state.SkipWithError("script does not compile");
        return;
    }
    for (auto _ : state) {
        // Calling a copy leaves the original in place. After the call, the stack holds original,
        // copy and result.
        sq_push(vm, -1);
        sq_pushroottable(vm);
        sq_call(vm, 1, SQTrue, SQTrue);
        state.PauseTiming();
        sq_pop(vm, 2);  // the result and the closure's copy
        state.ResumeTiming();
    }
    sq_pop(vm, 1);
}

// Serialisation without compression: compared with SerialiseTable, the remainder is the cost of
// deflate. A new writer is made each iteration.
void WalkOnlyWrite(benchmark::State& state)
{
    ScriptTable& fixture = Fixture();
    for (auto _ : state) {
        GX4::BlobWriter body;
        benchmark::DoNotOptimize(GX4::WriteScriptValue(body, fixture.Vm(), fixture.Table()));
    }
}

// Reads the uncompressed body into a fresh table. Compared with LoadTable, the remainder is the
// cost of decompression.
void WalkOnlyRead(benchmark::State& state)
{
    ScriptTable& fixture = Fixture();
    const auto& body = fixture.Body();
    for (auto _ : state) {
        sq_newtable(fixture.Vm());
        HSQOBJECT target;
        sq_getstackobj(fixture.Vm(), -1, &target);
        GX4::BlobReader reader(body.data(), body.size());
        GX4::ReadScriptValue(reader, fixture.Vm(), target);
        state.PauseTiming();
        sq_pop(fixture.Vm(), 1);
        state.ResumeTiming();
    }
}

// Each case reports milliseconds per iteration.
BENCHMARK(SerialiseTable)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibCompressAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadTable)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibUncompressAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildTableInScript)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkOnlyWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkOnlyRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
