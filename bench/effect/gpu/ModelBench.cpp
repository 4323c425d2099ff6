// 100 draws a frame of a 2,048-triangle tag-7 model through the model handle (animation, world
// matrices, command list, program and constants) against the same indexed draws straight through
// the device with the program bound once, on the headless device. Run each benchmark alone
// (--benchmark_filter): llvmpipe rasterises on its own threads, so a frame may pay for the one
// before it; "ratio" alternates the two within one run.

#include <benchmark/benchmark.h>

#include "bench/effect/common/Frames.h"
#include "bench/support/HeadlessEngine.h"
#include "effect/manager/FX.h"
#include "effect/manager/FXModelHandle.h"
#include "effect/runtime/render/ProgramFlags.h"
#include "effect/runtime/render/RenderContext.h"
#include "host/d3d9/D3D9.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "tools/fxmfile/FxmRecipes.h"

namespace {

constexpr int kDraws = 100;

struct ModelBench {
    ModelBench() : engine("effect-gpu-bench", 1280, 720)
    {
        graphics = engine.graphics;
        device = (*graphics->GetDevice())->GetDevice();
        fx = std::static_pointer_cast<Orrery::FX>(Orrery::FX::Create());
        fx->Initialize(graphics, false);
        // 32 x 32 cells of two triangles, 64 pixels across under the default projection.
        Fixture::Fxm::File file = Fixture::Fxm::OneNodeFile();
        file.AddMaterial(Fixture::Fxm::Material{}).AddMesh(Fixture::Fxm::Grid(32, 64.0f));
        model = std::make_unique<Orrery::FXModelHandle>(
            u"grid", pfx::model::ModelImage::Create(Fixture::Fxm::Write(file).bytes), device);
        pfx::math::Matrix::SetTranslationRow(world, 600.0f, 300.0f, 0.0f);
        state.worldMatrix = &world;
        state.materialSwitch = 1;
    }

    ~ModelBench()
    {
        model.reset();
        fx->Finalize();
        fx.reset();
    }

    template <class Draw>
    void Frame(Draw draw)
    {
        GX4::IGraphicsContext& context = **graphics->GetContext();
        context.BeginScene();
        context.Clear(0xFF000000);
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        pfx::RenderContext& renderer = pfx::RenderContext::Get();
        renderer.ApplyDefaultStates(fx->GetDrawInfo());
        draw();
        renderer.RestoreRenderStates(fx->GetDrawInfo());
        context.EndScene();
        context.Present(0);
    }

    void ThroughHandle()
    {
        Frame([this] {
            for (int i = 0; i < kDraws; ++i) {
                model->Draw(pfx::model::DrawParams{}, fx->GetDrawInfo(), state);
            }
        });
    }

    void Straight()
    {
        Frame([this] {
            pfx::RenderContext& renderer = pfx::RenderContext::Get();
            renderer.world = world;
            renderer.programFlags = pfx::kFlagLit;
            renderer.ApplyTableProgram();
            const pfx::model::MeshCommand& mesh = model->Image().Meshes()[0];
            const auto n = static_cast<UINT>(mesh.count);
            for (int i = 0; i < kDraws; ++i) {
                device->SetIndices(mesh.indexBuffer);
                device->SetStreamSource(0, mesh.vertexBuffer, 0, static_cast<UINT>(mesh.stride));
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, n, 0, n / 3);
            }
        });
    }

    ::Bench::HeadlessEngine engine;
    std::shared_ptr<GX4::IGraphics> graphics;
    IDirect3DDevice9* device = nullptr;
    std::shared_ptr<Orrery::FX> fx;
    std::unique_ptr<Orrery::FXModelHandle> model;
    pfx::math::Matrix world;
    pfx::model::DrawState state;
};

using ::Bench::Fx::BM_Frames;
BENCHMARK_TEMPLATE(BM_Frames, ModelBench, &ModelBench::ThroughHandle, kDraws)
    ->Name("BM_ModelThroughHandle")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Frames, ModelBench, &ModelBench::Straight, kDraws)
    ->Name("BM_ModelStraight")->Unit(benchmark::kMillisecond);

void BM_ModelOverStraight(benchmark::State& state)
{
    ModelBench& fixture = ::Bench::Fx::SharedFixture<ModelBench>();
    ::Bench::MeasureRatio(state, [&] { fixture.Straight(); }, [&] { fixture.ThroughHandle(); });
}
BENCHMARK(BM_ModelOverStraight)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
