/*
 * Tests the GDI emulation's text path. Fonts from CreateFontA are resolved to installed faces
 * through Host::ResolvedFaceFamily and selected into a memory DC holding a 32-bit DIB section; the
 * Surface helper builds that DC. Text is then measured with GetTextExtentPoint32A and drawn with
 * TextOutA straight into the section's pixels, which the tests read. Other tests cover misused
 * handles, the sizes and depths CreateDIBSection refuses, private fonts added from memory, and
 * characters a face lacks, which are drawn from another face. Most tests skip when IPAGothic is
 * missing, and a font must be deselected before DeleteObject can succeed.
 */
#include "host/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <tuple>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/CaseName.h"

namespace {

// A face name given as raw bytes, passed unchanged to CreateFontA and ResolvedFaceFamily; the face
// test expects it to resolve to IPAGothic.
const char kMsGothic[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";
const char kHyou[] = "\x95\x5c";  // a full-width character whose second byte is a backslash
// Font file read as bytes and handed to AddFontMemResourceEx as a private font.
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool HasIpaGothic()
{
    // True only when resolving the name IPAGothic gives that same family back.
    return Host::ResolvedFaceFamily("IPAGothic") == "IPAGothic";
}

// The do/while makes the macro one statement. GTEST_SKIP returns from the enclosing function, so
// the macro has to be used in the test body itself.
#define REQUIRE_IPA_GOTHIC()                                                                  \
    do {                                                                                      \
        if (!HasIpaGothic())                                                                  \
            GTEST_SKIP() << "IPAGothic is not installed (Debian package fonts-ipafont-gothic)"; \
    } while (false)

// Width 0 lets the width follow the height, and the default weight is 1. SHIFTJIS_CHARSET together
// with FIXED_PITCH | FF_MODERN describes the fixed-pitch face these tests measure.
HFONT MakeFont(int height, DWORD quality, const char* face = kMsGothic, int weight = 1)
{
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, quality, FIXED_PITCH | FF_MODERN, face);
}

// A DC with a top-down 32-bit section of the given size selected.
struct Surface {
    Surface(int width, int height) : width(width), height(height)
    {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info;
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = width;
        // A negative height makes the section top-down, so row y starts at bits + y * width.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        // BI_BITFIELDS with these masks puts red, green and blue in bits 16-23, 8-15 and 0-7,
        // which leaves the top byte to the text drawing checks.
        info.bmiHeader.biCompression = BI_BITFIELDS;
        info.bmiColors[0] = 0x00FF0000;
        info.bmiColors[1] = 0x0000FF00;
        info.bmiColors[2] = 0x000000FF;
        void* raw = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
        bits = static_cast<std::uint32_t*>(raw);
        // Keeps the DC's original bitmap so it can be selected back before the section is deleted.
        previousBitmap = SelectObject(dc, bitmap);
    }
    ~Surface()
    {
        // Selects the originals back first, because DeleteObject fails on an object that is still
        // selected (see BadHandlesFail).
        SelectObject(dc, previousBitmap);
        if (previousFont)
            SelectObject(dc, previousFont);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Remembers only the first object replaced, the DC's own font, so later calls cannot overwrite
    // it with a test font.
    void Use(HFONT font)
    {
        HGDIOBJ previous = SelectObject(dc, font);
        if (!previousFont)
            previousFont = previous;
    }
    int width;
    int height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    HGDIOBJ previousFont = nullptr;
    std::uint32_t* bits = nullptr;
};

TEST(GdiFaceTest, GothicNamesAndUnknownNamesGiveIpaGothic)
{
    REQUIRE_IPA_GOTHIC();
    EXPECT_EQ(Host::ResolvedFaceFamily(kMsGothic), "IPAGothic");
    EXPECT_EQ(Host::ResolvedFaceFamily("MS Gothic"), "IPAGothic");
    // Unknown names and the empty name also fall back to IPAGothic, while an installed face
    // resolves to itself.
    EXPECT_EQ(Host::ResolvedFaceFamily("No Such Face At All"), "IPAGothic");
    EXPECT_EQ(Host::ResolvedFaceFamily(""), "IPAGothic");
    EXPECT_EQ(Host::ResolvedFaceFamily("DejaVu Sans"), "DejaVu Sans");
}

struct CellCase {
    int height;
    const char* text;
    int width;  // in halves of the height
};

class GdiCellTest : public ::testing::TestWithParam<CellCase> {};

// The fixed-pitch gothic face: half-width characters are half a cell wide, full-width ones a
// whole cell; the cell is the height asked for.
TEST_P(GdiCellTest, ExtentFollowsTheCellHeight)
{
    REQUIRE_IPA_GOTHIC();
    const CellCase& c = GetParam();
    Surface surface(64, 64);
    // Smoothed and bilevel quality must measure alike.
    for (DWORD quality : {CLEARTYPE_QUALITY, NONANTIALIASED_QUALITY}) {
        HFONT font = MakeFont(c.height, quality);
        ASSERT_NE(font, nullptr);
        surface.Use(font);
        SIZE size;
        ASSERT_TRUE(GetTextExtentPoint32A(surface.dc, c.text, static_cast<int>(std::string(c.text).size()), &size));
        // Width is height * halves / 2: at height 32, a full-width character (2 halves) is 32 and
        // "A" is 16; at height 16, "A" is 8. Rounding is allowed within 1.
        EXPECT_NEAR(size.cx, c.height * c.width / 2, 1) << c.text;
        EXPECT_NEAR(size.cy, c.height, 1);
        // Deselecting before deletion lets DeleteObject succeed; previousFont stays set, so the
        // next Use keeps the DC's own font.
        SelectObject(surface.dc, surface.previousFont);
        EXPECT_TRUE(DeleteObject(font));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GdiCellTest,
                         ::testing::Values(CellCase{16, "A", 1}, CellCase{16, kHyou, 2}, CellCase{32, "A", 1},
                                           CellCase{32, kHyou, 2}, CellCase{32, "\x83\x5c", 2},
                                           CellCase{32, "AB", 2}),
                         [](const ::testing::TestParamInfo<CellCase>& info) {
                             return ::Testing::CaseName("height", info.param.height, info.param.text);
                         });

TEST(GdiTextTest, NegativeHeightIsTheEmHeight)
{
    REQUIRE_IPA_GOTHIC();
    Surface surface(8, 8);
    // A negative height asks for the em height, so a full-width character is exactly 20 wide.
    HFONT font = MakeFont(-20, CLEARTYPE_QUALITY);
    surface.Use(font);
    SIZE size;
    ASSERT_TRUE(GetTextExtentPoint32A(surface.dc, kHyou, 2, &size));
    EXPECT_EQ(size.cx, 20);
    SelectObject(surface.dc, surface.previousFont);
    DeleteObject(font);
}

// Only covered pixels change, and each gets its top byte cleared; bilevel text has only the
// full colour.
TEST(GdiTextTest, DrawingChangesOnlyCoveredPixels)
{
    REQUIRE_IPA_GOTHIC();
    for (DWORD quality : {CLEARTYPE_QUALITY, NONANTIALIASED_QUALITY}) {
        Surface surface(40, 40);
        // Every pixel starts white with its top byte set, so any pixel the drawing touches stands
        // out.
        std::fill_n(surface.bits, 40 * 40, 0xFFFFFFFFu);
        HFONT font = MakeFont(32, quality);
        surface.Use(font);
        SetTextColor(surface.dc, RGB(0, 0, 255));
        ASSERT_TRUE(TextOutA(surface.dc, 4, 4, kHyou, 2));
        int covered = 0;
        int partial = 0;
        for (int i = 0; i < 40 * 40; ++i) {
            const std::uint32_t pixel = surface.bits[i];
            if (pixel == 0xFFFFFFFFu)
                continue;
            ++covered;
            // Each drawn pixel has its top byte cleared.
            EXPECT_EQ(pixel >> 24, 0u);
            // Blue moves toward the text colour (blue stays full), red and green go down.
            EXPECT_EQ(pixel & 0xFF, 0xFFu);
            // 0x000000FF is full coverage in blue; any other covered value is a blend with the
            // white.
            if (pixel != 0x000000FFu)
                ++partial;
        }
        EXPECT_GT(covered, 40);
        // Bilevel quality must leave only full-colour pixels, and smoothed quality at least one
        // blend.
        if (quality == NONANTIALIASED_QUALITY)
            EXPECT_EQ(partial, 0);
        else
            EXPECT_GT(partial, 0);
        // Nothing outside the cell at (4, 4).
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ(surface.bits[x], 0xFFFFFFFFu);
        SelectObject(surface.dc, surface.previousFont);
        DeleteObject(font);
    }
}

TEST(GdiTextTest, DrawingIsClippedToTheBitmap)
{
    REQUIRE_IPA_GOTHIC();
    Surface surface(12, 10);
    HFONT font = MakeFont(64, CLEARTYPE_QUALITY);
    surface.Use(font);
    SetTextColor(surface.dc, RGB(255, 255, 255));
    // A 64-high glyph larger than the 12x10 bitmap is drawn at positions on it, partly off it and
    // far off it (y is half of x, down to -50000); each call must still succeed.
    for (int at : {-40, -5, 0, 5, 11, 200, -100000, 100000})
        EXPECT_TRUE(TextOutA(surface.dc, at, at / 2, kHyou, 2));
    SelectObject(surface.dc, surface.previousFont);
    DeleteObject(font);
}

TEST(GdiHandleTest, BadHandlesFail)
{
    REQUIRE_IPA_GOTHIC();
    Surface surface(8, 8);
    HFONT font = MakeFont(16, CLEARTYPE_QUALITY);
    surface.Use(font);
    // Selected objects are not deleted.
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(surface.bitmap));
    // A deleted DC is refused by each later call shown: a second delete, drawing, and selecting
    // into it.
    HDC gone = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(DeleteDC(gone));
    EXPECT_FALSE(DeleteDC(gone));
    EXPECT_FALSE(TextOutA(gone, 0, 0, "A", 1));
    EXPECT_EQ(SelectObject(gone, font), nullptr);
    int local = 0;
    // A pointer that is not a GDI object is refused by SelectObject.
    EXPECT_EQ(SelectObject(surface.dc, reinterpret_cast<HGDIOBJ>(&local)), nullptr);
    SIZE size;
    // A count of -1 is refused by this measuring call.
    EXPECT_FALSE(GetTextExtentPoint32A(surface.dc, "A", -1, &size));
    SelectObject(surface.dc, surface.previousFont);
    // Once deselected, the font deletes once; a second delete of the same handle fails.
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font));
    // A DC's stock font has no face: it neither measures nor draws.
    EXPECT_FALSE(GetTextExtentPoint32A(surface.dc, "A", 1, &size));
}

TEST(GdiHandleTest, OnlyThirtyTwoBitSectionsOfABoundedSizeAreMade)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info;
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biCompression = BI_RGB;
    // bits starts non-null, so the checks prove that each refused call writes null to it.
    void* bits = reinterpret_cast<void*>(1);
    // Zero width, zero height, width 5000, a top-down height of 5000 and 24 bits per pixel are
    // each refused.
    for (auto [width, height, bitsPerPixel] : {std::tuple{0, 4, 32}, {4, 0, 32}, {5000, 4, 32}, {4, -5000, 32}, {4, 4, 24}}) {
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
        EXPECT_EQ(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    DeleteDC(dc);
}

TEST(GdiFontResourceTest, PrivateFacesWinAndGarbageIsRefused)
{
    std::ifstream in(kDejaVu, std::ios::binary);
    if (!in)
        GTEST_SKIP() << "DejaVu Sans is not installed (Debian package fonts-dejavu-core)";
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // count starts at 99, so the check proves that refused data sets it to 0.
    DWORD count = 99;
    const std::string garbage = "no font in here";
    EXPECT_EQ(AddFontMemResourceEx(garbage.data(), static_cast<DWORD>(garbage.size()), nullptr, &count), nullptr);
    EXPECT_EQ(count, 0u);
    bool isPrivate = true;
    // Before anything is added, the name resolves regardless of case to the installed face, which
    // is reported as not private.
    EXPECT_EQ(Host::ResolvedFaceFamily("dejavu sans", &isPrivate), "DejaVu Sans");
    EXPECT_FALSE(isPrivate);
    // After the file's bytes are added, one face is reported, and the same name resolves to the
    // private copy.
    EXPECT_NE(AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &count), nullptr);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(Host::ResolvedFaceFamily("DEJAVU SANS", &isPrivate), "DejaVu Sans");
    EXPECT_TRUE(isPrivate);
    // A private face draws.
    Surface surface(32, 32);
    HFONT font = MakeFont(20, CLEARTYPE_QUALITY, "DejaVu Sans");
    ASSERT_NE(font, nullptr);
    surface.Use(font);
    SetTextColor(surface.dc, RGB(255, 255, 255));
    ASSERT_TRUE(TextOutA(surface.dc, 0, 0, "W", 1));
    // More than 20 pixels other than 0 show that the private face drew the glyph.
    EXPECT_GT(std::count_if(surface.bits, surface.bits + 32 * 32, [](std::uint32_t p) { return p != 0; }), 20);
    SelectObject(surface.dc, surface.previousFont);
    DeleteObject(font);
}

TEST(GdiTextTest, BoldWeightWidensStrokes)
{
    REQUIRE_IPA_GOTHIC();
    // Counts the lit pixels of one bilevel full-width character at the given weight on a fresh
    // 40x40 surface; weight 700 must light more than 20 pixels beyond weight 400.
    auto ink = [](int weight) {
        Surface surface(40, 40);
        HFONT font = MakeFont(32, NONANTIALIASED_QUALITY, kMsGothic, weight);
        surface.Use(font);
        SetTextColor(surface.dc, RGB(255, 255, 255));
        TextOutA(surface.dc, 0, 0, kHyou, 2);
        const auto count = std::count_if(surface.bits, surface.bits + 40 * 40, [](std::uint32_t p) { return p != 0; });
        SelectObject(surface.dc, surface.previousFont);
        DeleteObject(font);
        return count;
    };
    EXPECT_GT(ink(700), ink(400) + 20);
}

}  // namespace

namespace {

// The ink of a surface: its covered pixels inside their bounding box, row by row.
std::vector<std::uint32_t> Ink(const Surface& surface)
{
    // The box starts inverted so the first covered pixel sets it; with no ink, the row loop never
    // runs and only the width entry, -1 - width, is pushed.
    int left = surface.width, top = surface.height, right = -1, bottom = -1;
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            if (surface.bits[y * surface.width + x] == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    std::vector<std::uint32_t> ink;
    // Copies only the box's rows, so two drawings compare equal when their ink matches wherever it
    // sits on the surface.
    for (int y = top; y <= bottom; ++y)
        ink.insert(ink.end(), surface.bits + y * surface.width + left, surface.bits + y * surface.width + right + 1);
    ink.push_back(static_cast<std::uint32_t>(right - left));  // the width, so rows cannot line up otherwise
    return ink;
}

}  // namespace

// A Latin-only face draws Japanese with the glyphs of the face fontconfig offers for them (here
// IPAGothic, the only Japanese face the tests' font configuration lets fontconfig see, whatever
// else is installed), on its own baseline; its own glyphs draw as they always do.
TEST(GdiTextTest, MissingGlyphsComeFromAFaceThatHasThem)
{
    REQUIRE_IPA_GOTHIC();
    if (Host::ResolvedFaceFamily("DejaVu Sans") != "DejaVu Sans")
        GTEST_SKIP() << "DejaVu Sans is not installed (Debian package fonts-dejavu-core)";
    const char kNihon[] = "\x93\xfa\x96\x7b";  // two full-width characters
    for (DWORD quality : {CLEARTYPE_QUALITY, NONANTIALIASED_QUALITY}) {
        // Draws at (4, 4) with em height 24 on a fresh 96x48 surface and measures the same text.
        // The font is deselected and previousFont cleared before deletion, so the Surface
        // destructor has no font to select back. Each surface is returned so its pixels can be
        // compared after the lambda ends.
        auto draw = [quality](const char* face, const char* text, SIZE& extent) {
            auto surface = std::make_unique<Surface>(96, 48);
            HFONT font = MakeFont(-24, quality, face);
            EXPECT_NE(font, nullptr) << face;
            surface->Use(font);
            SetTextColor(surface->dc, RGB(255, 255, 255));
            const int length = static_cast<int>(std::strlen(text));
            EXPECT_TRUE(TextOutA(surface->dc, 4, 4, text, length));
            EXPECT_TRUE(GetTextExtentPoint32A(surface->dc, text, length, &extent));
            SelectObject(surface->dc, surface->previousFont);
            surface->previousFont = nullptr;
            DeleteObject(font);
            return surface;
        };
        SIZE latinExtent, gothicExtent, mixedExtent, aExtent, bExtent;
        const auto latin = draw("DejaVu Sans", kNihon, latinExtent);
        const auto gothic = draw("IPAGothic", kNihon, gothicExtent);
        // In the Latin face the Japanese text must measure and ink exactly as in IPAGothic: the
        // same width, and the same pixels inside the ink box.
        EXPECT_EQ(latinExtent.cx, gothicExtent.cx) << quality;
        EXPECT_TRUE(Ink(*latin) == Ink(*gothic)) << quality;

        // Around the borrowed glyphs the face's own draw and measure as alone.
        const auto mixed = draw("DejaVu Sans", "A\x93\xfa" "B", mixedExtent);
        const auto a = draw("DejaVu Sans", "A", aExtent);
        const auto b = draw("DejaVu Sans", "B", bExtent);
        // The mixed width is A's width, plus half of the two-character gothic width for the one
        // borrowed character, plus B's width.
        EXPECT_EQ(mixedExtent.cx, aExtent.cx + gothicExtent.cx / 2 + bExtent.cx) << quality;
        // Every pixel left of where A ends (x < 4 + A's width), in all 48 rows, must match A drawn
        // alone.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 4 + aExtent.cx; ++x)
                ASSERT_EQ(mixed->bits[y * 96 + x], a->bits[y * 96 + x]) << quality << " at " << x << ", " << y;
    }
}
