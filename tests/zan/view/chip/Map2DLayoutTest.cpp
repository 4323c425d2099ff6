/*
 * Tests the tile-map layout against a recording graphics device and an in-memory chip sheet. SetUp
 * swaps the global graphics instance for the recorder, builds a sheet whose chips 1 and 2 draw
 * from one texture entry of id 7, and gives that sheet to a layer named "map". TearDown releases
 * the layer and puts the old device back. Each test gets its layout from Layout(), which stores
 * the tiles and binds the layer as owner. The test then drives PreArrangement, Update, Render, the
 * queries, saving and loading, or the script bindings. Tile and Boxes build and read ChipLayout
 * values so that expected boxes can be written as flat lists.
 */
#include "zan/view/chip/Map2DLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/zan/support/PlayerTestKit.h"
#include "support/zan/RecordingGraphics.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/resource/TextureResourceInfo.h"
#include "zan/view/chip/ChipResource.h"
#include "zan/core/document/Layer.h"

namespace {

using Zan::ChipLayout;
using Zan::Layer;
using Zan::Map2DLayout;
using Zan::Testing::FakeTexture;
using Zan::Testing::Machine;
using Zan::Testing::RecordingGraphics;

// The lowest int32 is written as a sum because the literal 2147483648 does not fit an int. An
// empty map leaves its widest and tallest chip at this value.
constexpr std::int32_t kSmallest = -2147483647 - 1;

// Only the chip id and position are set. Scale, rotation and box keep ChipLayout's defaults, which
// Load also keeps for fields a short record leaves out.
ChipLayout Tile(std::int32_t chip, std::int32_t left, std::int32_t top)
{
    ChipLayout tile;
    tile.chipID = chip;
    tile.left = left;
    tile.top = top;
    return tile;
}

// A layer "map" at (0, 0) over a chip sheet: chip 1 is 32 x 32 of texture 7, chip 2 is 16 x 8.
class Map2DLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global instance is a reference, so the old device is saved here and written back in
        // TearDown.
        previous_ = Zan::GraphicsInstance();
        Zan::GraphicsInstance() = &fake_;
        chips_ = new Zan::ChipResource();
        // The shared handle is taken before the reference from new is released, so a handle to the
        // sheet exists throughout the test.
        held_ = chips_->GetSelf();
        Zan::ReleaseReference(chips_);
        chips_->stChipFile = "tiles.chip";
        chips_->chipData = std::make_shared<Zan::ChipData>();
        AddChip(1, 32, 32);
        AddChip(2, 16, 8);
        auto texture = std::make_shared<Zan::TextureResourceInfo>();
        texture->resourceID = 7;
        texture->texture = FakeTexture::Handle(64, 64);
        chips_->chipData->textures.push_back(texture);
        // There is one enabled flag per texture entry, and each starts off. Update turns on the
        // entries its tiles draw from.
        chips_->chipData->textureEnabled.push_back(false);
        layer_ = Layer::CreateShared();
        layer_->stName = "map";
        // Update and Render fail when the owner's resource is not a chip sheet, so this binding is
        // what lets them run.
        layer_->SetResource(held_);
    }
    void TearDown() override
    {
        // The layer is released before the device it drew through is restored.
        layer_->ReleaseSelf();
        Zan::GraphicsInstance() = previous_;
    }

    void AddChip(std::int32_t id, std::int16_t width, std::int16_t height)
    {
        Zan::ChipInfo chip;
        chip.chipID = id;
        chip.textureID = 7;
        chip.width = width;
        chip.height = height;
        chips_->chipData->chips.emplace(id, std::move(chip));
    }

    std::shared_ptr<Map2DLayout> Layout(std::vector<ChipLayout> tiles)
    {
        auto layout = std::make_shared<Map2DLayout>();
        layout->chipLayouts = std::move(tiles);
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros only compile in
        // functions that return void.
        EXPECT_EQ(layout->SetOwner(layer_), S_OK);
        return layout;
    }

    // Flattens each tile's box as left, top, width and height in the tiles' current order. After
    // PreArrangement, the list therefore also shows the sorted order.
    std::vector<std::int32_t> Boxes(const Map2DLayout& layout)
    {
        std::vector<std::int32_t> boxes;
        for (const ChipLayout& tile : layout.chipLayouts)
            boxes.insert(boxes.end(), {tile.boxLeft, tile.boxTop, tile.boxWidth, tile.boxHeight});
        return boxes;
    }

    RecordingGraphics fake_;
    Zan::IGraphics* previous_ = nullptr;
    // A raw pointer kept for editing the sheet's data. held_ is the shared handle that is given to
    // the layer.
    Zan::ChipResource* chips_ = nullptr;
    std::shared_ptr<Zan::Resource> held_;
    std::shared_ptr<Layer> layer_;
};

TEST_F(Map2DLayoutTest, RecordsRoundTripWithTheirTiles)
{
    EXPECT_EQ(Map2DLayout::ClassBinder().ClassId(), 0x82A4162Fu);
    auto layout = Layout({Tile(1, 100, 50), Tile(2, 10, 20)});
    Zan::MemoryFileIO stream;
    ASSERT_TRUE(layout->Save(&stream));
    // Saving arranged first: the tiles are in box order with their boxes.
    ZanFixture::Record expected = ZanFixture::Map2DLayoutRecord(
        {{2, 10, 20, 1, 1, 0, 10, 20, 16, 8}, {1, 100, 50, 1, 1, 0, 100, 50, 32, 32}});
    // Each tuple ends in the box's left, top, width and height. The maxima are twice the largest
    // box side: 32 x 2 = 64. The extent runs from the smallest box corner (10, 20) to the farthest
    // edges: 100 + 32 = 132 and 50 + 32 = 82.
    expected.Set(ZanFixture::Int("maxChipWidth", 64)).Set(ZanFixture::Int("maxChipHeight", 64));
    expected.Set(ZanFixture::Int("mapChipLeft", 10)).Set(ZanFixture::Int("mapChipTop", 20));
    expected.Set(ZanFixture::Int("mapChipRight", 132)).Set(ZanFixture::Int("mapChipBottom", 82));
    EXPECT_EQ(stream.Bytes(), expected.Bytes());

    stream.Rewind();
    Map2DLayout loaded;
    // Version 2 is refused. The version-1 load that follows reads the same stream, so the refusal
    // must leave the stream where a load can still start.
    EXPECT_FALSE(loaded.Load(&stream, 2));
    ASSERT_TRUE(loaded.Load(&stream, 1));
    ASSERT_EQ(loaded.GetChipCount(), 2);
    // Index 1 is chip 1's tile because the saved order was the box order, and chip 2's box at left
    // 10 comes first.
    EXPECT_EQ(loaded.chipLayouts[1].left, 100);
    EXPECT_EQ(loaded.chipLayouts[1].boxWidth, 32);
    EXPECT_EQ(loaded.chipLayouts[1].layoutID, 1);
    EXPECT_EQ(loaded.maxChipWidth, 64);

    // Shorter records keep the defaults of the missing fields; longer ones skip their tail;
    // counts the bytes cannot hold fail.
    struct Case {
        std::uint32_t size;
        std::uint32_t count;
        bool loads;
    };
    // Sizes are counted in 4-byte fields. 12 bytes hold chip, left and top only, while 48 bytes
    // add 36 bytes that are skipped. Two records of 40 bytes cannot stand for a count of 1000 or
    // of 0xFFFFFFFF.
    for (const Case& c : {Case{12, 1, true}, Case{48, 1, true}, Case{40, 1000, false}, Case{40, 0xFFFFFFFFu, false}}) {
        ZanFixture::Record record = ZanFixture::Map2DLayoutRecord({});
        Fixture::ByteWriter tiles;
        tiles.U32(c.count).U32(c.size);
        // Each record starts with chip 2 and its position, then is padded with zeros up to the
        // record size.
        tiles.I32(2).I32(5).I32(6).Zeros(c.size - 12);
        tiles.I32(2).I32(7).I32(8).Zeros(c.size - 12);
        record.classData = tiles.Bytes();
        Zan::MemoryFileIO input(record.Bytes());
        Map2DLayout partial;
        ASSERT_EQ(partial.Load(&input, 1), c.loads) << c.size << " " << c.count;
        if (!c.loads)
            continue;
        EXPECT_EQ(partial.chipLayouts[0].top, 6);
        // From 16 bytes on, the fourth field is read from the padding, so scaleX becomes 0. At 12
        // bytes it keeps its default of 1.
        EXPECT_EQ(partial.chipLayouts[0].scaleX, c.size >= 16 ? 0.0f : 1.0f);
    }

    // Records of size 0 take nothing of the file: any count of them fails at once.
    for (const std::uint32_t count : {1u, 0xDC7A0000u}) {
        ZanFixture::Record record = ZanFixture::Map2DLayoutRecord({});
        Fixture::ByteWriter tiles;
        // The record holds the count, a record size of 0, and four bytes that no record can use.
        tiles.U32(count).U32(0).Zeros(4);
        record.classData = tiles.Bytes();
        Zan::MemoryFileIO input(record.Bytes());
        Map2DLayout defaults;
        ASSERT_FALSE(defaults.Load(&input, 1)) << count;
    }
}

TEST_F(Map2DLayoutTest, BoxesFollowScaleAndRotationWithTheTruncatedAngle)
{
    struct Case {
        float scale;
        float rotation;
        std::vector<std::int32_t> box;
    };
    // Chip 1 is 32 x 32 at (100, 50), centred on (116, 66). At scale 2 the box is 64 wide about
    // that centre: 116 - 32 = 84 and 66 - 32 = 34. A 90-degree turn gives (99, 49, 33, 33): it
    // starts one pixel earlier and keeps the same far edges.
    for (const Case& c : {Case{1, 0, {100, 50, 32, 32}}, Case{2, 0, {84, 34, 64, 64}}, Case{1, 90, {99, 49, 33, 33}}}) {
        ChipLayout tile = Tile(1, 100, 50);
        tile.scaleX = tile.scaleY = c.scale;
        tile.rotation = c.rotation;
        auto layout = Layout({tile});
        ASSERT_EQ(layout->PreArrangement(), S_OK);
        EXPECT_EQ(Boxes(*layout), c.box) << c.scale << " " << c.rotation;
        // The maximum is twice the box side: 32, 64 and 33 give 64, 128 and 66.
        EXPECT_EQ(layout->maxChipWidth, c.box[2] * 2);
    }
    // Equal box lefts sort by box top; an absent chip keeps its box size at its position.
    ChipLayout absent = Tile(9, 100, 0);
    // Chip 9 is not on the sheet, so its box keeps the preset width 5 and a height of 0.
    absent.boxWidth = 5;
    auto layout = Layout({Tile(1, 100, 60), Tile(2, 100, 10), absent});
    ASSERT_EQ(layout->PreArrangement(), S_OK);
    // The box lefts are all 100, so the tiles sort by top: 0, 10, then 60.
    EXPECT_EQ(Boxes(*layout), (std::vector<std::int32_t>{100, 0, 5, 0, 100, 10, 16, 8, 100, 60, 32, 32}));
}

TEST_F(Map2DLayoutTest, AMapWithoutTilesHasNoExtent)
{
    auto layout = Layout({});
    EXPECT_EQ(layout->Update(), S_OK);
    ASSERT_EQ(layout->PreArrangement(), S_OK);
    // With no tiles, the maxima stay at the lowest int32 and the extent stays at 0.
    EXPECT_EQ(layout->maxChipWidth, kSmallest);
    EXPECT_EQ(layout->maxChipHeight, kSmallest);
    EXPECT_EQ(layout->mapChipLeft, 0);
    EXPECT_EQ(layout->mapChipBottom, 0);
    EXPECT_EQ(layout->GetLeft(), 0);
    EXPECT_EQ(layout->GetRight(), 0);
    EXPECT_EQ(layout->GetChipCount(), 0);
    // The margin sums wrap as 32-bit values instead of overflowing.
    EXPECT_EQ(layout->Update(), S_OK);
    // The result is -1 when no tile's box holds the point.
    EXPECT_EQ(layout->GetChipByPosition(5, 5), -1);
}

TEST_F(Map2DLayoutTest, QueriesRunForwardThenBackwardFromTheHint)
{
    std::vector<ChipLayout> tiles;
    // Six chip-2 tiles, each 16 x 8, with lefts 0, 100, ..., 500.
    for (int i = 0; i < 6; ++i)
        tiles.push_back(Tile(2, i * 100, 0));
    auto layout = Layout(tiles);
    ASSERT_EQ(layout->PreArrangement(), S_OK);
    ASSERT_EQ(layout->SetOwner(layer_), S_OK);
    std::vector<Zan::VisibleChip> found;
    std::int32_t hint = 3;
    // Region 150..350 with margin 32: forward from 3 collects 3; backward from 2 collects 2.
    ASSERT_EQ(layout->QueryChips(&found, 150, 0, 350, 100, nullptr, &hint), S_OK);
    std::vector<std::int32_t> order;
    for (const auto& entry : found)
        order.push_back(entry.index);
    EXPECT_EQ(order, (std::vector<std::int32_t>{3, 2}));
    // The hint is left at 2, the last tile the backward pass collected.
    EXPECT_EQ(hint, 2);
    // Entries point at the tile records, whose float left matches the integer left of 300.
    EXPECT_EQ(found[0].layout->f_left, 300.0f);
    // A counter keeps the entries below it and overwrites the rest.
    std::int32_t count = 1;
    found.assign(3, Zan::VisibleChip{nullptr, nullptr, 99});
    hint = 0;
    // Region 0..120 holds tiles 0 and 1 (lefts 0 and 100). They are written at positions 1 and 2
    // after the kept entry, and the counter grows from 1 to 3.
    ASSERT_EQ(layout->QueryChips(&found, 0, 0, 120, 100, &count, &hint), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(found[0].index, 99);
    EXPECT_EQ(found[1].index, 0);
    EXPECT_EQ(found[2].index, 1);
    // (105, 3) falls inside tile 1's box, which spans 100..116 by 0..8. x 120 lies past its far
    // edge.
    EXPECT_EQ(layout->GetChipByPosition(105, 3), 1);
    EXPECT_EQ(layout->GetChipByPosition(120, 3), -1);
    // The right edge is the last tile's left plus its width: 500 + 16 = 516.
    EXPECT_EQ(layout->GetRight(), 516);
}

TEST_F(Map2DLayoutTest, UpdatesBuildSpritesOnceAndRenderRestoresSomeStates)
{
    auto layout = Layout({Tile(1, 100, 50), Tile(2, 0, 0)});
    layout->alpha = 0.5f;
    layer_->dst_x = 10;
    ASSERT_EQ(layout->Update(), S_OK);
    ASSERT_EQ(layout->DrawList().size(), 2u);
    // Update turned on the one texture entry that both chips draw from.
    EXPECT_TRUE(chips_->chipData->textureEnabled[0]);
    // The device states are preset so that the checks after Render can tell which ones it put
    // back.
    fake_.samplerStates[{0, D3DSAMP_ADDRESSU}] = 3;
    fake_.samplerStates[{0, D3DSAMP_MAGFILTER}] = 2;
    fake_.renderStates[D3DRS_CULLMODE] = D3DCULL_CW;
    fake_.renderStates[D3DRS_ZENABLE] = 1;
    layout->curringType = 1;
    ASSERT_EQ(layout->Render(0, 0), S_OK);
    ASSERT_EQ(fake_.draws.size(), 2u);
    // Alpha baked in: 0.5 x 1 x 255 = 127.
    EXPECT_EQ(fake_.Read<std::uint32_t>(fake_.draws[0], 16) >> 24, 127u);
    EXPECT_EQ((fake_.samplerStates[{0, D3DSAMP_ADDRESSU}]), 3u);
    EXPECT_EQ((fake_.samplerStates[{0, D3DSAMP_MAGFILTER}]), 2u);
    EXPECT_EQ(fake_.renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CW));
    // Depth and blend are left as the layout set them.
    EXPECT_EQ(fake_.renderStates[D3DRS_ZENABLE], 0u);
    // The log still shows the layout's own SetRenderState(22,3) call during Render, although the
    // preset cull mode reads back afterwards.
    EXPECT_NE(std::find(fake_.calls.begin(), fake_.calls.end(), "SetRenderState(22,3)"), fake_.calls.end());

    // Sprites stay until dropped: a new chip id keeps the old picture; alpha reaches new sprites.
    const auto first = layout->DrawList()[0];
    ASSERT_TRUE(layout->SetChipID(0, 2));
    layout->alpha = 1.0f;
    ASSERT_EQ(layout->Update(), S_OK);
    EXPECT_EQ(layout->DrawList()[0], first);
    // Moving the tile drops its sprite, so this Update builds a new one.
    ASSERT_TRUE(layout->SetChipLayout(0, 5, 5));
    ASSERT_EQ(layout->Update(), S_OK);
    EXPECT_NE(layout->DrawList()[0], first);
    // The box did not move with the tile.
    EXPECT_EQ(layout->chipLayouts[0].boxLeft, 0);
}

// Binding a map and drawing its tiles looks each tile's texture up in an index of the sheet's
// texture entries: the entries looked at grow with the tiles and the entries, not with their
// product, however the entries share ids.
TEST_F(Map2DLayoutTest, TextureLookupsGrowWithTheTilesAndEntriesNotTheirProduct)
{
    constexpr std::size_t kEntries = 3000;
    constexpr std::size_t kTiles = 3000;
    struct Case {
        const char* name;
        std::size_t tiles;
        // The resource id of entry i (chip 1 uses texture 7).
        std::uint32_t (*idOf)(std::size_t i);
    };
    const Case cases[] = {
        {"one tile, every entry of its texture's id", 1, [](std::size_t) { return 7u; }},
        {"many tiles, their texture's entry last", kTiles,
         [](std::size_t i) { return i + 1 == kEntries ? 7u : static_cast<std::uint32_t>(100 + i); }},
        {"many tiles, no entry of their texture's id", kTiles,
         [](std::size_t i) { return static_cast<std::uint32_t>(100 + i); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A table of its own, as each load makes.
        chips_->chipData = std::make_shared<Zan::ChipData>();
        AddChip(1, 32, 32);
        Zan::ChipData& table = *chips_->chipData;
        for (std::size_t i = 0; i < kEntries; ++i) {
            auto texture = std::make_shared<Zan::TextureResourceInfo>();
            texture->resourceID = c.idOf(i);
            texture->texture = FakeTexture::Handle(64, 64);
            table.textures.push_back(texture);
        }
        table.textureEnabled.assign(kEntries, false);
        // The sheet counts every texture entry it examines. Only the difference over binding and
        // Update is checked.
        const std::uint64_t before = table.TextureEntriesExamined();
        auto layout = Layout(std::vector<ChipLayout>(c.tiles, Tile(1, 0, 0)));
        ASSERT_EQ(layout->Update(), S_OK);
        const std::uint64_t examined = table.TextureEntriesExamined() - before;
        // Each entry marked once, each tile looked up a few times.
        EXPECT_LE(examined, kEntries + 4 * c.tiles);
        // The first two cases put texture 7 in the last entry, so their tiles can draw. The third
        // case has texture 7 nowhere.
        const bool found = c.idOf(kEntries - 1) == 7u;
        if (found) {
            EXPECT_EQ(layout->DrawList().size(), c.tiles);
        }
        // The enabled entries are all 3000 when every entry is id 7, the single last entry in the
        // second case, and none in the third.
        EXPECT_EQ(std::count(table.textureEnabled.begin(), table.textureEnabled.end(), true),
                  static_cast<std::ptrdiff_t>(c.idOf(0) == 7u ? kEntries : found ? 1 : 0));
    }
}

TEST_F(Map2DLayoutTest, HiddenOwnersDrawNothingAndTheLayoutLeavesBlitsToThePlayer)
{
    auto layout = Layout({Tile(1, 0, 0)});
    ASSERT_EQ(layout->Update(), S_OK);
    layer_->visible = false;
    fake_.calls.clear();
    // With the owner hidden, neither Update nor Render makes a graphics call.
    EXPECT_EQ(layout->Update(), S_OK);
    EXPECT_EQ(layout->Render(0, 0), S_OK);
    EXPECT_TRUE(fake_.calls.empty());
    layer_->visible = true;
    Zan::RenderCommand blit;
    blit.kind = Zan::RenderCommand::kBlit;
    layer_->QueueBlit(blit, nullptr);
    layer_->SwapCommands();
    fake_.draws.clear();
    ASSERT_EQ(layout->Update(), S_OK);
    ASSERT_EQ(layout->Render(0, 0), S_OK);
    // With the owner visible again and a blit queued, exactly one draw results.
    EXPECT_EQ(fake_.draws.size(), 1u);
    // Another resource than the chip sheet fails.
    layer_->SetResource(Zan::Testing::Held(new Zan::Testing::TestImage()));
    EXPECT_EQ(layout->Update(), E_FAIL);
    EXPECT_EQ(layout->Render(0, 0), E_FAIL);
}

TEST_F(Map2DLayoutTest, ScriptsEditTilesThroughWeakTileValues)
{
    Machine machine;
    auto* key = new Zan::KeyFrame();
    auto layout = Layout({Tile(1, 100, 50), Tile(2, 0, 0)});
    key->layout = layout;
    layer_->keys.emplace_back(key);
    ASSERT_EQ(layer_->BindToScript(Sqrat::RootTable(machine.Vm())), S_OK);
    ASSERT_EQ(layout->BindToScript(), S_OK);
    // Each pair is a script and the error it must raise, left empty when the script must run
    // without error. The tile value follows its index. After 10.7 truncates to left 10, arranging
    // puts chip 2's tile at 0 ahead of it, so tile then reads chip 2.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"assert(Map2DLayout != null && map.layout.chipCount == 2 && map.layout.left == 100);", ""},
        {"tile <- map.layout.GetChipLayout(0); assert(tile.chipID == 1 && map.layout.GetChipLayout(2) == null);", ""},
        {"tile.f_left = 10.7; assert(tile.left == 10);", ""},
        {"tile.f_top = 3.5; assert(tile.top == 50 && tile.f_top == 3.5);", ""},
        {"map.alpha = 0.25; assert(map.layout.alpha == 0.25);", ""},
        {"assert(map.layout.PreArrangement() == 0 && tile.chipID == 2);", ""},
        {"assert(map.layout.SetChipRect(1, 0, 0, 8, 8) && !map.layout.SetChipRect(5, 0, 0, 8, 8));", ""},
        {"map.layout.SetChipID(0);", "wrong number of parameters"},
    };
    for (const auto& [source, error] : cases)
        EXPECT_EQ(machine.Run(source), error) << source;
    // SetChipRect on chip 1 changed the sheet's own chip entry, not only the layout.
    EXPECT_EQ(chips_->GetChipInfo(1)->width, 8);
    layer_->keys.clear();
    layout.reset();
    // With the key frames and the last handle gone, reading the tile value reports that the tile
    // is gone.
    EXPECT_EQ(machine.Run("tile.left;"), "the tile is gone");
}

TEST_F(Map2DLayoutTest, AClonedLayoutBindsOnFirstUse)
{
    auto layout = Layout({Tile(1, 0, 0)});
    // Clone returns the base type, hence the cast. The clone still needs SetOwner before it can
    // build sprites.
    auto clone = std::static_pointer_cast<Map2DLayout>(layout->Clone());
    ASSERT_TRUE(clone);
    ASSERT_EQ(clone->SetOwner(layer_), S_OK);
    EXPECT_EQ(clone->Update(), S_OK);
    EXPECT_EQ(clone->DrawList().size(), 1u);
}

}  // namespace
