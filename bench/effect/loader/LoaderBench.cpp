// One loader cycle over 200 live effects against the same Update calls in a plain loop over
// shared pointers: the cost of the weak list, the request queue and the bookkeeping.
// Each fake Update does 64 matrix products, about what a small effect's step costs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "effect/manager/FX.h"
#include "effect/manager/IFXEffect.h"
#include "effect/runtime/math/Matrix.h"

namespace {

// 200 fake effects each run 64 matrix products per Update.
constexpr int kEffects = 200;
constexpr int kProducts = 64;

// Every interface method is empty except GetShared, CreateInstance (always true), IsFinished
// (always false) and Update. Nothing in the effect itself ever signals that it has ended.
class MatrixEffect final : public Orrery::IFXEffect, public std::enable_shared_from_this<MatrixEffect> {
public:
    // shared_from_this needs the object to be owned by a shared_ptr; MakeEffects creates each one
    // with make_shared, which meets this.
    std::shared_ptr<IFXEffect> GetShared() override { return shared_from_this(); }
    bool CreateInstance() override { return true; }
    void OnLostDevice() override {}
    void OnResetDevice() override {}
    void SetFrame(float) override {}
    void Draw() override {}
    void Rewind() override {}
    void Stop() override {}
    void SetWorldMatrix(const D3DXMATRIX*) override {}
    void SetColor(float, float, float, float) override {}
    void SetColorVector(const D3DXVECTOR4*) override {}
    void SetOffset(float, float, float) override {}
    void SetOffsetVector(const D3DXVECTOR4*) override {}
    bool IsFinished() override { return false; }
    bool Update() override
    {
        for (int i = 0; i < kProducts; ++i) {
            // Multiplies state_ by the small Z rotation in place, 64 times per call.
            pfx::math::Matrix::Multiply(state_, state_, step_);
        }
        // Keeps the matrix result observable so the products are not optimised out.
        benchmark::DoNotOptimize(state_);
        return true;
    }

private:
    pfx::math::Matrix state_;
    // Each object builds its own step matrix, a 0.001 rotation about Z, when it is constructed.
    pfx::math::Matrix step_ = [] {
        pfx::math::Matrix m;
        pfx::math::Matrix::RotateZ(0.001f, m);
        return m;
    }();
};

std::vector<std::shared_ptr<MatrixEffect>> MakeEffects()
{
    std::vector<std::shared_ptr<MatrixEffect>> effects;
    for (int i = 0; i < kEffects; ++i) {
        effects.push_back(std::make_shared<MatrixEffect>());
    }
    return effects;
}

void BM_PlainLoop(benchmark::State& state)
{
    // The effects are built before timing starts, so only the 200 virtual Update calls are
    // measured.
    const auto effects = MakeEffects();
    for (auto _ : state) {
        for (const auto& effect : effects) {
            effect->Update();
        }
    }
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

void BM_LoaderCycle(benchmark::State& state)
{
    const auto effects = MakeEffects();
    // This benchmark uses its own FX, built and loaded before the timed loop.
    auto fx = std::static_pointer_cast<Orrery::FX>(Orrery::FX::Create());
    fx->Initialize(nullptr, true);
    for (const auto& effect : effects) {
        fx->RequestLoad(effect);
    }
    // Waits without any time limit until the loader reports all 200 requested effects live.
    while (fx->LiveEffectCount() < effects.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stops the loader's own running, so each timed iteration is exactly one explicit cycle.
    fx->StopLoaderForTesting();
    for (auto _ : state) {
        fx->RunLoaderCycleForTesting();
    }
}
BENCHMARK(BM_LoaderCycle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
