// 10,000 quads a frame (25 effects of 400 quads) drawn by the effects' draw against the same
// quads as sprites and against the same vertex buffers drawn straight with one program, on the
// headless device; and the manager's Initialize with and without creating the built-in programs.
// "ratio" counters are measured in alternation within one run; llvmpipe rasterises on its own
// threads, so a frame may pay for the one before it: the separate benchmarks, each run alone
// (--benchmark_filter), are the figures to compare.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "bench/effect/common/Frames.h"
#include "effect/manager/FX.h"
#include "effect/runtime/DrawCall.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/render/DrawParams.h"
#include "effect/runtime/render/EmitterFields.h"
#include "effect/runtime/render/RenderContext.h"
#include "host/d3d9/D3D9.h"
#include "host/window/Window.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/effect/EmbeddedEffects.h"
#include "platform/graphics/sprite/Sprite.h"
#include "tools/fxbfile/FxbRecipes.h"
#include "tools/fxbfile/FxbWriter.h"

namespace {

// Ten thousand quads a frame in all (25 × 400), the count each frame benchmark reports as items.
constexpr int kEffects = 25;
constexpr int kQuadsPerEffect = 400;
// Per vertex: 12 bytes of position (three floats), 4 of colour, then 8 of coordinates that are
// written as zero.
constexpr int kVertexBytes = 24;  // position, colour, coordinates
using Clock = std::chrono::steady_clock;

// The window class's procedure answers every message with 0.
LRESULT Procedure(HWND, UINT, WPARAM, LPARAM) { return 0; }

namespace Fxb = ::Fixture::Fxb;

// The binary's one fixture, made by SharedFixture at first use. It lays the effects' quads and the
// sprites on the same 16-pixel grid, so each side of a comparison draws the same pixels.
struct Bench {
    Bench()
    {
        // The last argument 0 keeps an SDL_VIDEODRIVER already set in the environment, so a run
        // can choose another driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WNDCLASSEXA windowClass;
        windowClass.lpfnWndProc = Procedure;
        windowClass.lpszClassName = "effect-draw-bench";
        RegisterClassExA(&windowClass);
        window = CreateWindowExA("effect-draw-bench", "effect draw bench", 1280, 720);
        graphics = GX4::CreateGraphics();
        graphics->Create(window, 1280, 720, false);
        // The raw device is kept for the depth clear in Frame and for the shader-program calls in
        // BM_InitializeOverWithoutPrograms.
        device = (*graphics->GetDevice())->GetDevice();
        fx = std::static_pointer_cast<Orrery::FX>(Orrery::FX::Create());
        fx->Initialize(graphics, false);

        Fxb::File file = Fxb::OneQuad();
        file.root.children.clear();
        Fxb::Node quad = Fxb::QuadEmitter(1.0f);
        quad.size = 1160;
        quad.Word(788, 1);  // alpha blending
        file.root.Add(std::move(quad));
        // The image is built from the written file's bytes and relocated before any instance reads
        // Root() or Records().
        image = std::make_unique<pfx::fxsln::Image>(Fxb::Write(file).bytes);
        image->Relocate();

        const GX4::TextureHandle texture = graphics->CreateTexture(16, 16, D3DFMT_A8R8G8B8);
        const GX4::D3D9Effect::EmbeddedEffect spriteEffect = GX4::D3D9Effect::SpriteEffectData();
        effect = graphics->CreateEffect(spriteEffect.bytes, spriteEffect.length);
        for (int e = 0; e < kEffects; ++e) {
            // Each instance gets its own vertex buffer index. Straight and the destructor address
            // the instance's draw-table row and buffer by this index.
            const std::int32_t index = fx->AcquireVertexBuffer();
            pfx::Effect* instance = pfx::Effect::Create(pfx::Environment::Get(), image->Root(), *image);
            // Sets the count from kQuadsPerEffect before WriteVertices, which fills the locked
            // buffer. The loop below then overwrites those vertices with grid positions and keeps
            // going only while the first vertex pointer is non-null.
            instance->Slot0()->counterA[0] = kQuadsPerEffect;
            fx->LockVertexBuffer(index);
            instance->WriteVertices(&fx->GetDrawInfo());
            auto* out = static_cast<std::uint8_t*>(instance->Slot0()->drawTable.rows[index].records[0].firstVertex);
            for (int q = 0; q < kQuadsPerEffect && out; ++q) {
                // Quad n = e × 400 + q sits in column n % 80 and row n / 80 % 45, which is 80 × 45
                // cells of 16 pixels over 1280 × 720. For example, e = 2, q = 5 gives n = 805:
                // left 80, top 160. The 10,000 quads wrap the 3,600 cells almost three times.
                const float left = static_cast<float>((e * kQuadsPerEffect + q) % 80) * 16.0f;
                const float top = static_cast<float>((e * kQuadsPerEffect + q) / 80 % 45) * 16.0f;
                // Two triangles of three unindexed corners each, hence Straight's vertex count of
                // 400 × 6.
                const float corners[6][2] = {{left, top},      {left + 16, top},      {left, top + 16},
                                             {left + 16, top}, {left + 16, top + 16}, {left, top + 16}};
                for (const auto& corner : corners) {
                    const float position[3] = {corner[0], corner[1], 0.0f};
                    const std::uint32_t colour = 0x80FFFFFFu;
                    std::memcpy(out, position, 12);
                    std::memcpy(out + 12, &colour, 4);
                    std::memset(out + 16, 0, 8);
                    out += kVertexBytes;
                }
            }
            fx->UnlockVertexBuffer();
            effects.push_back({instance, index});
        }
        // Sprite i takes the same column and row formula as quad n, so sprite and quad positions
        // match one for one.
        for (int i = 0; i < kEffects * kQuadsPerEffect; ++i) {
            GX4::Sprite& sprite = sprites.emplace_back();
            sprite.Create(texture, 0.0f, 0.0f, 16.0f, 16.0f, 0.0f, 0.0f);
            sprite.SetEffect(effect, 0);
            sprite.Translate(static_cast<float>(i % 80) * 16.0f, static_cast<float>(i / 80 % 45) * 16.0f, 0.0f);
        }
    }

    // Instances and their buffers go back to the manager before Finalize, and sprites and the
    // sprite effect are dropped before the graphics object is released; the window goes last.
    ~Bench()
    {
        for (auto& [instance, index] : effects) {
            pfx::Effect::Delete(instance);
            fx->ReleaseVertexBuffer(index);
        }
        sprites.clear();
        effect.reset();
        fx->Finalize();
        fx.reset();
        graphics->Release();
        graphics.reset();
        Host::ReleaseWindow(window);
    }

    // Every side of the comparison pays the same scene begin, colour and depth clears, end and
    // present around its draw.
    template <class Draw>
    void Frame(Draw draw)
    {
        GX4::IGraphicsContext& context = **graphics->GetContext();
        context.BeginScene();
        context.Clear(0xFF000000);
        // Depth too: the sprites write depth 0, which would hide the next frame's quads at 0.
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        draw();
        context.EndScene();
        context.Present(0);
    }

    void Effects()
    {
        Frame([this] {
            // Selects each effect's own buffer before its Draw, since the draw reads from the
            // buffer currently set on the manager.
            for (auto& [instance, index] : effects) {
                fx->SetDrawVertexBuffer(index);
                instance->Draw(fx->GetDrawInfo());
            }
        });
    }

    void Sprites()
    {
        Frame([this] {
            // Ten thousand separate Render calls, one per sprite, each with the sprite effect set
            // in the constructor.
            for (GX4::Sprite& sprite : sprites) {
                sprite.Render();
            }
        });
    }

    // The same buffers, one program bound once, one stream and draw call an effect.
    void Straight()
    {
        Frame([this] {
            pfx::RenderContext& renderer = pfx::RenderContext::Get();
            // Default states are applied once per frame here, where Effects leaves state handling
            // to each instance's Draw.
            renderer.ApplyDefaultStates(fx->GetDrawInfo());
            // The emitter's own states (blending on, culling off), then its program.
            pfx::SetEmitterRenderStates(renderer, *image, image->Records()[1], pfx::kDrawQuad, fx->GetDrawInfo());
            // The program is chosen once per frame. The loop below changes only the stream source
            // and draw per effect.
            renderer.programFlags = 1;
            renderer.ApplyTableProgram();
            pfx::VertexManagerInterface& vertices = *pfx::Environment::Get().vertexManager;
            for (auto& [instance, index] : effects) {
                fx->SetDrawVertexBuffer(index);
                pfx::DrawCall call;
                // The first vertex comes from the instance's draw table at this buffer's index,
                // which is where the constructor wrote its quads.
                call.firstVertex = instance->Slot0()->drawTable.rows[index].records[0].firstVertex;
                call.stride = kVertexBytes;
                call.vertexCount = kQuadsPerEffect * 6;
                vertices.SetStreamSource(fx->GetDrawInfo(), call);
                vertices.DrawPrimitive(fx->GetDrawInfo(), call);
            }
            // Restores the states changed above, so the next Effects or Sprites frame starts from
            // the same state.
            renderer.RestoreRenderStates(fx->GetDrawInfo());
        });
    }

    HWND window = nullptr;
    std::shared_ptr<GX4::IGraphics> graphics;
    IDirect3DDevice9* device = nullptr;
    std::shared_ptr<Orrery::FX> fx;
    std::unique_ptr<pfx::fxsln::Image> image;
    std::shared_ptr<GX4::D3D9Effect::Resource> effect;
    std::vector<std::pair<pfx::Effect*, std::int32_t>> effects;
    // A deque does not move existing sprites as the 10,000 are added one by one.
    std::deque<GX4::Sprite> sprites;
};

using ::Bench::Fx::BM_Frames;
// Each benchmark draws with the same shared fixture. Running each alone with a filter keeps one
// frame kind's rasteriser work from landing in another's timing.
BENCHMARK_TEMPLATE(BM_Frames, Bench, &Bench::Effects, kEffects * kQuadsPerEffect)
    ->Name("BM_EffectsDraw")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Frames, Bench, &Bench::Sprites, kEffects * kQuadsPerEffect)
    ->Name("BM_Sprites")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Frames, Bench, &Bench::Straight, kEffects * kQuadsPerEffect)
    ->Name("BM_StraightOneProgram")->Unit(benchmark::kMillisecond);

// Times Effects, Sprites and Straight in turn with a steady clock each iteration and sums each
// side. A counter is the effects' total over another side's, or 0 if that side measured nothing.
// For example, 3 ms against 6 ms of sprites gives over_sprites 0.5.
void BM_EffectsOverOthers(benchmark::State& state)
{
    Bench& fixture = ::Bench::Fx::SharedFixture<Bench>();
    double effects = 0.0;
    double sprites = 0.0;
    double straight = 0.0;
    for (auto _ : state) {
        const auto a = Clock::now();
        fixture.Effects();
        const auto b = Clock::now();
        fixture.Sprites();
        const auto c = Clock::now();
        fixture.Straight();
        const auto d = Clock::now();
        effects += std::chrono::duration<double>(b - a).count();
        sprites += std::chrono::duration<double>(c - b).count();
        straight += std::chrono::duration<double>(d - c).count();
    }
    state.counters["over_sprites"] = sprites > 0.0 ? effects / sprites : 0.0;
    state.counters["over_straight"] = straight > 0.0 ? effects / straight : 0.0;
}
BENCHMARK(BM_EffectsOverOthers)->Unit(benchmark::kMillisecond)->Iterations(30);

// The manager's start with the built-in programs against the same start that skips them.
void BM_InitializeOverWithoutPrograms(benchmark::State& state)
{
    Bench& fixture = ::Bench::Fx::SharedFixture<Bench>();
    double with = 0.0;
    double programs = 0.0;
    for (auto _ : state) {
        // A fresh manager each iteration, so every Initialize is timed from a cold start on the
        // shared graphics.
        auto manager = std::static_pointer_cast<Orrery::FX>(Orrery::FX::Create());
        const auto a = Clock::now();
        manager->Initialize(fixture.graphics, false);
        const auto b = Clock::now();
        manager->Finalize();
        // The programs live in the process-wide RenderContext. Releasing them here lets the next
        // timed span measure creating them from none.
        pfx::RenderContext::Get().ReleaseShaderPrograms();
        const auto c = Clock::now();
        pfx::RenderContext::Get().CreateShaderPrograms(fixture.device);
        const auto d = Clock::now();
        pfx::RenderContext::Get().ReleaseShaderPrograms();
        with += std::chrono::duration<double>(b - a).count();
        programs += std::chrono::duration<double>(d - c).count();
    }
    // The start without programs is derived, not run. For example, 12 ms with programs and 9 ms of
    // programs give 3 ms without and a ratio of 4.
    const double without = with - programs;
    state.counters["ratio"] = without > 0.0 ? with / without : 0.0;
    // Means per iteration, in milliseconds, over the fixed 10 iterations.
    state.counters["initialize_ms"] = with * 1000.0 / static_cast<double>(state.iterations());
    state.counters["programs_ms"] = programs * 1000.0 / static_cast<double>(state.iterations());
    // Put the shared manager's programs back.
    pfx::RenderContext::Get().CreateShaderPrograms(fixture.device);
}
BENCHMARK(BM_InitializeOverWithoutPrograms)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
