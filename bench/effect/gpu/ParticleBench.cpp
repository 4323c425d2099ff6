// A 128 x 128 GPU-particle pool stepped (update pass) and drawn (draw pass) every frame, against
// 16,384 point sprites drawn from a plain vertex buffer with the point-sprite program, on the
// headless device. Both sides draw 2-pixel sprites of the pool's default soft dot with the same
// blend mode and point states (BM_SpriteCoverage counts the pixels each lights). Every frame
// ends with glFinish, so the rasteriser threads' work is inside the frame that caused it;
// "process_cpu_ms" is the CPU of all threads per frame. BM_GpuPoolDrawOnly draws the pool
// without a step (the update pass's share is the difference). Run each benchmark alone
// (--benchmark_filter) or several with --benchmark_enable_random_interleaving; BM_GpuPoolOverPlain
// alternates the two frames within one run.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "bench/effect/common/Frames.h"
#include "bench/support/HeadlessEngine.h"
#include "effect/manager/FX.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/runtime/render/DrawParams.h"
#include "effect/runtime/render/GpuParticlePrograms.h"
#include "effect/runtime/render/RenderContext.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"

namespace {

constexpr int kSide = 128;
constexpr int kParticles = kSide * kSide;
constexpr float kSpritePixels = 2.0f;
constexpr int kWarmUpFrames = 200;

DWORD FloatBits(float value)
{
    DWORD bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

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
        // Slow enough that the particles stay on the screen for thousands of frames: a pool
        // drifting off it would get cheaper the longer it runs.
        e.velocityVariance = {0.02f, 0.02f, 0, 0};
        e.size[0] = e.size[1] = kSpritePixels / (2.0f * kSide);
        e.blendMode = 1;
        state.generation = &generation;
        // The point-sprite layout: x, y, z, size, colour. The default projection makes clip z
        // -z / 1000, and the program's size is scale x size / clip z: at z -500 with scale 0.5
        // a sprite is 2 pixels across, as the pool's are. Sprites sit between pixel centres.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kParticles) * 20);
        for (int i = 0; i < kParticles; ++i) {
            const float v[4] = {40.5f + static_cast<float>(i % kSide) * 9.0f,
                                20.5f + static_cast<float>(i / kSide) * 5.0f, -500.0f, kSpritePixels};
            const std::uint32_t colour = 0xFFFFFFFFu;
            std::memcpy(&bytes[i * 20], v, 16);
            std::memcpy(&bytes[i * 20 + 16], &colour, 4);
        }
        device->CreateVertexBuffer(static_cast<UINT>(bytes.size()), 0, 0, D3DPOOL_MANAGED, &points, nullptr);
        void* bits = nullptr;
        points->Lock(0, 0, &bits, 0);
        std::memcpy(bits, bytes.data(), bytes.size());
        points->Unlock();
        // Until the allocator and the driver have seen the largest blocks a frame needs, the
        // first hundred or so frames cost several times the later ones.
        for (int i = 0; i < kWarmUpFrames; ++i) {
            Pool();
            Plain();
        }
    }

    ~ParticleBench()
    {
        points->Release();
        state.ReleaseDeviceObjects();
        fx->Finalize();
        fx.reset();
    }

    // One frame into the window, or into target when given.
    template <class Draw>
    void Frame(Draw draw, IDirect3DSurface9* target = nullptr)
    {
        GX4::IGraphicsContext& context = **graphics->GetContext();
        context.BeginScene();
        IDirect3DSurface9* window = nullptr;
        if (target) {
            device->GetRenderTarget(0, &window);
            device->SetRenderTarget(0, target);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        } else {
            context.Clear(0xFF000000);
        }
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        pfx::RenderContext& renderer = pfx::RenderContext::Get();
        renderer.ApplyDefaultStates(fx->GetDrawInfo());
        draw();
        renderer.RestoreRenderStates(fx->GetDrawInfo());
        if (window) {
            device->SetRenderTarget(0, window);
            window->Release();
        }
        context.EndScene();
        context.Present(0);
        glFinish();
    }

    void Pool(IDirect3DSurface9* target = nullptr)
    {
        Frame(
            [this] {
                state.stepped = 1;
                pfx::DrawMassParticle(fx->GetDrawInfo(), state, pfx::DrawParams{});
            },
            target);
    }

    void PoolDrawOnly()
    {
        Frame([this] {
            state.stepped = 0;
            pfx::DrawMassParticle(fx->GetDrawInfo(), state, pfx::DrawParams{});
        });
    }

    void Plain(IDirect3DSurface9* target = nullptr)
    {
        Frame(
            [this] {
                pfx::RenderContext& renderer = pfx::RenderContext::Get();
                renderer.pointSpriteScale = 0.5f;
                renderer.programFlags = 0;
                renderer.ApplyProgram(&renderer.programs->PointSprite(), pfx::ProgramMode::PointSprite);
                renderer.SetBlendMode(1, fx->GetDrawInfo());
                // The point states and the texture of the pool's draw pass.
                device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
                device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
                device->SetRenderState(D3DRS_POINTSIZE_MIN, FloatBits(0.0f));
                device->SetRenderState(D3DRS_POINTSIZE_MAX, FloatBits(100.0f));
                device->SetTexture(0, renderer.gpuPrograms->DefaultTexture());
                device->SetStreamSource(0, points, 0, 20);
                device->DrawPrimitive(D3DPT_POINTLIST, 0, kParticles);
                device->SetStreamSource(0, nullptr, 0, 0);
                device->SetTexture(0, nullptr);
                device->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
                device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
            },
            target);
    }

    ::Bench::HeadlessEngine engine;
    std::shared_ptr<GX4::IGraphics> graphics;
    IDirect3DDevice9* device = nullptr;
    std::shared_ptr<Orrery::FX> fx;
    pfx::prim::massparticle::Primitive generation;
    pfx::GpuParticleState state;
    IDirect3DVertexBuffer9* points = nullptr;
};

ParticleBench& Particles()
{
    return ::Bench::Fx::SharedFixture<ParticleBench>();
}

template <void (*Draw)(ParticleBench&)>
void BM_ParticleFrame(benchmark::State& state)
{
    ParticleBench& fixture = Particles();
    Draw(fixture);
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        Draw(fixture);
    }
    const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    state.counters["process_cpu_ms"] = 1000.0 * cpu / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void PoolFrame(ParticleBench& fixture) { fixture.Pool(); }
void PoolDrawOnlyFrame(ParticleBench& fixture) { fixture.PoolDrawOnly(); }
void PlainFrame(ParticleBench& fixture) { fixture.Plain(); }

BENCHMARK_TEMPLATE(BM_ParticleFrame, PoolFrame)->Name("BM_GpuPoolUpdateAndDraw")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ParticleFrame, PoolDrawOnlyFrame)->Name("BM_GpuPoolDrawOnly")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ParticleFrame, PlainFrame)->Name("BM_PlainPointSprites")->Unit(benchmark::kMillisecond);

void BM_GpuPoolOverPlain(benchmark::State& state)
{
    ParticleBench& fixture = Particles();
    ::Bench::MeasureRatio(state, [&] { fixture.Plain(); }, [&] { fixture.Pool(); });
}
BENCHMARK(BM_GpuPoolOverPlain)->Unit(benchmark::kMillisecond)->Iterations(50);

// The pixels (of 1280 x 720) each side lights, read from a render target drawn like the window.
// Both sides' sprites cover 4 pixel centres each; the dot lights all four where a sprite sits
// between pixel centres (the plain grid) and fewer where one sits near a centre (random pool).
void BM_SpriteCoverage(benchmark::State& state)
{
    ParticleBench& fixture = Particles();
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    fixture.device->CreateTexture(1280, 720, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                  nullptr);
    texture->GetSurfaceLevel(0, &surface);
    const auto lit = [&] {
        std::vector<float> rgba;
        UINT width = 0, height = 0;
        Host::D3D9TestHooks::ReadFloatPixels(fixture.device, surface, rgba, width, height);
        double count = 0.0;
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            count += rgba[i] > 0.01f ? 1.0 : 0.0;
        }
        return count;
    };
    double pool = 0.0, plain = 0.0;
    for (auto _ : state) {
        fixture.Pool(surface);
        pool = lit();
        fixture.Plain(surface);
        plain = lit();
    }
    // The pool's sprite size is the colour-size map's w over clip w (1 here).
    std::vector<float> sizes;
    UINT side = 0;
    Host::D3D9TestHooks::ReadFloatPixels(fixture.device, fixture.state.colourSize.surface, sizes, side, side);
    double size = 0.0;
    for (std::size_t i = 3; i < sizes.size(); i += 4) {
        size += sizes[i];
    }
    state.counters["pool_sprite_pixels"] = sizes.empty() ? 0.0 : size / static_cast<double>(sizes.size() / 4);
    state.counters["pool_lit_pixels"] = pool;
    state.counters["plain_lit_pixels"] = plain;
    surface->Release();
    texture->Release();
}
BENCHMARK(BM_SpriteCoverage)->Iterations(1);

}  // namespace
