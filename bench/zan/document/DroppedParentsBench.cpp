// An 8 MB document whose first layer is debug-only and whose every later layer is the child of the
// one before it (so each is dropped for its dropped parent), against its control: the same bytes
// with every layer debug-only (each dropped without a look at its parent). Both loaded with
// LoadFile from memory in the same run; the ratio is what finding the dropped parents adds.
// Layers keep their class's read plan (values only), so the document holds about 100,000.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/MeasureRatio.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/view/ZanView.h"

namespace {

constexpr std::size_t kDocumentBytes = 8 * 1024 * 1024;

ZanFixture::Member ChainLayer(int id, bool debugOnly)
{
    using namespace ZanFixture;
    // Every layer after the first keeps the plan the first one's blocks made (flag 0): values only.
    const bool first = id == 0;
    Record script = ScriptRecord();
    script.flag = first ? 1 : 0;
    Record layer = LayerRecord({}, {}, script);
    layer.flag = first ? 1 : 0;
    layer.Set(Bool("debugOnly", debugOnly)).Set(Int("layerID", id)).Set(Int("parentID", id - 1));
    return MakeMember("Layer", layer);
}

std::size_t LaterLayerBytes()
{
    Fixture::ByteWriter out;
    const ZanFixture::Member later = ChainLayer(1, false);
    later.record.WriteTo(out);
    return 4 + out.Bytes().size();
}

// Layer 0 debug-only, each later layer the child of the one before; every layer debug-only for
// the control.
std::vector<std::uint8_t> ChainDocument(bool allDebugOnly)
{
    const int layers = static_cast<int>(kDocumentBytes / LaterLayerBytes());
    std::vector<ZanFixture::Member> members;
    members.reserve(static_cast<std::size_t>(layers));
    for (int id = 0; id < layers; ++id)
        members.push_back(ChainLayer(id, allDebugOnly || id == 0));
    return ZanFixture::DocumentFile(ZanFixture::DocumentRecord(members));
}

struct Documents {
    std::vector<std::uint8_t> dropped = ChainDocument(false);
    std::vector<std::uint8_t> control = ChainDocument(true);
};

const Documents& TheDocuments()
{
    static const Documents documents = [] {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        return Documents{};
    }();
    return documents;
}

// Serves the two documents by name (the other benchmarks of this program install their own).
void ServeDocuments()
{
    const Documents* documents = &TheDocuments();
    Zan::SetFileIOFactories(
        [documents](const char* path) -> Zan::IFileIO* {
            const std::string name = path;
            if (name == "dropped.zan")
                return new Zan::MemoryFileIO(documents->dropped);
            if (name == "control.zan")
                return new Zan::MemoryFileIO(documents->control);
            return nullptr;
        },
        [](const char*) -> Zan::IFileIO* { return nullptr; });
}

bool LoadsEmpty(const char* path)
{
    Zan::ZanData document;
    return document.LoadFile(path, false) && document.layers.empty();
}

void BM_DroppedParentsAgainstAllDebugOnly(benchmark::State& state)
{
    ServeDocuments();
    bool loaded = true;
    Bench::MeasureRatio(
        state, [&] { loaded = LoadsEmpty("control.zan") && loaded; },
        [&] { loaded = LoadsEmpty("dropped.zan") && loaded; });
    if (!loaded)
        state.SkipWithError("a document did not load with every layer dropped");
    state.counters["bytes"] = static_cast<double>(TheDocuments().dropped.size());
    state.counters["control_bytes"] = static_cast<double>(TheDocuments().control.size());
}

BENCHMARK(BM_DroppedParentsAgainstAllDebugOnly)->Unit(benchmark::kMillisecond);

}  // namespace
