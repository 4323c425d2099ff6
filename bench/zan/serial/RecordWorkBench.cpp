// LoadFile from memory of a document whose first layer's block holds entries of no bytes and
// whose other layers (19 bytes each) keep that plan, at 1 and 2 MB, against two baselines in the
// same run: the same number of layers each reading a block of its own (one entry of no bytes),
// and a document of the same size made of ordinary layers (each with its own block, values and
// script; a ninth as many). Bound: the hostile document loads in at most the time of the same
// layers with their own blocks, and in time that grows with its size; the steps walked per load
// are reported beside the bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/script/Script.h"

namespace {

// Per megabyte: 65,536 entries of 8 bytes and 25,000 layers of 19 bytes.
constexpr std::size_t kEntriesPerMegabyte = 65536;
constexpr std::size_t kLayersPerMegabyte = 25000;

std::string Name(const char* kind, std::int64_t megabytes)
{
    return std::string(kind) + "-" + std::to_string(megabytes) + ".zan";
}

struct Documents {
    std::map<std::string, std::vector<std::uint8_t>> files;

    Documents()
    {
        using namespace ZanFixture;
        Zan::RegisterCoreClasses();
        for (const std::int64_t megabytes : {1, 2}) {
            const auto scale = static_cast<std::size_t>(megabytes);
            std::vector<std::uint8_t> hostile = DocumentFile(
                DocumentRecord(LayersReusingOnePlan(kEntriesPerMegabyte * scale, kLayersPerMegabyte * scale)));
            const Member ordinary = MakeMember("Layer", LayerRecord({}, {}, ScriptRecord("::v <- 1;")));
            const std::size_t layerBytes = 4 + ordinary.record.Bytes().size();
            files[Name("ordinary", megabytes)] =
                DocumentFile(DocumentRecord(std::vector<Member>(hostile.size() / layerBytes, ordinary)));
            // A layer and its script, each with a block of one entry of no bytes.
            Record script;
            script.properties.push_back(NoBytes(""));
            script.Append(Fixture::ByteWriter().U32(1).U8(0));
            Record own;
            own.properties.push_back(NoBytes(""));
            own.Append(Fixture::ByteWriter().U32(0).U32(0)).Append(script.Bytes());
            files[Name("own-blocks", megabytes)] = DocumentFile(
                DocumentRecord(std::vector<Member>(kLayersPerMegabyte * scale + 1, Member{ClassId("Layer"), own})));
            files[Name("hostile", megabytes)] = std::move(hostile);
        }
        const auto* named = &files;
        Zan::SetFileIOFactories(
            [named](const char* path) -> Zan::IFileIO* {
                const auto file = named->find(path);
                return file == named->end() ? nullptr : new Zan::MemoryFileIO(file->second);
            },
            [](const char*) -> Zan::IFileIO* { return nullptr; });
    }
};

Documents& TheDocuments()
{
    static Documents documents;
    return documents;
}

std::uint64_t StepsWalked()
{
    return Zan::Layer::ClassBinder().Properties().StepsWalked() + Zan::Script::ClassBinder().Properties().StepsWalked();
}

void Load(benchmark::State& state, const char* kind)
{
    const std::string name = Name(kind, state.range(0));
    const std::size_t bytes = TheDocuments().files.at(name).size();
    std::uint64_t steps = 0;
    for (auto _ : state) {
        const std::uint64_t before = StepsWalked();
        Zan::ZanData document;
        if (!document.LoadFile(name.c_str(), false))
            state.SkipWithError("the document did not load");
        steps = StepsWalked() - before;
        benchmark::DoNotOptimize(document.layers.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["steps"] = static_cast<double>(steps);
}

void BM_OrdinaryDocument(benchmark::State& state) { Load(state, "ordinary"); }
void BM_OwnBlocksDocument(benchmark::State& state) { Load(state, "own-blocks"); }
void BM_PlanReusingDocument(benchmark::State& state) { Load(state, "hostile"); }

BENCHMARK(BM_OrdinaryDocument)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnBlocksDocument)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanReusingDocument)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
