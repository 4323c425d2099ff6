// Loading an animation data file of 500 takes (four key frames each: a sprite layer, a body box
// and a second-list box) against loading and decoding its four 512 x 512 sprite sheets alone,
// on the headless device. "ratio" is the file's time over the sheets' time, measured in
// alternation within one run (target <= 1.5).

#include "bench/support/HeadlessEngine.h"
#include "app/system/System.h"
#include "engine/animation/AnimationFileReader.h"
#include "engine/animation/AnimationResources.h"
#include "engine/animation/AnimationSetData.h"
#include "host/d3d9/Screenshot.h"
#include "platform/graphics/IGraphics.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/animfile/SpriteSheet.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/bytewriter/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kTakes = 500;
constexpr int kSheets = 4;
constexpr int kSheetSide = 512;

std::string SheetName(int i)
{
    return "sheet" + std::to_string(i) + ".png";
}

struct AnimationBench {
    // Members are initialized in declaration order, so the engine must stay declared before
    // graphics and resources, which are taken from it here.
    AnimationBench() : folder("/tmp/animation-bench"), engine("animation-bench", 640, 360), graphics(engine.graphics)
    {
        resources = Orrery::AnimationResources::Of(engine.system.get());

        using namespace Fixture::Animation;
        File file;
        for (int i = 0; i < kSheets; ++i) {
            Host::WritePng(folder.Path(SheetName(i)), SheetImage(kSheetSide, kSheetSide, 32, 32 + i));
            sheets.push_back(folder.Path(SheetName(i)));
            file.textures.push_back(NamedTexture(SheetName(i)));
        }
        for (int t = 0; t < kTakes; ++t) {
            // Take t draws from sheet t % kSheets, so each of the four sheets serves 125 takes and
            // every texture the file names is used.
            Take take = CellTake(t, t % kSheets, {4, 4, 4, 4}, 32, 32);
            for (KeyFrame& k : take.keyFrames) {
                k.hasBody = true;
                k.body = {0, 0, 31, 31, 0};
                k.secondBoxes = {{4, 4, 27, 27, 0}};
            }
            file.takes.push_back(take);
        }
        // The file is written once, here; every LoadFile call reads this same file.
        path = folder.Write("bench.anm", WriteAnimationFile(file));
    }

    // The sets and textures go before the engine.
    ~AnimationBench() { resources = {}; }

    // Each call fills a fresh set that is destroyed at return, so its teardown is timed with the
    // load. A failed load aborts the run rather than timing a partial one.
    void LoadFile()
    {
        Orrery::AnimationSetData set;
        if (!Orrery::LoadAnimationFile(set, path, nullptr, resources))
            std::abort();
        benchmark::DoNotOptimize(set.takes.size());
    }

    // Loads the same PNG paths the file names, so both sides decode the same images.
    void LoadSheets()
    {
        std::vector<GX4::TextureHandle> textures;
        for (const std::string& sheet : sheets)
            textures.push_back(graphics->LoadTexture(sheet.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        benchmark::DoNotOptimize(textures.data());
    }

    Fixture::ScratchFolder folder;
    Bench::HeadlessEngine engine;
    std::shared_ptr<GX4::IGraphics> graphics;
    Orrery::AnimationResources resources;
    std::vector<std::string> sheets;
    std::string path;
};

AnimationBench& Shared()
{
    // Built on first use, which happens before any timing loop starts. The folder, sheets and file
    // are made once and shared by all three benchmarks.
    static AnimationBench fixture;
    return fixture;
}

void BM_SheetsAlone(benchmark::State& state)
{
    AnimationBench& fixture = Shared();
    for (auto _ : state)
        fixture.LoadSheets();
}

void BM_AnimationFile(benchmark::State& state)
{
    AnimationBench& fixture = Shared();
    for (auto _ : state)
        fixture.LoadFile();
    // One item per take loaded, so 10 iterations count 5,000 items.
    state.SetItemsProcessed(state.iterations() * kTakes);
}

void BM_FileOverSheets(benchmark::State& state)
{
    AnimationBench& fixture = Shared();
    // The sheets are passed first as the baseline and the file second, the same order as
    // BM_ActorFrameOverSprites.
    Bench::MeasureRatio(state, [&] { fixture.LoadSheets(); }, [&] { fixture.LoadFile(); });
}

BENCHMARK(BM_SheetsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimationFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileOverSheets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
