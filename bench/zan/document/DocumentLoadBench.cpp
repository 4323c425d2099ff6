// A document of 2,000 layers (one key frame and a 40-byte script each) and 500 image resources:
// LoadFile from memory against reading the same bytes and compiling the 2,001 scripts with the
// script machine, same run (bound: the load at most 2x that baseline); Clone reported beside.

#include <benchmark/benchmark.h>
#include <squirrel.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/view/ZanView.h"

namespace {

// Times loading a generated 2,000-layer, 500-resource document from memory against a baseline that
// reads the same bytes and compiles the same 2,001 scripts, and times cloning a loaded document.
// The fixture builds the file once, keeps every script text in order, and installs a reader
// factory that serves those bytes for any path. Each benchmark calls TheFixture() before timing,
// so registration and file generation stay out of the measured loops.
constexpr int kLayers = 2000;
constexpr int kResources = 500;

// "x<-1;" padded with spaces to 39 characters and its zero: 40 bytes.
std::string ScriptText(int i)
{
    char text[40];
    // For i = 7 this gives "v7 <- 7;" (8 characters), padded to 39 below; i = -1 becomes "v99999
    // <- -1;", a name no layer index from 0 to 1999 produces.
    std::snprintf(text, sizeof text, "v%d <- %d;", i < 0 ? 99999 : i, i);
    std::string padded(text);
    padded.resize(39, ' ');
    return padded;
}

struct Fixture {
    std::vector<std::uint8_t> file;
    std::vector<std::string> scripts;

    Fixture()
    {
        using namespace ZanFixture;
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        std::vector<Member> layers;
        for (int i = 0; i < kLayers; ++i) {
            scripts.push_back(ScriptText(i));
            // Layers share resource ids modulo 500, so layer 1234 points at resource 234 and every
            // resource is named by four layers.
            layers.push_back(MakeMember("Layer", LayerRecord({MakeMember("KeyFrame", KeyFrameRecord())}, {},
                                                             ScriptRecord(scripts.back()))
                                                     .Set(Int("layerID", i))
                                                     .Set(Int("resourceID", i % kResources))
                                                     .Set(Str("stName", "layer" + std::to_string(i)))));
        }
        std::vector<Member> resources;
        for (int i = 0; i < kResources; ++i)
            resources.push_back(MakeMember("ImageResource", ImageResourceRecord()
                                                                .Set(Int("resourceID", i))
                                                                .Set(Str("stTextureName", "img/" + std::to_string(i) + ".png"))));
        // The document's own script goes last, after the 2,000 layer scripts, so the baseline
        // compiles exactly the 2,001 scripts the file holds.
        scripts.push_back(ScriptText(-1));
        file = DocumentFile(DocumentRecord(layers, resources, ScriptRecord(scripts.back())));
        // The lambda captures a pointer to the static fixture's bytes, which live for the whole
        // program; each open yields a new memory stream over them.
        const std::vector<std::uint8_t>* bytes = &file;
        Zan::SetFileIOFactories([bytes](const char*) -> Zan::IFileIO* { return new Zan::MemoryFileIO(*bytes); },
                                [](const char*) -> Zan::IFileIO* { return nullptr; });
    }
};

Fixture& TheFixture()
{
    // Built on first call only, so every benchmark shares one file and one factory setup.
    static Fixture fixture;
    return fixture;
}

void BM_LoadFile(benchmark::State& state)
{
    TheFixture();
    for (auto _ : state) {
        Zan::ZanData document;
        // The layer count check keeps a partial load from being timed as a success.
        if (!document.LoadFile("doc.zan", false) || document.layers.size() != kLayers)
            state.SkipWithError("the document did not load");
        benchmark::DoNotOptimize(document.resources.data());
    }
}

// The bytes read through the same stream, and every script compiled.
void BM_ReadAndCompileBaseline(benchmark::State& state)
{
    Fixture& fixture = TheFixture();
    // One machine for all iterations keeps its creation out of the timing.
    HSQUIRRELVM v = sq_open(1024);
    std::vector<std::uint8_t> copy(fixture.file.size());
    for (auto _ : state) {
        std::unique_ptr<Zan::IFileIO> stream(Zan::OpenFileReader("doc.zan"));
        stream->Read(copy.data(), static_cast<int>(copy.size()));
        for (const std::string& script : fixture.scripts) {
            if (SQ_FAILED(sq_compilebuffer(v, script.c_str(), static_cast<SQInteger>(script.size()), "s", SQFalse)))
                state.SkipWithError("a script did not compile");
            // Each compile leaves its closure on the stack; popping it keeps the stack from
            // growing by 2,001 entries per iteration.
            sq_pop(v, 1);
        }
        benchmark::DoNotOptimize(copy.data());
    }
    sq_close(v);
}

void BM_Clone(benchmark::State& state)
{
    TheFixture();
    Zan::ZanData document;
    // Loaded once outside the loop so only Clone is timed.
    document.LoadFile("doc.zan", false);
    for (auto _ : state) {
        std::unique_ptr<Zan::ZanData> copy(document.Clone());
        benchmark::DoNotOptimize(copy.get());
    }
}

BENCHMARK(BM_ReadAndCompileBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
