// A 200 x 200 tile map (40,000 tiles of 32 x 32 from one chip sheet) on the GL device, each side
// against a baseline measured in the same iteration (Bench::MeasureRatio's "ratio" counter is
// measured time / baseline time):
// - TileMapUpdateRegion: the layout's UpdateRegion of a 1280 x 720 window that scrolls a little
//   every frame (the scan starts at the remembered hint), against a plain scan that tests every
//   tile's box against the window and collects the sprites of those inside (aim: at most 1/20;
//   "scannedShare" is the share of the tiles in the window's columns, which the scan visits);
// - TileMapDraw: the layout's Render of the visible tiles, against the same Zan::Sprites drawn
//   directly with the same filters (aim: at most 1.3);
// - TileMapDrawBatched: the layout's Render with the device's batching on, against it off
//   ("glDrawsBatched": the GL draws of a batched frame).
// Every drawn frame ends with a read of the back buffer, so the rasteriser's work counts on both
// sides.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/support/HeadlessEngine.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "host/d3d9/Screenshot.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "zan/core/resource/TextureResourceInfo.h"
#include "zan/view/chip/ChipResource.h"
#include "zan/view/chip/Map2DLayout.h"
#include "zan/core/gx/zan_gx_common4.h"
#include "zan/core/document/Layer.h"
#include "zan/core/sprite/IRenderable.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kTilesPerSide = 200;
constexpr int kTile = 32;
constexpr int kSheetCells = 8;  // an 8 x 8 sheet of 32 x 32 chips
constexpr int kMapSide = kTilesPerSide * kTile;

struct TileMapScene {
    TileMapScene()
    {
        device = (*engine.graphics->GetDevice())->GetDevice();
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        backend = std::make_unique<Zan::CZanDX_GXCommon>(device, engine.graphics);
        Zan::GraphicsInstance() = backend.get();

        auto* chips = new Zan::ChipResource();
        resource = chips->GetSelf();
        Zan::ReleaseReference(chips);
        chips->chipData = std::make_shared<Zan::ChipData>();
        auto sheet = std::make_shared<Zan::TextureResourceInfo>();
        sheet->resourceID = 1;
        sheet->texture = backend->CreateTexture(kSheetCells * kTile, kSheetCells * kTile, D3DFMT_A8R8G8B8,
                                                D3DPOOL_MANAGED, 0, 1);
        chips->chipData->textures.push_back(sheet);
        chips->chipData->textureEnabled.push_back(false);
        for (int id = 0; id < kSheetCells * kSheetCells; ++id) {
            Zan::ChipInfo chip;
            chip.chipID = id;
            chip.textureID = 1;
            chip.left = static_cast<std::int16_t>(id % kSheetCells * kTile);
            chip.top = static_cast<std::int16_t>(id / kSheetCells * kTile);
            chip.width = chip.height = kTile;
            chips->chipData->chips.emplace(id, std::move(chip));
        }
        for (int column = 0; column < kTilesPerSide; ++column) {
            for (int row = 0; row < kTilesPerSide; ++row) {
                Zan::ChipLayout tile;
                tile.chipID = (column * 7 + row * 13) % (kSheetCells * kSheetCells);
                tile.left = column * kTile;
                tile.top = row * kTile;
                layout->chipLayouts.push_back(tile);
            }
        }
        layer->SetResource(resource);
        layout->SetOwner(layer);
        layout->PreArrangement();
        // Bound again after the arrangement, so sprites are built once and kept.
        layout->SetOwner(layer);
        // Every tile's sprite is built before anything is timed.
        layout->Update();
    }

    ~TileMapScene()
    {
        layout.reset();
        layer->ReleaseSelf();
        resource.reset();
        Zan::GraphicsInstance() = nullptr;
        backend.reset();
    }

    // The window of frame n: it drifts right and down and wraps inside the map.
    static void Window(int frame, std::int32_t& left, std::int32_t& top)
    {
        left = (frame * 8) % (kMapSide - kWidth);
        top = (frame * 4) % (kMapSide - kHeight);
    }

    void Finish()
    {
        Host::RgbaImage image;
        Host::ReadBackBuffer(device, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }

    Bench::HeadlessEngine engine{"tile-map-bench", kWidth, kHeight};
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<Zan::CZanDX_GXCommon> backend;
    std::shared_ptr<Zan::Resource> resource;
    std::shared_ptr<Zan::Layer> layer = Zan::Layer::CreateShared();
    std::shared_ptr<Zan::Map2DLayout> layout = std::make_shared<Zan::Map2DLayout>();
};

TileMapScene& TheScene()
{
    static TileMapScene scene;
    return scene;
}

// Every tile's box tested against the window; the sprites of those inside are collected.
void PlainScan(const Zan::Map2DLayout& layout, std::int32_t left, std::int32_t top,
               std::vector<std::shared_ptr<Zan::IRenderable>>& visible)
{
    visible.clear();
    for (const Zan::ChipLayout& tile : layout.chipLayouts) {
        if (tile.boxLeft + tile.boxWidth > left && tile.boxLeft < left + kWidth && tile.boxTop + tile.boxHeight > top &&
            tile.boxTop < top + kHeight)
            visible.push_back(tile.sprite);
    }
}

void BM_TileMapUpdateRegion(benchmark::State& state)
{
    TileMapScene& scene = TheScene();
    std::vector<std::shared_ptr<Zan::IRenderable>> visible;
    int frame = 0;
    std::int32_t left = 0, top = 0;
    Bench::MeasureRatio(
        state,
        [&] {
            TileMapScene::Window(++frame, left, top);
            PlainScan(*scene.layout, left, top, visible);
        },
        [&] { scene.layout->UpdateRegion(left, top, left + kWidth, top + kHeight); });
    benchmark::DoNotOptimize(visible.data());
    // The scan's floor: the tiles sorted by box x are visited from the window's left margin to
    // its right edge, whole columns of the map, while the plain scan visits them all.
    const Zan::Map2DLayout& layout = *scene.layout;
    std::int64_t columns = 0;
    for (const Zan::ChipLayout& tile : layout.chipLayouts)
        columns += tile.boxLeft >= left - layout.maxChipWidth && tile.boxLeft <= left + kWidth ? 1 : 0;
    state.counters["scannedShare"] = static_cast<double>(columns) / static_cast<double>(layout.chipLayouts.size());
    state.counters["visible"] = static_cast<double>(visible.size());
    state.counters["drawList"] = static_cast<double>(scene.layout->DrawList().size());
}

void BM_TileMapDraw(benchmark::State& state)
{
    TileMapScene& scene = TheScene();
    Zan::IGraphics& graphics = *scene.backend;
    // A window in the middle of the map, its sprites collected once.
    const std::int32_t left = 2400, top = 3000;
    scene.layout->UpdateRegion(left, top, left + kWidth, top + kHeight);
    const std::vector<std::shared_ptr<Zan::IRenderable>> sprites = scene.layout->DrawList();
    Bench::MeasureRatio(
        state,
        [&] {
            graphics.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            graphics.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            graphics.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            graphics.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
            graphics.SetAlphaState(true, true);
            graphics.SetBlendMode(1);
            for (const auto& sprite : sprites)
                sprite->Render(static_cast<float>(-left), static_cast<float>(-top), 0.0f);
            scene.Finish();
        },
        [&] {
            graphics.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            scene.layout->Render(0.0f, 0.0f);
            scene.Finish();
        });
    state.counters["sprites"] = static_cast<double>(sprites.size());
}

// The layout's Render of the visible tiles (one chip sheet, one state) with the device gathering
// the tiles' draws into GL draws, against the same with each draw sent on its own.
void BM_TileMapDrawBatched(benchmark::State& state)
{
    TileMapScene& scene = TheScene();
    const std::int32_t left = 2400, top = 3000;
    scene.layout->UpdateRegion(left, top, left + kWidth, top + kHeight);
    const auto frame = [&](bool batched) {
        Host::D3D9TestHooks::SetDrawBatching(scene.device, batched);
        scene.backend->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        scene.layout->Render(0.0f, 0.0f);
        scene.Finish();
    };
    const std::uint64_t before = Host::D3D9TestHooks::GlDrawCallCount(scene.device);
    frame(true);
    state.counters["glDrawsBatched"] = static_cast<double>(Host::D3D9TestHooks::GlDrawCallCount(scene.device) - before);
    Bench::MeasureRatio(state, [&] { frame(false); }, [&] { frame(true); });
    state.counters["sprites"] = static_cast<double>(scene.layout->DrawList().size());
}

BENCHMARK(BM_TileMapUpdateRegion)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_TileMapDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TileMapDrawBatched)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
