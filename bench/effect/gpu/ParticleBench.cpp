// A 128 x 128 GPU-particle pool stepped (update pass) and drawn (draw pass) every frame, against
// 16,384 point sprites of the same size drawn from a plain vertex buffer with the point-sprite
// program, on the headless device. Run each benchmark alone (--benchmark_filter), as for the
// model benchmark.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/effect/common/Frames.h"
#include "bench/support/HeadlessEngine.h"
#include "effect/manager/FX.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/runtime/render/DrawPaths.h"
#include "effect/runtime/render/RenderContext.h"
#include "host/d3d9/D3D9.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"

namespace {

constexpr int kSide = 128;
constexpr int kParticles = kSide * kSide;

struct ParticleBench {
    ParticleBench() : engine("effect-particle-bench", 1280, 720)
    {
        graphics = engine.graphics;
        device = (*graphics->GetDevice())->GetDevice();
        fx = std::static_pointer_cast<Orrery::FX>(Orrery::FX::Create());
        fx->Initialize(graphics, false);
        pfx::GpuParticleEmitter& e = state.emitter;
        e.maximumCount = kParticles;
        e.startDelay = -1;
        e.life = 1 << 20;
        e.positionInitial = {640, 360, 0, 0};
        e.positionVariance = {600, 340, 0, 0};
        e.velocityVariance = {1, 1, 0, 0};
        e.size[0] = e.size[1] = 2.0f / (2.0f * kSide);  // 2 pixels across
        e.blendMode = 1;
        state.generation = &generation;
        // The same points, straight from a buffer: position, colour, size.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kParticles) * 20);
        for (int i = 0; i < kParticles; ++i) {
            const float v[3] = {40.0f + static_cast<float>(i % kSide) * 9.0f, 20.0f + static_cast<float>(i / kSide) * 5.0f,
                                0.0f};
            const std::uint32_t colour = 0xFFFFFFFFu;
            const float size = 2.0f;
            std::memcpy(&bytes[i * 20], v, 12);
            std::memcpy(&bytes[i * 20 + 12], &colour, 4);
            std::memcpy(&bytes[i * 20 + 16], &size, 4);
        }
        device->CreateVertexBuffer(static_cast<UINT>(bytes.size()), 0, 0, D3DPOOL_MANAGED, &points, nullptr);
        void* bits = nullptr;
        points->Lock(0, 0, &bits, 0);
        std::memcpy(bits, bytes.data(), bytes.size());
        points->Unlock();
    }

    ~ParticleBench()
    {
        points->Release();
        state.ReleaseDeviceObjects();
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

    void Pool()
    {
        Frame([this] {
            state.stepped = 1;
            pfx::DrawMassParticle(fx->GetDrawInfo(), state, pfx::DrawParams{});
        });
    }

    void Plain()
    {
        Frame([this] {
            pfx::RenderContext& renderer = pfx::RenderContext::Get();
            renderer.pointSpriteScale = 1.0f;
            renderer.programFlags = 0;
            renderer.ApplyProgram(&renderer.programs->PointSprite(), pfx::ProgramMode::PointSprite);
            renderer.SetBlendMode(1, fx->GetDrawInfo());
            device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
            device->SetStreamSource(0, points, 0, 20);
            device->DrawPrimitive(D3DPT_POINTLIST, 0, kParticles);
            device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
        });
    }

    ::Bench::HeadlessEngine engine;
    std::shared_ptr<GX4::IGraphics> graphics;
    IDirect3DDevice9* device = nullptr;
    std::shared_ptr<Orrery::FX> fx;
    pfx::prim::massparticle::Primitive generation;
    pfx::GpuParticleState state;
    IDirect3DVertexBuffer9* points = nullptr;
};

using ::Bench::Fx::BM_Frames;
BENCHMARK_TEMPLATE(BM_Frames, ParticleBench, &ParticleBench::Pool, kParticles)
    ->Name("BM_GpuPoolUpdateAndDraw")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Frames, ParticleBench, &ParticleBench::Plain, kParticles)
    ->Name("BM_PlainPointSprites")->Unit(benchmark::kMillisecond);

void BM_GpuPoolOverPlain(benchmark::State& state)
{
    ParticleBench& fixture = ::Bench::Fx::SharedFixture<ParticleBench>();
    ::Bench::MeasureRatio(state, [&] { fixture.Plain(); }, [&] { fixture.Pool(); });
}
BENCHMARK(BM_GpuPoolOverPlain)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
