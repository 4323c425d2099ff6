// 10,000 layout sprites a frame (transforms, Build, Render through the backend) against the
// same quads sent straight to the device (SetTexture, DrawPrimitiveUP), in the same run and on
// the same device. Each frame ends with a read of one pixel, so the rasteriser's work counts on
// both sides. Compare the two times: the sprite path should cost at most 1.3 times the plain one.

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/D3D9InterfaceIds.h"
#include "host/d3d9/Screenshot.h"
#include "zan/core/gx/zan_gx_common4.h"
#include "zan/core/sprite/Sprite.h"

namespace {

// Back buffer size; the placements below keep each 24 x 24 quad's corner inside it.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
// Quads drawn per frame on both sides, and the items counted per iteration.
constexpr int kSprites = 10000;
constexpr int kTextureSize = 32;

// Everything both benchmarks share, built once by TheScene: device, backend, texture, 10,000
// sprites and their fixed placements. Because of this, the two sides draw the same quads on the
// same device.
struct Scene {
    SDL_Window* window = nullptr;
    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<Zan::CZanDX_GXCommon> backend;
    Zan::TextureHandle texture;
    IDirect3DTexture9* raw = nullptr;
    std::vector<Zan::Sprite> sprites;
    // A sprite's fixed pose: position in pixels, angle in whole degrees, uniform scale, and a
    // colour whose top byte is alpha.
    struct Placement {
        float x, y, angle, scale;
        std::uint32_t color;
    };
    std::vector<Placement> placements;

    Scene()
    {
        // The last argument 0 keeps a driver already set in the environment; otherwise the
        // offscreen driver lets the run go on without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        // The host D3D9 layer is handed this SDL window, cast to an HWND, when the device is
        // created.
        window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        direct3D = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = kWidth;
        parameters.BackBufferHeight = kHeight;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = reinterpret_cast<HWND>(window);
        parameters.Windowed = 1;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(window),
                               D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device);
        // With no culling and no depth test, every quad is drawn whatever its winding or order.
        // Blending is on because every colour carries alpha 0x80.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        backend = std::make_unique<Zan::CZanDX_GXCommon>(device, nullptr);
        // Sprites reach the backend through this global, so it is set before any sprite is set up
        // and cleared first in the destructor.
        Zan::GraphicsInstance() = backend.get();
        texture = backend->CreateTexture(kTextureSize, kTextureSize, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, 1);
        void* found = nullptr;
        // The plain side needs the device texture itself; QueryInterface adds a reference, which
        // the destructor gives back.
        texture.Get()->QueryInterface(IID_IDirect3DTexture9, &found);
        raw = static_cast<IDirect3DTexture9*>(found);
        // Fixed seed, so the placements repeat from run to run; each linear congruential step
        // drops its low 8 bits.
        std::uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int i = 0; i < kSprites; ++i) {
            // Ranges: x in 0..615 and y in 0..335 keep a 24-pixel quad's corner inside 640 x 360,
            // angle is 0..359, scale is 0.5..1.49, and the colour is alpha 0x80 over 24 random RGB
            // bits.
            placements.push_back(Placement{static_cast<float>(next() % (kWidth - 24)),
                                           static_cast<float>(next() % (kHeight - 24)),
                                           static_cast<float>(next() % 360), 0.5f + (next() % 100) / 100.0f,
                                           0x80000000u | (next() & 0xFFFFFF)});
            Zan::Sprite sprite;
            // Every sprite gets the same setup; only its placement differs.
            sprite.Setup(texture, 0, 0, 24, 24, 0, 0);
            sprites.push_back(sprite);
        }
    }

    // The global is cleared first, so nothing reaches the backend while it goes. The sprites and
    // both texture references go before the backend that made the texture, and the device goes
    // before its Direct3D object.
    ~Scene()
    {
        Zan::GraphicsInstance() = nullptr;
        sprites.clear();
        raw->Release();
        texture = Zan::TextureHandle();
        backend.reset();
        device->Release();
        direct3D->Release();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Reading the back buffer makes the frame wait for the device to finish drawing, and
    // DoNotOptimize keeps the read from being dropped.
    void Finish()
    {
        Host::RgbaImage image;
        Host::ReadBackBuffer(device, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
};

// Built on the first call and shared by both benchmarks; destroyed at exit.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// What a layout does with a sprite each frame.
void Place(Zan::Sprite& sprite, const Scene::Placement& p)
{
    // Starting from ResetTransform makes the result depend only on p, whatever the sprite held
    // before.
    sprite.ResetTransform();
    // Scale and rotation both pivot on (12, 12), the centre of the 24 x 24 quad, before the move
    // to (x, y).
    sprite.Scale(p.scale, p.scale, 1.0f, 12.0f, 12.0f, 0.0f);
    sprite.Rotate(0.0f, 0.0f, p.angle, 12.0f, 12.0f, 0.0f);
    sprite.Translate(p.x, p.y, 0.0f);
    sprite.SetColor(p.color);
    // Build comes last, after every transform and the colour; the baseline reads Vertices() only
    // after it.
    sprite.Build(0.0f, 0.0f, 0.0f);
}

void BM_LayoutSprites(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Each frame clears, then places and renders every sprite, so the transform and Build cost is
    // timed along with the draw.
    for (auto _ : state) {
        scene.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        for (int i = 0; i < kSprites; ++i) {
            Zan::Sprite& sprite = scene.sprites[i];
            Place(sprite, scene.placements[i]);
            sprite.Render(0.0f, 0.0f, 0.0f);
        }
        scene.Finish();
    }
    // Items are sprites, so the rate reads as sprites per second.
    state.SetItemsProcessed(state.iterations() * kSprites);
}

// The baseline: the same quads, already placed, straight to the device.
void BM_QuadsStraightToDevice(benchmark::State& state)
{
    Scene& scene = TheScene();
    // The quads are placed on copies before the timed loop, leaving the scene's sprites untouched
    // for the other benchmark.
    std::vector<std::array<Zan::Sprite::Vertex, 4>> quads;
    for (int i = 0; i < kSprites; ++i) {
        Zan::Sprite sprite = scene.sprites[i];
        Place(sprite, scene.placements[i]);
        quads.push_back(sprite.Vertices());
    }
    for (auto _ : state) {
        scene.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        for (const auto& quad : quads) {
            // Texture and vertex format are set for each quad, and the texture is unbound after
            // it, so each draw carries its own state changes.
            scene.device->SetTexture(0, scene.raw);
            scene.device->SetFVF(Zan::Sprite::kVertexFormat);
            // Two triangles in a strip, from the quad's four vertices read out of client memory.
            scene.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(Zan::Sprite::Vertex));
            scene.device->SetTexture(0, nullptr);
        }
        scene.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}

// The baseline is registered first; both report in milliseconds and run at least 3 seconds.
BENCHMARK(BM_QuadsStraightToDevice)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_LayoutSprites)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
