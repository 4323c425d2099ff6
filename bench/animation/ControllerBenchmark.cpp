// 2,000 2D controllers updated and prepared for drawing every tick, each key frame holding a
// sprite layer, a body box and a second-list box: controllers that change key frame every tick
// against the same controllers on key frames that last. "ratio" is the changing ticks' time over
// the steady ticks' time, measured in alternation within one run (target <= 3);
// "allocations_per_tick" counts operator new calls per changing tick after warm-up (target 0).
// The key frames of that take keep their boxes, as consecutive key frames often do; a third
// group whose every key frame has boxes of its own gives the cost of moving the boxes beside
// ("BM_NewBoxesOverSteady", no target).

#include "bench/support/HeadlessEngine.h"
#include "core/script/bind/Sqrat.h"
#include "app/system/System.h"
#include "engine/animation/AnimationController2D.h"
#include "engine/animation/AnimationSet2D.h"
#include "host/d3d9/Screenshot.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/animfile/SpriteSheet.h"
#include "tools/bytewriter/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<std::size_t> allocations{0};

}  // namespace

// The counting operator new hands out malloc memory; the compiler cannot see the pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

#pragma GCC diagnostic pop

namespace {

constexpr int kControllers = 2000;
constexpr std::int32_t kChanging = 0;
constexpr std::int32_t kSteady = 1;
constexpr std::int32_t kNewBoxes = 2;

struct ControllerBench {
    ControllerBench() : folder("/tmp/controller-bench"), engine("controller-bench", 640, 360)
    {
        using namespace Fixture::Animation;
        Host::WritePng(folder.Path("sheet.png"), SheetImage(256, 32, 32, 32));
        File file;
        file.textures.push_back(NamedTexture("sheet.png"));
        for (auto [id, duration] : {std::pair{kChanging, std::int16_t{1}}, std::pair{kSteady, std::int16_t{30000}},
                                    std::pair{kNewBoxes, std::int16_t{1}}}) {
            Take take = CellTake(id, 0, {duration, duration, duration, duration}, 32, 32);
            std::int32_t shrink = 0;
            for (KeyFrame& k : take.keyFrames) {
                k.hasBody = true;
                k.body = {0, 0, 31 - shrink, 31, 0};
                k.secondBoxes = {{4, 4, 27 - shrink, 27, 0}};
                if (id == kNewBoxes)
                    ++shrink;
            }
            file.takes.push_back(take);
        }
        const std::string path = folder.Write("controllers.anm", WriteAnimationFile(file));
        set = Sqrat::SharedPoolAllocator<Orrery::AnimationSet2D>::Make(engine.vm);
        if (!set->LoadFile(path, nullptr))
            std::abort();
        for (std::int32_t motion : {kChanging, kSteady, kNewBoxes}) {
            std::vector<std::shared_ptr<Orrery::AnimationController2D>>& group =
                motion == kChanging ? changing : motion == kSteady ? steady : newBoxes;
            for (int i = 0; i < kControllers; ++i) {
                auto controller = Sqrat::SharedPoolAllocator<Orrery::AnimationController2D>::Make(engine.vm);
                controller->Init(set);
                if (!controller->SetMotion(motion, 0))
                    std::abort();
                group.push_back(controller);
            }
        }
    }

    ~ControllerBench()
    {
        changing.clear();
        steady.clear();
        newBoxes.clear();
        set.reset();
    }

    static void Tick(const std::vector<std::shared_ptr<Orrery::AnimationController2D>>& controllers)
    {
        for (const auto& controller : controllers) {
            controller->Update();
            controller->PrepareDraw();
        }
    }

    Fixture::ScratchFolder folder;
    Bench::HeadlessEngine engine;
    std::shared_ptr<Orrery::AnimationSet2D> set;
    std::vector<std::shared_ptr<Orrery::AnimationController2D>> changing;
    std::vector<std::shared_ptr<Orrery::AnimationController2D>> steady;
    std::vector<std::shared_ptr<Orrery::AnimationController2D>> newBoxes;
};

ControllerBench& Shared()
{
    static ControllerBench fixture;
    return fixture;
}

void BM_SteadyTick(benchmark::State& state)
{
    ControllerBench& fixture = Shared();
    for (auto _ : state)
        ControllerBench::Tick(fixture.steady);
}

void BM_KeyFrameChangeTick(benchmark::State& state)
{
    ControllerBench& fixture = Shared();
    for (int warm = 0; warm < 8; ++warm)
        ControllerBench::Tick(fixture.changing);
    const std::size_t before = allocations.load();
    for (auto _ : state)
        ControllerBench::Tick(fixture.changing);
    const std::size_t made = allocations.load() - before;
    state.counters["allocations_per_tick"] =
        state.iterations() > 0 ? static_cast<double>(made) / static_cast<double>(state.iterations()) : 0.0;
}

void BM_KeyFrameChangeOverSteady(benchmark::State& state)
{
    ControllerBench& fixture = Shared();
    Bench::MeasureRatio(state, [&] { ControllerBench::Tick(fixture.steady); },
                        [&] { ControllerBench::Tick(fixture.changing); });
}

void BM_NewBoxesOverSteady(benchmark::State& state)
{
    ControllerBench& fixture = Shared();
    Bench::MeasureRatio(state, [&] { ControllerBench::Tick(fixture.steady); },
                        [&] { ControllerBench::Tick(fixture.newBoxes); });
}

BENCHMARK(BM_SteadyTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyFrameChangeTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyFrameChangeOverSteady)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewBoxesOverSteady)->Unit(benchmark::kMicrosecond);

}  // namespace
