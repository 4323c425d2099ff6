// Frames of N alpha-blended 32 x 32 sprites drawn through GX4::Sprite on the headless device at
// 1280 x 720 (clear, the sprites, present), for a rising N: the largest N whose frame stays
// within 16.6 ms is the sprite count of a 60 fps frame. The empty frame is the in-run baseline.
// Times: wall time per frame (what the frame rate sees) and the CPU of the whole process.

#include "host/window/Window.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/effect/EmbeddedEffects.h"
#include "platform/graphics/sprite/Sprite.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr float kSpriteSize = 32.0f;

LRESULT Procedure(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

struct Scene {
    Scene()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WNDCLASSEXA windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.lpszClassName = "sprite-bench";
        RegisterClassExA(&windowClass);
        window = CreateWindowExA("sprite-bench", "sprite bench", kWidth, kHeight);
        graphics = GX4::CreateGraphics();
        graphics->Create(window, kWidth, kHeight, false);
        const GX4::D3D9Effect::EmbeddedEffect data = GX4::D3D9Effect::SpriteEffectData();
        effect = graphics->CreateEffect(data.bytes, data.length);
        texture = graphics->CreateTexture(32, 32, D3DFMT_A8R8G8B8);
    }

    ~Scene()
    {
        sprites.clear();
        texture = GX4::TextureHandle();
        effect.reset();
        graphics->Release();
        graphics.reset();
        Host::ReleaseWindow(window);
    }

    // Sprites laid over the frame in rows, overlapping once the frame is covered.
    void Resize(int count)
    {
        const int perRow = kWidth / 16;
        const int rows = kHeight / 16;
        while (static_cast<int>(sprites.size()) > count)
            sprites.pop_back();
        while (static_cast<int>(sprites.size()) < count) {
            const int i = static_cast<int>(sprites.size());
            GX4::Sprite& sprite = sprites.emplace_back();
            sprite.Create(texture, 0.0f, 0.0f, kSpriteSize, kSpriteSize, 0.0f, 0.0f);
            sprite.SetEffect(effect, 0);
            sprite.Translate(static_cast<float>(i % perRow) * 16.0f, static_cast<float>((i / perRow) % rows) * 16.0f,
                             0.0f);
        }
    }

    void Frame()
    {
        GX4::IGraphicsContext& context = **graphics->GetContext();
        context.BeginScene();
        context.Clear(0xFF000000);
        for (GX4::Sprite& sprite : sprites)
            sprite.Render();
        context.EndScene();
        context.Present(0);
    }

    HWND window = nullptr;
    std::shared_ptr<GX4::IGraphics> graphics;
    std::shared_ptr<GX4::D3D9Effect::Resource> effect;
    GX4::TextureHandle texture;
    std::deque<GX4::Sprite> sprites;
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void SpritesPerFrame(benchmark::State& state)
{
    Scene& scene = Shared();
    scene.Resize(static_cast<int>(state.range(0)));
    scene.Frame();
    for (auto _ : state)
        scene.Frame();
    state.counters["sprites"] = static_cast<double>(state.range(0));
}

BENCHMARK(SpritesPerFrame)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
