// Reading, validating and relocating a 4 MiB effect image of 3,000 records against reading the
// same file with the package reader alone: what validation and the side table add to a load.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/files/PackageFileReader.h"
#include "effect/runtime/fxsln/Image.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/fxbfile/FxbRecipes.h"

namespace {

namespace Fxb = Fixture::Fxb;

// Builds the effect file once in a temporary folder and reads it back through the package reader
// on each call to Read. The global file helpers are named as ::Fixture because inside this
// namespace the bare name Fixture means this struct.
struct Fixture {
    Fixture()
    {
        // A random number in the folder name makes it unlikely that two runs at once share a
        // folder, or that one run removes the other's file.
        folder = std::filesystem::temp_directory_path() / ("vireo-bench-fxb-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        // 3,001 records: a root with 100 groups of 29 emitters; the data area fills up to 4 MiB.
        Fxb::File file;
        for (int group = 0; group < 100; ++group) {
            Fxb::Node node(Fxb::kNull);
            for (int i = 0; i < 29; ++i) {
                node.Add(Fxb::QuadEmitter(static_cast<float>(i)));
            }
            file.root.Add(std::move(node));
        }
        Fxb::Written written = Fxb::Write(file);
        // Pads the written bytes with zeros up to at least 4u << 20 = 4,194,304 bytes. Because of
        // std::max, a file that is already larger is never cut.
        written.bytes.resize(std::max<std::size_t>(written.bytes.size(), 4u << 20), 0);
        // Holds the padded size, which both benchmarks use to work out their bytes-per-second
        // figures.
        bytes = written.bytes.size();
        path = (folder / "big.fxb").string();
        ::Fixture::WriteFile(path, written.bytes);
    }
    ~Fixture()
    {
        // The error_code overload lets tear-down skip a folder that is already gone instead of
        // throwing from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::vector<std::uint8_t> Read() const
    {
        GX4::PackageFileReader reader;
        std::vector<std::uint8_t> data;
        // If the entry cannot be opened, Read returns an empty vector and the caller gets no
        // error.
        if (GX4::PackageFileReader::OpenEntry(path.c_str(), nullptr, reader)) {
            // Sizes the buffer from the reader and then reads the whole entry in one call.
            data.resize(reader.GetSize());
            reader.Read(data.data(), reader.GetSize());
        }
        return data;
    }

    std::filesystem::path folder;
    std::string path;
    std::size_t bytes = 0;
};

Fixture& Shared()
{
    // A function-local static is built on the first call, shared by both benchmarks, and destroyed
    // at exit, which removes the folder.
    static Fixture fixture;
    return fixture;
}

void BM_ReadOnly(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::uint8_t> data = Shared().Read();
        // Keeps the read buffer alive so the read cannot be optimised away.
        benchmark::DoNotOptimize(data.data());
    }
    // Throughput is iterations times the padded size: for example, 100 iterations give 100 ×
    // 4,194,304 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Shared().bytes));
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMicrosecond);

void BM_ReadValidateRelocate(benchmark::State& state)
{
    std::size_t records = 0;
    for (auto _ : state) {
        pfx::fxsln::Image image(Shared().Read());
        if (!image.Relocate()) {
            // After SkipWithError the function must leave without going round the state loop
            // again, hence the return.
            state.SkipWithError("image refused");
            return;
        }
        // Every iteration builds the same image, so the count from the last one is the one
        // reported.
        records = image.Records().size();
    }
    state.counters["records"] = static_cast<double>(records);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Shared().bytes));
}
BENCHMARK(BM_ReadValidateRelocate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
