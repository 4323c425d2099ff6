// One update pass placing 10,000 glyphs that all hit the glyph cache (markup step, cache hit,
// colour and positioning passes; the earlier glyphs are dropped outside the timing) against giving
// 10,000 sprites the same colour, transforms and vertex builds, in the same iteration: at most 2.5
// times the sprites.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/MeasureRatio.h"
#include "support/zan/TextLayoutKit.h"
#include "zan/core/sprite/Sprite.h"

namespace {

constexpr int kGlyphs = 10000;

std::string CachedText()
{
    std::string text;
    for (int i = 0; i < kGlyphs; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

// Giving the sprites the work a placed glyph gets: its picture, colour, transforms and builds.
void GiveSpritesTheSameWork(std::vector<Zan::Sprite>& sprites, const Zan::TextureHandle& texture)
{
    int i = 0;
    for (Zan::Sprite& sprite : sprites) {
        sprite.Setup(texture, 8.0f * (i % 26), 0.0f, 8.0f, 16.0f, 0.0f, 0.0f);
        sprite.SetColor(0xFF000000u);
        sprite.Build(0.0f, 0.0f, 0.0f);
        sprite.ResetTransform();
        sprite.Scale(1.0f, 1.0f, 1.0f, 4.0f, 8.0f, 0.0f);
        sprite.Translate(static_cast<float>(8 * (i % 125)), static_cast<float>(18 * (i / 125)), 0.0f);
        sprite.Build(0.0f, 0.0f, 0.0f);
        ++i;
    }
    benchmark::DoNotOptimize(sprites.data());
}

// Both sides in every iteration ("ratio" is the pass over the sprites); the previous pass's
// glyphs are dropped and the text queued again outside the timing.
void BM_PlaceCachedGlyphs(benchmark::State& state)
{
    Zan::Testing::TextLayoutFixture kit;
    kit.layout->wordBreakWidth = 1000;
    const std::string text = CachedText();
    kit.Place(text);  // fills the cache and the page
    const Zan::TextureHandle texture = kit.graphics.CreateTexture(256, 256, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 0, 1);
    std::vector<Zan::Sprite> sprites(kGlyphs);
    Bench::MeasureRatio(
        state,
        [&] {
            kit.layout->Clear();
            kit.layout->Update();
            kit.layout->PushBack(text.c_str());
        },
        [&] { GiveSpritesTheSameWork(sprites, texture); },
        [&] {
            kit.layout->Update();
            benchmark::DoNotOptimize(kit.layout->Glyphs().size());
        });
    if (kit.layout->Glyphs().size() != static_cast<std::size_t>(kGlyphs) || kit.log->drawn.size() != 26)
        state.SkipWithError("the glyphs were not all cache hits");
}

BENCHMARK(BM_PlaceCachedGlyphs)->Unit(benchmark::kMicrosecond);

}  // namespace
