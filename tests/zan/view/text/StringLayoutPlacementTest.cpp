/*
 * Checks where StringLayout puts glyphs and how it rasterises them, through TextLayoutFixture:
 * Place feeds in a text and returns an HRESULT, the log lists every character drawn with its
 * format, and Glyph, Left, Top and Diffuse read the results back. A table of parameterised cases
 * compares each glyph's position with an expected list. The other tests look at tag state left on
 * the layout, ruby, vertical adjustments, alignment, the glyph cache and its texture pages, stop
 * points, colour shading and bitmap fonts. Each test builds its own fixture, so no layout state
 * passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/zan/TextLayoutKit.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/resource/BitmapFontResource.h"

namespace {

using Zan::StringLayout;
using Zan::Testing::TextLayoutFixture;

const std::string A = "\x82\xA0";     // a full-width kana, 16 x 16 at the default height
const std::string I = "\x82\xA2";     // another
// Hyou and So are followed by "n" and "t" in a case below, to show that such a byte stays part of
// its character and never starts a tag.
const std::string Hyou = "\x95\x5C";  // its second byte is a backslash's
const std::string So = "\x83\x5C";    // the same
const std::string Bar = "\x81\x5B";   // the long-vowel mark
const std::string Stop = "\x81\x42";  // the full stop
const std::string Tsu = "\x82\xC1";   // the small tsu

// Expected glyph origin in layout pixels, compared with Glyph(i).x and Glyph(i).y.
struct Position {
    int x, y;
};

// One table row: the test name, a set-up run on the layout before placing (null keeps the
// fixture's defaults), the text, and every glyph's expected position in order.
struct PlacementCase {
    const char* name;
    std::function<void(StringLayout&)> setUp;
    std::string text;
    std::vector<Position> expected;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, GlyphsGoWhereTheCursorRules)
{
    TextLayoutFixture kit;
    // setUp is null for cases that use the defaults, so it is checked before it is called.
    if (GetParam().setUp)
        GetParam().setUp(*kit.layout);
    ASSERT_EQ(kit.Place(GetParam().text), S_OK);
    const auto& expected = GetParam().expected;
    // The count is asserted first, so the loop below never reads past the placed glyphs.
    ASSERT_EQ(kit.layout->Glyphs().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(kit.Glyph(i).x, expected[i].x) << "glyph " << i;
        EXPECT_EQ(kit.Glyph(i).y, expected[i].y) << "glyph " << i;
    }
}

// At the default height of 16 a letter advances 8 and a two-byte character 16, and a new line
// moves 18. Word break at 20: the second kana ends at 32, past 20, so the third starts the next
// line. A tab stop is 64, and a stop already reached moves on a whole step; "\t[3]" counts letter
// widths, 3 x 8 = 24. Four glyphs for Hyou+"n"+So+"t" show that no tag was read. A stray or broken
// tag loses only its backslash: "\c[1,2]" leaves six glyphs.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    ::testing::Values(
        PlacementCase{"TwoCharacters", nullptr, "AB", {{0, 0}, {8, 0}}},
        PlacementCase{"CharacterSpace", [](StringLayout& l) { l.charactorSpace = 3; }, "AB", {{0, 0}, {11, 0}}},
        PlacementCase{"WordBreakAfterTheGlyphThatReachesTheWidth", [](StringLayout& l) { l.wordBreakWidth = 20; },
                      A + A + A, {{0, 0}, {16, 0}, {0, 18}}},
        PlacementCase{"LineFeedTag", nullptr, "A\\nB", {{0, 0}, {0, 18}}},
        PlacementCase{"VerticalColumnsGoLeft", [](StringLayout& l) { l.vertical = true; }, A + A + "\\n" + A,
                      {{0, 0}, {0, 16}, {-18, 0}}},
        PlacementCase{"TabToTheNextStop", nullptr, "A\\tB", {{0, 0}, {64, 0}}},
        PlacementCase{"TabOnAStopMovesAWholeStep", nullptr, "\\tA", {{64, 0}}},
        PlacementCase{"TabWithANumber", nullptr, "\\t[3]A", {{24, 0}}},
        PlacementCase{"TabCharacterInVerticalWriting", [](StringLayout& l) { l.vertical = true; }, "A\tB",
                      {{0, 0}, {0, 64}}},
        PlacementCase{"TwoByteCharactersEndingInABackslashByte", nullptr, Hyou + "n" + So + "t",
                      {{0, 0}, {16, 0}, {24, 0}, {40, 0}}},
        PlacementCase{"SizeTagChangesTheAdvance", nullptr, "\\s[32]AB", {{0, 0}, {16, 0}}},
        PlacementCase{"UnknownTagLeavesTheLetter", nullptr, "\\qA", {{0, 0}, {8, 0}}},
        PlacementCase{"BrokenColourTagIsText", nullptr, "\\c[1,2]", {{0, 0}, {8, 0}, {16, 0}, {24, 0}, {32, 0}, {40, 0}}},
        PlacementCase{"LoneFinalBackslashIsDropped", nullptr, "A\\", {{0, 0}}},
        PlacementCase{"BackslashBeforeATwoByteCharacterKeepsIt", nullptr, "\\" + A, {{0, 0}}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// The colour tag changes only the letters after it; the tag itself is never drawn.
TEST(StringLayoutPlacementTest, ColourTagRasterisesLaterTextInThatColourAndStays)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("\\c[255,0,0]AB"), S_OK);
    ASSERT_EQ(kit.log->drawn.size(), 2u);
    for (const auto& drawn : kit.log->drawn) {
        EXPECT_EQ(drawn.format.colorR, 255);
        EXPECT_EQ(drawn.format.colorG, 0);
        EXPECT_EQ(drawn.format.colorB, 0);
    }
    // The tag's colour stays on the layout after the pass, not only on the glyphs it coloured.
    EXPECT_EQ(kit.layout->colorR, 255);
    EXPECT_EQ(kit.layout->colorG, 0);
    EXPECT_EQ(kit.layout->colorB, 0);
    // The red value lands in the texture's blue channel (the low byte of an A8R8G8B8 word).
    const auto* texture = Zan::Testing::TextGraphics::TextureOf(kit.layout->Pages().at(0)->gpuTexture);
    ASSERT_NE(texture, nullptr);
    std::uint32_t word = 0;
    std::memcpy(&word, texture->bytes.data(), 4);
    EXPECT_EQ(word, 0xFF0000FFu);
    // The colour tag is removed from stText, which keeps only the letters.
    EXPECT_EQ(kit.layout->stText, "AB");
}

// A size tag sets the rasterised height, the height kept on the layout and the glyph's own height.
TEST(StringLayoutPlacementTest, SizeTagRasterisesAtThatHeightAndStays)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("\\s[32]A"), S_OK);
    ASSERT_EQ(kit.log->drawn.size(), 1u);
    EXPECT_EQ(kit.log->drawn[0].format.fontHeight, 32);
    EXPECT_EQ(kit.layout->fontHeight, 32);
    EXPECT_EQ(kit.Glyph(0).height, 32);
}

// Base of two kana, ruby of three: ruby glyphs are placed first (indices 0 to 2), then the bases
// (3 and 4).
TEST(StringLayoutPlacementTest, RubySitsAboveItsBaseFirstAndLastCentred)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("\\R[" + A + A + "|" + I + I + I + "]"), S_OK);
    ASSERT_EQ(kit.layout->Glyphs().size(), 5u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(kit.Glyph(i).ruby) << i;
    EXPECT_FALSE(kit.Glyph(3).ruby);
    // Unlike a colour tag, the whole ruby tag is kept in stText.
    EXPECT_EQ(kit.layout->stText, "\\R[" + A + A + "|" + I + I + I + "]");
    // Ruby at a quarter of the height (at least 8): cells 8 x 8 over bases at x 0 and 16.
    EXPECT_EQ(kit.Glyph(0).width, 8);
    EXPECT_EQ(kit.Glyph(0).x, 4);   // centred on the first base glyph
    // The middle ruby glyph lies evenly between the first and the last: 4, 12, 20 in steps of 8.
    EXPECT_EQ(kit.Glyph(1).x, 12);
    EXPECT_EQ(kit.Glyph(2).x, 20);  // centred on the last
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kit.Glyph(i).y, -8);
    // The bases keep their normal advance, 16 apart from x 0, as if the ruby took no room.
    EXPECT_EQ(kit.Glyph(3).x, 0);
    EXPECT_EQ(kit.Glyph(4).x, 16);
    // The applied record is back to normal for the base.
    EXPECT_EQ(kit.Glyph(3).height, 16);
}

// A size setting between the base and the ruby text sets the ruby height to 20 in place of the
// quarter-height default, and is left out of stText.
TEST(StringLayoutPlacementTest, RubySizeSettingAndASettingAfterTheRubyText)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("\\R[" + A + "|size=20|" + I + "]"), S_OK);
    ASSERT_EQ(kit.log->drawn.size(), 2u);
    EXPECT_EQ(kit.log->drawn[0].format.fontHeight, 20);
    EXPECT_EQ(kit.layout->stText, "\\R[" + A + "|" + I + "]");

    TextLayoutFixture late;
    // With three parts, the middle one is read as the setting: here it is the kana I, which is
    // neither drawn nor kept in stText.
    ASSERT_EQ(late.Place("\\R[" + A + "|" + I + "|size=20]"), S_OK);
    // "size=20" is the ruby text: seven ruby glyphs and one base glyph.
    EXPECT_EQ(late.layout->Glyphs().size(), 8u);
    EXPECT_EQ(late.layout->stText, "\\R[" + A + "|size=20]");
}

// A single ruby glyph is centred on its base: B ends at 8, the base kana spans 8 to 24 with centre
// 16, and the 8-wide ruby starts at 16 - 4 = 12. The ruby glyph comes before its base, at index 1.
TEST(StringLayoutPlacementTest, OneRubyCharacterCentresAboveOrBesideItsBase)
{
    TextLayoutFixture across;
    ASSERT_EQ(across.Place("B\\R[" + A + "|" + I + "]"), S_OK);
    ASSERT_EQ(across.layout->Glyphs().size(), 3u);
    EXPECT_EQ(across.Glyph(1).x, 8 + 8 - 4);
    EXPECT_EQ(across.Glyph(1).y, -8);

    // In vertical writing the ruby goes beside the column instead: x 16 is the base's width, and y
    // 4 centres the 8-high ruby on the 16-high base.
    TextLayoutFixture down;
    down.layout->vertical = true;
    ASSERT_EQ(down.Place("\\R[" + A + "|" + I + "]"), S_OK);
    ASSERT_EQ(down.layout->Glyphs().size(), 2u);
    EXPECT_EQ(down.Glyph(0).x, 16);    // right of the base column
    EXPECT_EQ(down.Glyph(0).y, 8 - 4); // centred on the base's height
}

// No closing bracket: the tag is taken as text, losing only its backslash, and nothing is drawn at
// ruby height.
TEST(StringLayoutPlacementTest, BrokenRubyTagIsTextAndLeavesNoGroup)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("\\R[" + A + "|" + I), S_OK);
    EXPECT_TRUE(kit.layout->RubyGroups().empty());
    EXPECT_EQ(kit.layout->stText, "R[" + A + "|" + I);
    for (const auto& drawn : kit.log->drawn)
        EXPECT_EQ(drawn.format.fontHeight, 16);
}

// The long-vowel mark, full stop and small tsu move only in vertical writing; across, they just
// advance 16 each.
TEST(StringLayoutPlacementTest, VerticalAdjustmentsOnlyInVerticalWriting)
{
    for (bool vertical : {false, true}) {
        TextLayoutFixture kit;
        kit.layout->vertical = vertical;
        ASSERT_EQ(kit.Place(Bar + Stop + Tsu), S_OK);
        ASSERT_EQ(kit.layout->Glyphs().size(), 3u);
        // along is the horizontal advance per glyph; in vertical writing the glyphs step 16 down y
        // instead, so the expected x values there are the adjustments alone.
        const int along = vertical ? 0 : 16;
        EXPECT_EQ(kit.Glyph(0).rotation, vertical ? 90.0f : 0.0f);
        // The full stop in the second cell, at y 16, moves 8 right and 8 up.
        EXPECT_EQ(kit.Glyph(1).x, vertical ? 8 : along);
        EXPECT_EQ(kit.Glyph(1).y, vertical ? 16 - 8 : 0);
        // The small tsu in the third cell, at y 32, moves 1 right and 2 up.
        EXPECT_EQ(kit.Glyph(2).x, vertical ? 1 : 2 * along);
        EXPECT_EQ(kit.Glyph(2).y, vertical ? 32 - 2 : 0);
    }
}

// Ten letters at height 20 advance 10 each, so the line is 100 wide and alignment 1 starts it at
// -50.
TEST(StringLayoutPlacementTest, CentredLineStartsAtMinusHalfItsWidth)
{
    TextLayoutFixture kit;
    kit.layout->alignment = 1;
    kit.layout->fontHeight = 20;
    ASSERT_EQ(kit.Place("ABCDEFGHIJ"), S_OK);
    EXPECT_EQ(kit.layout->textAreaWidth, 100);
    EXPECT_EQ(kit.Left(0), -50.0f);
    kit.owner->dst_x = 30;
    kit.owner->dst_y = 7;
    // After Update the owner's position is added: -50 + 30 = -20 across, and 7 down.
    ASSERT_EQ(kit.layout->Update(), S_OK);
    EXPECT_EQ(kit.Left(0), -20.0f);
    EXPECT_EQ(kit.Top(0), 7.0f);
}

// The second kana reuses the first one's rasterised cell, so only one draw reaches the log.
TEST(StringLayoutPlacementTest, TheSameCharacterTwiceSharesOneCacheEntryAndOneArea)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place(A + A), S_OK);
    ASSERT_EQ(kit.layout->Glyphs().size(), 2u);
    EXPECT_EQ(kit.log->drawn.size(), 1u);
    EXPECT_EQ(kit.layout->GlyphCache().size(), 1u);
    ASSERT_EQ(kit.layout->Pages().size(), 1u);
    // One 16-pixel cell has been used, so the next free column on the page is 17.
    EXPECT_EQ(kit.layout->Pages()[0]->freeX, 17);
    // Both sprites sample the same texture coordinates on the same page.
    EXPECT_EQ(kit.Glyph(0).sprite.Vertices()[0].u, kit.Glyph(1).sprite.Vertices()[0].u);
    EXPECT_EQ(kit.Glyph(0).page, kit.Glyph(1).page);
    // Two glyphs and one cache entry hold the page.
    EXPECT_EQ(kit.layout->Pages()[0]->referenceCount, 3);
}

// StopPoints holds the number of glyphs placed before each stop, here 2.
TEST(StringLayoutPlacementTest, StopTagHidesLaterGlyphsWhileItsIndexIsSet)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("AB\\.CD"), S_OK);
    ASSERT_EQ(kit.layout->StopPoints(), std::vector<int>{2});
    // With no stop index set, glyphs past the stop are shown at full alpha.
    EXPECT_EQ(kit.Diffuse(2) >> 24, 0xFFu);
    kit.layout->SetStopPoint(0);
    ASSERT_EQ(kit.layout->Update(), S_OK);
    // Index 0 shows only the glyphs before the first stop (0 and 1); the rest get alpha 0 after
    // Update.
    EXPECT_EQ(kit.Diffuse(1) >> 24, 0xFFu);
    EXPECT_EQ(kit.Diffuse(2) >> 24, 0u);
    EXPECT_EQ(kit.Diffuse(3) >> 24, 0u);
}

// The top two vertices take baseR and the bottom two colorR2; alpha 0.5 gives 127, that is 0x7F,
// in the high byte of each 0xAARRGGBB diffuse.
TEST(StringLayoutPlacementTest, SecondColoursShadeFromTopToBottom)
{
    TextLayoutFixture kit;
    kit.layout->baseR = 0x11;
    kit.layout->colorR2 = 0x22;
    kit.layout->colorG2 = 0;
    kit.layout->colorB2 = 0;
    kit.layout->alpha = 0.5f;
    ASSERT_EQ(kit.Place("A"), S_OK);
    const auto& vertices = kit.Glyph(0).sprite.Vertices();
    EXPECT_EQ(vertices[0].diffuse, 0x7F110000u);
    EXPECT_EQ(vertices[1].diffuse, 0x7F110000u);
    EXPECT_EQ(vertices[2].diffuse, 0x7F220000u);
    EXPECT_EQ(vertices[3].diffuse, 0x7F220000u);
}

// At 600 pixels the glyph gets no page, so nothing is drawn and no glyph is made, while stText
// still keeps the letter without its tag.
TEST(StringLayoutPlacementTest, AGlyphLargerThanThePageIsNeverRasterised)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("\\s[600]A"), S_OK);
    EXPECT_TRUE(kit.layout->Glyphs().empty());
    EXPECT_TRUE(kit.log->drawn.empty());
    EXPECT_EQ(kit.layout->stText, "A");
}

TEST(StringLayoutPlacementTest, AFullPageMovesOnToANewPage)
{
    TextLayoutFixture kit;
    // 100-pixel glyphs on 256-pixel pages: two to a row, two rows, then a new page.
    ASSERT_EQ(kit.Place("\\s[100]" + A + I + "\x82\xA4\x82\xA6\x82\xA8"), S_OK);
    // The first page holds four glyphs, 0 to 3, so the fifth, glyph 4, opens the second page.
    EXPECT_EQ(kit.layout->Glyphs().size(), 5u);
    ASSERT_EQ(kit.layout->Pages().size(), 2u);
    EXPECT_EQ(kit.Glyph(3).page, kit.layout->Pages()[0]);
    EXPECT_EQ(kit.Glyph(4).page, kit.layout->Pages()[1]);
}

TEST(StringLayoutPlacementTest, APageHoldingOnlyTheFirstGlyphIsNotEmpty)
{
    TextLayoutFixture kit;
    // 300-pixel glyphs on 512-pixel pages: one to a page; the first glyph has serial 0.
    ASSERT_EQ(kit.Place("\\s[300]" + A + I), S_OK);
    EXPECT_EQ(kit.layout->Glyphs().size(), 2u);
    // The first page is not taken as empty because its one glyph's serial is 0, so the second
    // glyph opens a second page.
    EXPECT_EQ(kit.layout->Pages().size(), 2u);
}

// A 120-digit tab count saturates instead of overflowing, leaving the cursor at the largest int.
TEST(StringLayoutPlacementTest, TagNumbersSaturate)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("\\t[" + std::string(120, '9') + "]A"), S_OK);
    EXPECT_EQ(kit.layout->cursorX, 2147483647);
}

// When textures fail, glyphs are still made but have width 0, so only the character space moves
// the cursor: B lands at 0 + 2.
TEST(StringLayoutPlacementTest, WithoutTexturesGlyphsTakeNoSpace)
{
    TextLayoutFixture kit;
    kit.graphics.failTextures = true;
    kit.layout->charactorSpace = 2;
    ASSERT_EQ(kit.Place("AB"), S_OK);
    ASSERT_EQ(kit.layout->Glyphs().size(), 2u);
    EXPECT_EQ(kit.Glyph(0).width, 0);
    EXPECT_EQ(kit.Glyph(1).x, 2);
}

}  // namespace

namespace {

// A bitmap font in the document, named in the layout's font list by resourceID 12, supplies the
// full stop; the letter A is not in it and goes to GDI.
TEST(StringLayoutBitmapFontTest, ListedFontsDrawTheirCharactersAndGDIDrawsTheRest)
{
    TextLayoutFixture kit;
    Zan::ZanData document;
    auto* font = new Zan::BitmapFontResource();
    std::shared_ptr<Zan::Resource> held = font->GetSelf();
    Zan::ReleaseReference(font);
    font->resourceID = 12;
    font->texture = kit.graphics.CreateTexture(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, 1);
    Zan::BitmapGlyph glyph;
    glyph.x = 10;
    glyph.y = 20;
    glyph.width = 30;
    glyph.height = 24;
    std::memcpy(glyph.text.data(), "\x81\x42", 2);  // the full stop, moved in vertical writing
    font->glyphs.push_back(glyph);
    document.resources.push_back(held);
    kit.owner->document = &document;
    kit.layout->vertical = true;
    kit.layout->FontList() = {99, 12};  // an id naming nothing is passed over
    // Only A reaches the rasteriser log, since the full stop is found in the bitmap font.
    ASSERT_EQ(kit.Place(Stop + "A"), S_OK);
    ASSERT_EQ(kit.layout->Glyphs().size(), 2u);
    EXPECT_EQ(kit.Glyph(0).width, 30);
    EXPECT_EQ(kit.Glyph(0).height, 24);
    // A bitmap glyph draws from the font's own texture, so it has no page and takes its size from
    // the font's entry.
    EXPECT_EQ(kit.Glyph(0).page, nullptr);
    EXPECT_EQ(kit.Glyph(0).x, 0);  // no vertical adjustment
    EXPECT_EQ(kit.Glyph(0).y, 0);
    // u is the entry's x over the texture width: 10 / 64.
    EXPECT_FLOAT_EQ(kit.Glyph(0).sprite.Vertices()[0].u, 10.0f / 64.0f);
    ASSERT_EQ(kit.log->drawn.size(), 1u);
    EXPECT_EQ(kit.log->drawn[0].character, "A");
    // Bitmap entries carry no page and never age; with no page at all the idle limit is 300 s.
    kit.layout->PopFront(2);
    kit.layout->ClearCache();
    // With the glyphs and the cache gone no page is left, so the next entry's idle limit is taken
    // with zero pages.
    ASSERT_TRUE(kit.layout->Pages().empty());
    ASSERT_EQ(kit.Place(Stop), S_OK);
    ASSERT_EQ(kit.layout->GlyphCache().size(), 1u);
    kit.layout->PopFront(1);
    Zan::Testing::DrivenClock::now = 299998;  // 0xFFFFFFFF + 299999 ms
    kit.layout->CollectUnused();
    // The entry is one millisecond short of the 300000 ms limit and stays.
    EXPECT_EQ(kit.layout->GlyphCache().size(), 1u);
    Zan::Testing::DrivenClock::now = 299999;
    kit.layout->CollectUnused();
    // One millisecond later the age reaches the limit and the entry goes.
    EXPECT_TRUE(kit.layout->GlyphCache().empty());
    // The document is local to the test, so the owner's pointer to it is cleared before it goes
    // out of scope.
    kit.owner->document = nullptr;
}

// n two-byte characters, all different.
std::vector<std::string> DistinctCharacters(std::size_t n)
{
    // Trail bytes run from 0x40 to 0xFC without 0x7F, 188 to a lead byte, so 2000 characters use
    // eleven lead bytes starting at 0x89.
    std::vector<std::string> characters;
    for (unsigned lead = 0x89; characters.size() < n; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFC && characters.size() < n; ++trail)
            if (trail != 0x7F)
                characters.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    return characters;
}

// A font list naming one bitmap font many times, the font holding many glyphs: each character
// looks the font up once, and finds its glyph in the font's index, so the text's cost grows with
// its characters, not with the list times the glyphs.
TEST(StringLayoutBitmapFontTest, EachCharacterLooksEachListedFontUpOnce)
{
    // 2000 glyphs in a 2000-entry font list: a cost of list times glyphs would be four million
    // checks.
    constexpr std::size_t kCount = 2000;
    TextLayoutFixture kit;
    Zan::ZanData document;
    auto* font = new Zan::BitmapFontResource();
    std::shared_ptr<Zan::Resource> held = font->GetSelf();
    Zan::ReleaseReference(font);
    font->resourceID = 12;
    font->texture = kit.graphics.CreateTexture(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, 1);
    const std::vector<std::string> characters = DistinctCharacters(kCount);
    std::string text;
    for (std::size_t i = 0; i < kCount; ++i) {
        Zan::BitmapGlyph glyph;
        glyph.width = 8;
        // Heights cycle from 8 to 12, so the last glyph's height shows which entry it was matched
        // to.
        glyph.height = static_cast<std::int32_t>(8 + i % 5);
        std::memcpy(glyph.text.data(), characters[i].data(), characters[i].size());
        font->glyphs.push_back(glyph);
        text += characters[i];
    }
    document.resources.push_back(held);
    kit.owner->document = &document;
    kit.layout->FontList().assign(kCount, 12);
    ASSERT_EQ(kit.Place(text), S_OK);
    ASSERT_EQ(kit.layout->Glyphs().size(), kCount);
    EXPECT_EQ(kit.Glyph(kCount - 1).height, static_cast<int>(8 + (kCount - 1) % 5));
    // Every character is in the bitmap font, so nothing reaches the rasteriser.
    EXPECT_TRUE(kit.log->drawn.empty());
    // At most one font lookup per character, however long the list is.
    EXPECT_LE(kit.layout->FontLookups(), static_cast<std::uint64_t>(kCount));
    kit.owner->document = nullptr;
}

}  // namespace
