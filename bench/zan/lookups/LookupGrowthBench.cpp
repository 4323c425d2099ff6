// Three lookups where one record names others by id, each at a size and at twice that size in the
// same iteration (Bench::MeasureRatio's "ratio" is the larger's time over the smaller's): about 2
// when the cost grows with the records, about 4 when it grows with their square.
// - ChipEntriesOfOneId: binding a one-tile map to a chip sheet whose T texture entries all carry
//   the tile's texture id (every used id marks its entries), T = 32,768 against 65,536;
// - TilesAgainstEntries: binding a map of N tiles to a sheet of N texture entries whose only entry
//   of the tiles' texture id is the last (a texture looked up per tile), N = 16,384 against 32,768;
// - BitmapFontList: placing a text of n different characters through a font list naming one
//   bitmap font n times, the font holding the n glyphs, n = 4,000 against 8,000.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/MeasureRatio.h"
#include "support/zan/TextLayoutKit.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/resource/BitmapFontResource.h"
#include "zan/core/resource/TextureResourceInfo.h"
#include "zan/view/chip/ChipResource.h"
#include "zan/view/chip/Map2DLayout.h"

namespace {

constexpr std::uint32_t kTileTexture = 7;

// A layer holding a chip sheet of the given texture entries; chip 1 uses texture 7.
class ChipSheet {
public:
    ChipSheet(std::size_t entries, std::uint32_t (*idOf)(std::size_t, std::size_t))
    {
        previous_ = Zan::GraphicsInstance();
        Zan::GraphicsInstance() = &graphics_;
        auto* chips = new Zan::ChipResource();
        held_ = chips->GetSelf();
        Zan::ReleaseReference(chips);
        chips->stChipFile = "sheet.chip";
        chips->chipData = std::make_shared<Zan::ChipData>();
        Zan::ChipInfo chip;
        chip.chipID = 1;
        chip.textureID = kTileTexture;
        chip.width = chip.height = 16;
        chips->chipData->chips.emplace(1, std::move(chip));
        const Zan::TextureHandle picture = graphics_.CreateTexture(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, 1);
        for (std::size_t i = 0; i < entries; ++i) {
            auto texture = std::make_shared<Zan::TextureResourceInfo>();
            texture->resourceID = idOf(i, entries);
            texture->texture = picture;
            chips->chipData->textures.push_back(texture);
        }
        table_ = chips->chipData;
        layer_ = Zan::Layer::CreateShared();
        layer_->SetResource(held_);
    }
    ~ChipSheet()
    {
        layer_->ReleaseSelf();
        Zan::GraphicsInstance() = previous_;
    }

    // Binds a new map of that many tiles of chip 1; false when a tile found no texture.
    bool Bind(std::size_t tiles)
    {
        table_->textureEnabled.assign(table_->textures.size(), false);
        Zan::ChipLayout tile;
        tile.chipID = 1;
        auto layout = std::make_shared<Zan::Map2DLayout>();
        layout->chipLayouts.assign(tiles, tile);
        return layout->SetOwner(layer_) == S_OK && table_->textureEnabled.back();
    }

private:
    Zan::Testing::CpuTextureGraphics graphics_;
    Zan::IGraphics* previous_ = nullptr;
    std::shared_ptr<Zan::Resource> held_;
    std::shared_ptr<Zan::ChipData> table_;
    std::shared_ptr<Zan::Layer> layer_;
};

std::uint32_t AllOfTheTileTexture(std::size_t, std::size_t)
{
    return kTileTexture;
}

std::uint32_t OnlyTheLastOfTheTileTexture(std::size_t i, std::size_t entries)
{
    return i + 1 == entries ? kTileTexture : static_cast<std::uint32_t>(100 + i);
}

void BM_ChipEntriesOfOneId(benchmark::State& state)
{
    constexpr std::size_t kEntries = 32768;
    ChipSheet smaller(kEntries, &AllOfTheTileTexture);
    ChipSheet larger(2 * kEntries, &AllOfTheTileTexture);
    bool bound = true;
    Bench::MeasureRatio(state, [&] { bound = smaller.Bind(1) && bound; }, [&] { bound = larger.Bind(1) && bound; });
    if (!bound)
        state.SkipWithError("a map did not find its texture");
}

void BM_TilesAgainstEntries(benchmark::State& state)
{
    constexpr std::size_t kCount = 16384;
    ChipSheet smaller(kCount, &OnlyTheLastOfTheTileTexture);
    ChipSheet larger(2 * kCount, &OnlyTheLastOfTheTileTexture);
    bool bound = true;
    Bench::MeasureRatio(state, [&] { bound = smaller.Bind(kCount) && bound; },
                        [&] { bound = larger.Bind(2 * kCount) && bound; });
    if (!bound)
        state.SkipWithError("a map did not find its texture");
}

// A text of n different two-byte characters, a font holding their n glyphs and a list naming the
// font n times.
class FontListText {
public:
    explicit FontListText(std::size_t n)
    {
        auto* font = new Zan::BitmapFontResource();
        held_ = font->GetSelf();
        Zan::ReleaseReference(font);
        font->resourceID = 12;
        font->texture = kit_.graphics.CreateTexture(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, 1);
        // Lead bytes 0x89 to 0x9F, then from 0xE0 (0xA0 to 0xDF are one-byte characters).
        for (unsigned lead = 0x89; font->glyphs.size() < n; lead = lead == 0x9F ? 0xE0 : lead + 1) {
            for (unsigned trail = 0x40; trail <= 0xFC && font->glyphs.size() < n; ++trail) {
                if (trail == 0x7F)
                    continue;
                const char character[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                Zan::BitmapGlyph glyph;
                glyph.width = glyph.height = 8;
                std::memcpy(glyph.text.data(), character, sizeof character);
                font->glyphs.push_back(glyph);
                text_.append(character, sizeof character);
            }
        }
        document_.resources.push_back(held_);
        kit_.owner->document = &document_;
        fontIds_.assign(n, 12);
        count_ = n;
    }
    ~FontListText() { kit_.owner->document = nullptr; }

    // Places the text in a new layout; false when a character was not drawn from the font.
    bool Place()
    {
        kit_.layout = kit_.MakeLayout();
        kit_.layout->FontList() = fontIds_;
        return kit_.Place(text_) == S_OK && kit_.layout->Glyphs().size() == count_ && kit_.log->drawn.empty();
    }

private:
    Zan::Testing::TextLayoutFixture kit_;
    Zan::ZanData document_;
    std::shared_ptr<Zan::Resource> held_;
    std::string text_;
    std::vector<int> fontIds_;
    std::size_t count_ = 0;
};

void BM_BitmapFontList(benchmark::State& state)
{
    constexpr std::size_t kCount = 4000;
    FontListText smaller(kCount);
    FontListText larger(2 * kCount);
    bool placed = true;
    Bench::MeasureRatio(state, [&] { placed = smaller.Place() && placed; }, [&] { placed = larger.Place() && placed; });
    if (!placed)
        state.SkipWithError("a text was not drawn from its bitmap font");
}

BENCHMARK(BM_ChipEntriesOfOneId)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TilesAgainstEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapFontList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
