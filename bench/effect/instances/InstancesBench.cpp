// 200 effects advanced one frame per cycle through the loader (SetWorldMatrix, Update and
// WriteVertices of their instances) against calling the same instance functions directly; and taking an
// instance from a binary's pool against building one of a 64-emitter image.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "effect/manager/FX.h"
#include "effect/manager/FXBinary.h"
#include "effect/manager/FXEffect.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/math/Matrix.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/fxbfile/FxbRecipes.h"

namespace {

namespace Fxb = Fixture::Fxb;
// The number of small-file instances or effects that each per-frame benchmark drives.
constexpr int kEffects = 200;

// Writes a one-quad file and a 64-emitter file into an fxsln subfolder, then loads both as
// binaries through one FX that all four benchmarks share.
struct Setup {
    Setup()
    {
        folder = std::filesystem::temp_directory_path() / ("vireo-bench-fxi-" + std::to_string(std::random_device{}()));
        // Creates the fxsln subfolder as well, because both files are written inside it.
        std::filesystem::create_directories(folder / "fxsln");
        Fxb::File small = Fxb::OneQuad();
        ::Fixture::WriteFile((folder / "fxsln/small.fxb").string(), Fxb::Write(small).bytes);
        Fxb::File wide;
        // The wide file puts 64 quad emitters directly under the root, each given a different
        // float from 0 to 63.
        for (int i = 0; i < 64; ++i) {
            wide.root.Add(Fxb::QuadEmitter(static_cast<float>(i)));
        }
        ::Fixture::WriteFile((folder / "fxsln/wide.fxb").string(), Fxb::Write(wide).bytes);
        // static_pointer_cast does not check the type; it assumes Create returns an FX, whose
        // testing hooks the loader benchmark calls.
        fx = std::static_pointer_cast<Orrery::FX>(Orrery::FX::Create());
        fx->Initialize(nullptr, true);
        small_ = fx->LoadBinary((folder / "fxsln/small.fxb").string());
        wide_ = fx->LoadBinary((folder / "fxsln/wide.fxb").string());
    }
    ~Setup()
    {
        // Releases in reverse order of creation: the two binaries before the FX that loaded them,
        // then the files on disk.
        wide_.reset();
        small_.reset();
        fx.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::shared_ptr<Orrery::FX> fx;
    std::shared_ptr<Orrery::IFXBinary> small_;
    std::shared_ptr<Orrery::IFXBinary> wide_;
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

void BM_DirectInstanceCalls(benchmark::State& state)
{
    Setup& s = Shared();
    // The 200 instances come from the small binary and go back to it after the timed loop.
    std::vector<pfx::Effect*> instances;
    for (int i = 0; i < kEffects; ++i) {
        instances.push_back(s.small_->AcquireInstance());
    }
    const pfx::UpdateInfo info(1.0f, 65536, 1.0f);
    const pfx::math::Matrix world;
    for (auto _ : state) {
        for (pfx::Effect* instance : instances) {
            // The calls the effect object makes per frame: place, step, colour, write.
            instance->SetWorldMatrix(world.m);
            instance->Update(info);
            instance->Slot0()->instanceColour = pfx::math::Vector{1, 1, 1, 1};
            // Each instance's vertex write has its own lock and unlock, so the lock pair counts in
            // the per-instance cost.
            s.fx->LockVertexBuffer(0);
            instance->WriteVertices(&s.fx->GetDrawInfo());
            s.fx->UnlockVertexBuffer();
        }
    }
    for (pfx::Effect* instance : instances) {
        // Returns every acquired instance, so the small binary's pool is left holding them for any
        // later use.
        s.small_->ReleaseInstance(instance);
    }
}
BENCHMARK(BM_DirectInstanceCalls)->Unit(benchmark::kMicrosecond);

void BM_LoaderCycle(benchmark::State& state)
{
    Setup& s = Shared();
    std::vector<std::shared_ptr<Orrery::IFXEffect>> effects;
    for (int i = 0; i < kEffects; ++i) {
        // Each CreateEffect call uses the small binary. The effects become live through the
        // loader, which is why the next loop waits.
        effects.push_back(s.fx->CreateEffect(s.small_));
    }
    // Polls every millisecond until all 200 effects are live. There is no time limit, so the run
    // waits for as long as any effect fails to go live.
    while (s.fx->LiveEffectCount() < effects.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // From here on, each timed iteration advances the loader by exactly one explicit
    // RunLoaderCycleForTesting call.
    s.fx->StopLoaderForTesting();
    float frame = 0.0f;
    for (auto _ : state) {
        // Gives every effect the same frame number, 1, 2, 3 and so on, one step per iteration,
        // before each cycle.
        frame += 1.0f;
        for (const auto& effect : effects) {
            effect->SetFrame(frame);
        }
        s.fx->RunLoaderCycleForTesting();
    }
}
BENCHMARK(BM_LoaderCycle)->Unit(benchmark::kMicrosecond);

const pfx::fxsln::Image& WideImage()
{
    // The static_cast is unchecked; it assumes the wide binary object really is an FXBinary.
    return *static_cast<Orrery::FXBinary&>(*Shared().wide_).GetImage();
}

// Creation includes its tear-down, so the allocator returns to the same state each time.
void BM_CreateWide(benchmark::State& state)
{
    const pfx::fxsln::Image& image = WideImage();
    for (auto _ : state) {
        // Builds a full instance from the wide image's root; it is deleted in the same iteration.
        pfx::Effect* instance = pfx::Effect::Create(pfx::Environment::Get(), image.Root(), image);
        benchmark::DoNotOptimize(instance);
        pfx::Effect::Delete(instance);
    }
}
BENCHMARK(BM_CreateWide)->Unit(benchmark::kMicrosecond);

void BM_AcquireWideFromPool(benchmark::State& state)
{
    Orrery::IFXBinary& binary = *Shared().wide_;
    // One acquire and release before timing means the pool has already been used once when the
    // timed acquires start.
    binary.ReleaseInstance(binary.AcquireInstance());
    for (auto _ : state) {
        pfx::Effect* instance = binary.AcquireInstance();
        benchmark::DoNotOptimize(instance);
        binary.ReleaseInstance(instance);
    }
}
BENCHMARK(BM_AcquireWideFromPool)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
