// A command slot of 2,000 sprite-drawing routines executed from the render function, against
// drawing the same sprites in a plain loop, on the headless device. "ratio" is the slot's time
// over the loop's, measured in alternation within one run (target <= 1.1).

#include "core/script/bind/Sqrat.h"
#include "bench/support/HeadlessEngine.h"
#include "app/system/System.h"
#include "engine/render/CommandSlot.h"
#include "engine/render/Manager.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/sprite/Sprite.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>

namespace {

// Laid out 80 to a row, 16 pixels apart, these fill 25 rows: a block 1280 wide and 400 high.
constexpr int kSprites = 2000;

// Builds one headless engine with 2,000 sprites, and a command slot holding one routine per
// sprite. It also installs a script render function that executes the slot, so the same sprites
// can be drawn directly or through the slot.
struct Fixture {
    // The engine is declared first among the members, so it is built before graphics, vm and
    // system copy from it.
    Fixture() : engine("render-bench", 1280, 720), graphics(engine.graphics), vm(engine.vm), system(engine.system)
    {
        const Sqrat::Table orrery(*system->GetScriptTable());
        system->CreateRenderer(orrery, graphics);
        const Sqrat::Object renderer = orrery.GetSlot("renderer");
        // GetInstance reads the renderer object at the top of the stack; the pop then restores the
        // stack.
        sq_pushobject(vm, renderer.GetObject());
        manager = Sqrat::GetInstance<Orrery::Renderer::Manager>(vm, -1);
        sq_pop(vm, 1);

        const GX4::TextureHandle texture = graphics->CreateTexture(16, 16, D3DFMT_A8R8G8B8);
        slot = manager->CreateCommandSlot("main");
        for (int i = 0; i < kSprites; ++i) {
            // A deque keeps each sprite's address fixed as more are added, which the references
            // captured by the routines need.
            GX4::Sprite& sprite = sprites.emplace_back();
            sprite.Create(texture, 0.0f, 0.0f, 16.0f, 16.0f, 0.0f, 0.0f);
            sprite.SetEffect(*system->GetEffect(0), 0);
            sprite.Translate(static_cast<float>(i % 80) * 16.0f, static_cast<float>(i / 80) * 16.0f, 0.0f);
            slot->Connect(0, [&sprite] { sprite.Render(); });
        }
        // Compiling pushes a closure; calling it with the root table as its one argument defines
        // Render, and the pop removes the closure.
        const std::string source = "function Render() { main.Execute(); }";
        HSQUIRRELVM render = manager->RenderMachine();
        sq_compilebuffer(render, source.c_str(), static_cast<SQInteger>(source.size()), "bench", SQFalse);
        sq_pushroottable(render);
        sq_call(render, 1, SQFalse, SQFalse);
        sq_pop(render, 1);
        manager->SetRenderFunction("Render");
    }

    ~Fixture()
    {
        // The slot goes first, so no routine outlives the sprite it refers to.
        slot.reset();
        sprites.clear();
    }

    // Both paths go through the same scene begin, clear, end and present, so they differ only in
    // how the sprites are drawn.
    template <class Draw>
    void Frame(Draw draw)
    {
        GX4::IGraphicsContext& context = **graphics->GetContext();
        context.BeginScene();
        context.Clear(0xFF000000);
        draw();
        context.EndScene();
        context.Present(0);
    }

    void PlainLoop()
    {
        Frame([this] {
            for (GX4::Sprite& sprite : sprites)
                sprite.Render();
        });
    }

    void ThroughSlot()
    {
        Frame([this] { system->Draw(); });
    }

    Bench::HeadlessEngine engine;
    std::shared_ptr<GX4::IGraphics> graphics;
    HSQUIRRELVM vm = nullptr;
    std::shared_ptr<Orrery::System> system;
    Orrery::Renderer::Manager* manager = nullptr;
    std::shared_ptr<Orrery::Renderer::CommandSlot> slot;
    std::deque<GX4::Sprite> sprites;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_SpritesInAPlainLoop(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state)
        fixture.PlainLoop();
    // Counts 2,000 sprites an iteration, so the reported rate is per sprite.
    state.SetItemsProcessed(state.iterations() * kSprites);
}

void BM_SpritesThroughASlot(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state)
        fixture.ThroughSlot();
    state.SetItemsProcessed(state.iterations() * kSprites);
}

void BM_SlotOverPlainLoop(benchmark::State& state)
{
    Fixture& fixture = Shared();
    Bench::MeasureRatio(state, [&] { fixture.PlainLoop(); }, [&] { fixture.ThroughSlot(); });
}

BENCHMARK(BM_SpritesInAPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesThroughASlot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlotOverPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
