/*
 * Tests a text rasteriser that draws one character cell into a caller's 32-bit pixel buffer. Page
 * pairs a FontGDI with a zeroed 128 x 128 buffer. A test sets a format, may measure the text, then
 * draws it; Draw reports the right and bottom of the cell it used. The host's counters of drawn
 * text and created fonts show how many stamps a draw makes and when fonts are rebuilt. Every test
 * skips unless the host resolves IPAGothic to itself, because the expected sizes depend on that
 * face.
 */
#include "zan/view/text/FontGDI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/CaseName.h"

namespace {

// The cell cases expect this string to measure two halves wide, i.e. a full font height.
const char kHyou[] = "\x95\x5c";
// This is the page's width, height and stride, in pixels.
constexpr int kPage = 128;

// This is true only when the host resolves the family to itself rather than to a fallback face.
bool HasIpaGothic()
{
    return Host::ResolvedFaceFamily("IPAGothic") == "IPAGothic";
}

// This is a macro and not a function because GTEST_SKIP must return from the test body. The
// do/while(false) makes it act as one statement.
#define REQUIRE_IPA_GOTHIC()                                                                  \
    do {                                                                                      \
        if (!HasIpaGothic())                                                                  \
            GTEST_SKIP() << "IPAGothic is not installed (Debian package fonts-ipafont-gothic)"; \
    } while (false)

// Each channel gets a distinct byte, so a pixel shows which colour it carries. Text R=0x10,
// G=0x20, B=0x30 reads as 0x302010 in the low 24 bits, with R in the lowest byte. The edge reads
// as 0x605040.
Zan::FontFormatInfo Format(int height)
{
    Zan::FontFormatInfo format;
    std::strcpy(format.faceName, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e");
    format.fontHeight = height;
    format.colorR = 0x10;
    format.colorG = 0x20;
    format.colorB = 0x30;
    format.edgeR = 0x40;
    format.edgeG = 0x50;
    format.edgeB = 0x60;
    return format;
}

// One rasteriser drawing into a zeroed page.
struct Page {
    Page() : pixels(kPage * kPage, 0) { font.SetTarget(pixels.data(), kPage, kPage, kPage); }
    // The page is zeroed before every draw so each result is judged alone. Stamps is the change in
    // the host's drawn-text counter across this one Draw.
    void Draw(const Zan::FontFormatInfo& format, const char* text)
    {
        std::fill(pixels.begin(), pixels.end(), 0);
        font.SetFormat(format);
        stampsBefore = Host::DrawnTextCount();
        font.Draw(text, &right, &bottom);
        stamps = static_cast<int>(Host::DrawnTextCount() - stampsBefore);
    }
    // Row-major indexing with stride kPage.
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * kPage + x]; }
    Zan::FontGDI font;
    std::vector<std::uint32_t> pixels;
    // These start at -1 so a Draw that never writes them shows up.
    int right = -1;
    int bottom = -1;
    std::uint64_t stampsBefore = 0;
    int stamps = 0;
};

// halves is the cell width in half-height units. The expected width is height * halves / 2; for
// example, "A" at height 16 should be 8 wide.
struct CellCase {
    int height;
    const char* text;
    int halves;
};

class FontGDICellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(FontGDICellTest, MeasureAndDrawGiveTheCell)
{
    REQUIRE_IPA_GOTHIC();
    const CellCase& c = GetParam();
    Page page;
    int width = -1;
    int height = -1;
    page.font.SetFormat(Format(c.height));
    page.font.Measure(c.text, &width, &height);
    // Measure may be off by one pixel from the expected size, but Draw must report exactly what
    // Measure gave.
    EXPECT_NEAR(width, c.height * c.halves / 2, 1);
    EXPECT_NEAR(height, c.height, 1);
    page.Draw(Format(c.height), c.text);
    EXPECT_EQ(page.right, width);
    EXPECT_EQ(page.bottom, height);
}

INSTANTIATE_TEST_SUITE_P(Cases, FontGDICellTest,
                         ::testing::Values(CellCase{16, "A", 1}, CellCase{32, "A", 1}, CellCase{16, kHyou, 2},
                                           CellCase{32, kHyou, 2}, CellCase{32, "\x83\x5c", 2},
                                           // Only the first character counts.
                                           CellCase{32, "AB", 1}),
                         [](const ::testing::TestParamInfo<CellCase>& info) {
                             return ::Testing::CaseName("height", info.param.height, info.param.text);
                         });

// margin is the growth on each side of the cell; stamps is the number of edge passes a Draw makes.
struct EdgeCase {
    const char* name;
    float level;
    int margin;
    int stamps;
};

class FontGDIEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(FontGDIEdgeTest, MarginAndStamps)
{
    REQUIRE_IPA_GOTHIC();
    Zan::FontFormatInfo format = Format(32);
    format.addEdge = true;
    format.edgeLevel = GetParam().level;
    Page page;
    int width = 0;
    int height = 0;
    // The measure uses the plain format, so width and height are the bare cell. With margin 2
    // (Wide), Draw should report right = width + 4.
    page.font.SetFormat(Format(32));
    page.font.Measure(kHyou, &width, &height);
    page.Draw(format, kHyou);
    EXPECT_EQ(page.right, width + 2 * GetParam().margin);
    EXPECT_EQ(page.bottom, height + 2 * GetParam().margin);
    // The edge stamps and the main pass.
    EXPECT_EQ(page.stamps, GetParam().stamps + 1);
    // Every written pixel lies inside the cell.
    for (int y = 0; y < kPage; ++y) {
        for (int x = 0; x < kPage; ++x) {
            // Only pixels right of or below the reported cell are checked; they must stay zero.
            if (x >= page.right || y >= page.bottom) {
                ASSERT_EQ(page.At(x, y), 0u) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FontGDIEdgeTest,
                         ::testing::Values(EdgeCase{"Wide", 1.1f, 2, 13}, EdgeCase{"One", 1.0f, 1, 4},
                                           EdgeCase{"Thin", 0.3f, 1, 4}, EdgeCase{"None", 0.0f, 0, 0},
                                           EdgeCase{"Negative", -3.0f, 0, 0},
                                           // The width is clamped: 16 pixels at most.
                                           EdgeCase{"Huge", 1.0e9f, 16, 797}),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// Only alpha varies with coverage. The counts above 50 show that the glyph has both strokes and
// background.
TEST(FontGDITest, PlainGlyphCarriesTheTextColourWithCoverageAsAlpha)
{
    REQUIRE_IPA_GOTHIC();
    Page page;
    page.Draw(Format(32), kHyou);
    int strokes = 0;
    int clear = 0;
    for (int y = 0; y < page.bottom; ++y) {
        for (int x = 0; x < page.right; ++x) {
            const std::uint32_t p = page.At(x, y);
            if (p == 0) {
                ++clear;
                continue;
            }
            ++strokes;
            // alpha | B | G | R
            EXPECT_EQ(p & 0x00FFFFFFu, 0x00302010u);
        }
    }
    EXPECT_GT(strokes, 50);
    EXPECT_GT(clear, 50);
}

// With level 0 the edge adds no margin (the None case) yet still tints the border: opaque pixels
// are the strokes, and every partial pixel carries the edge colour.
TEST(FontGDITest, EdgeZeroGivesOpaqueStrokesAndASoftBorder)
{
    REQUIRE_IPA_GOTHIC();
    Zan::FontFormatInfo format = Format(32);
    format.addEdge = true;
    format.edgeLevel = 0.0f;
    Page page;
    page.Draw(format, kHyou);
    int opaque = 0;
    int border = 0;
    for (int y = 0; y < page.bottom; ++y) {
        for (int x = 0; x < page.right; ++x) {
            const std::uint32_t p = page.At(x, y);
            if ((p >> 24) == 0xFF)
                ++opaque;
            else if (p != 0) {
                ++border;
                EXPECT_EQ(p & 0x00FFFFFFu, 0x00605040u);
            }
        }
    }
    EXPECT_GT(opaque, 50);
    EXPECT_GT(border, 20);
}

// With sharp edges every page pixel is either zero or the opaque text colour, whether or not an
// edge is requested, so the edge colour never appears.
TEST(FontGDITest, SharpGlyphsAreOpaqueOrClear)
{
    REQUIRE_IPA_GOTHIC();
    for (bool edge : {false, true}) {
        Zan::FontFormatInfo format = Format(32);
        format.sharpEdge = true;
        format.addEdge = edge;
        Page page;
        page.Draw(format, kHyou);
        int opaque = 0;
        for (std::uint32_t p : page.pixels) {
            ASSERT_TRUE(p == 0 || p == 0xFF302010u) << std::hex << p;
            opaque += p != 0;
        }
        EXPECT_GT(opaque, 50);
    }
}

TEST(FontGDITest, EmptyTextIsNothing)
{
    REQUIRE_IPA_GOTHIC();
    Page page;
    page.Draw(Format(32), "");
    EXPECT_EQ(page.right, 0);
    EXPECT_EQ(page.bottom, 0);
    // The sizes are preset to 5 to show that Measure writes 0 rather than leaving them unchanged.
    int width = 5;
    int height = 5;
    page.font.Measure("", &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    for (std::uint32_t p : page.pixels)
        ASSERT_EQ(p, 0u);
}

TEST(FontGDITest, FontsAreMadeAgainOnlyWhenTheRecordChanges)
{
    REQUIRE_IPA_GOTHIC();
    Page page;
    Zan::FontFormatInfo format = Format(16);
    const std::uint64_t start = Host::CreatedFontCount();
    page.Draw(format, "A");
    // The first draw creates two fonts. Drawing again with the same record, and measuring with a
    // null height, creates none.
    EXPECT_EQ(Host::CreatedFontCount() - start, 2u);
    page.Draw(format, kHyou);
    int width = 0;
    page.font.Measure("A", &width, nullptr);
    EXPECT_EQ(Host::CreatedFontCount() - start, 2u);
    // A field the rasteriser does not read still counts.
    format.plotSliceTime = 16;
    page.Draw(format, "A");
    EXPECT_EQ(Host::CreatedFontCount() - start, 4u);
}

TEST(FontGDITest, ANewTargetSizeMakesANewSurface)
{
    REQUIRE_IPA_GOTHIC();
    Zan::FontGDI font;
    std::vector<std::uint32_t> small(16 * 16, 0);
    font.SetTarget(small.data(), 16, 16, 16);
    font.SetFormat(Format(32));
    int right = 0;
    int bottom = 0;
    // The cell is larger than the target: what does not fit is not written.
    font.Draw(kHyou, &right, &bottom);
    EXPECT_NEAR(right, 32, 1);
    std::vector<std::uint32_t> large(64 * 64, 0);
    font.SetTarget(large.data(), 64, 64, 64);
    font.Draw(kHyou, &right, &bottom);
    // After SetTarget with a larger buffer, the next Draw writes a full glyph into it.
    EXPECT_GT(std::count_if(large.begin(), large.end(), [](std::uint32_t p) { return p != 0; }), 50);
}

}  // namespace
