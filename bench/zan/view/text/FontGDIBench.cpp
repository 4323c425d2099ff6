// FontGDI::Draw of one 32-pixel glyph (IPAGothic) against FreeType's own load-and-render of the
// same glyph at the same size, in the same run: plain at most 2 times FreeType, with an edge of
// 1.1 (13 stamps of the bilevel glyph) at most 4 times. Both sides run in every iteration and
// alternate the same two glyphs; FreeType renders at the em a 32-pixel cell gives (the
// rasteriser's height is the cell: usWinAscent + usWinDescent).

#include "zan/view/text/FontGDI.h"

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstring>
#include <string>
#include <vector>

#include "bench/support/MeasureRatio.h"

namespace {

const char kHyou[] = "\x95\x5c";
const char kHyou2[] = "\x95\x5d";
constexpr FT_ULong kCodePoints[] = {0x8868, 0x8A55};
constexpr int kCellHeight = 32;

std::string IpaGothicFile()
{
    FcInit();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

// FreeType's own load-and-render of the two glyphs in turn, at the em of a 32-pixel cell.
class FreeTypeGlyphs {
public:
    FreeTypeGlyphs()
    {
        FT_Init_FreeType(&library_);
        if (FT_New_Face(library_, IpaGothicFile().c_str(), 0, &face_) != 0) {
            face_ = nullptr;
            return;
        }
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        if (os2 == nullptr || os2->usWinAscent + os2->usWinDescent == 0)
            return;
        const long cell = os2->usWinAscent + os2->usWinDescent;
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>((kCellHeight * face_->units_per_EM + cell / 2) / cell));
        indices_[0] = FT_Get_Char_Index(face_, kCodePoints[0]);
        indices_[1] = FT_Get_Char_Index(face_, kCodePoints[1]);
        ready_ = true;
    }
    ~FreeTypeGlyphs()
    {
        if (face_ != nullptr)
            FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    FreeTypeGlyphs(const FreeTypeGlyphs&) = delete;
    FreeTypeGlyphs& operator=(const FreeTypeGlyphs&) = delete;

    bool Ready() const { return ready_; }
    void LoadAndRender()
    {
        FT_Load_Glyph(face_, indices_[which_], FT_LOAD_TARGET_LIGHT);
        FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL);
        which_ ^= 1;
        benchmark::DoNotOptimize(face_->glyph->bitmap.buffer);
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    FT_UInt indices_[2] = {};
    int which_ = 0;
    bool ready_ = false;
};

void BM_FreeTypeLoadAndRender(benchmark::State& state)
{
    FreeTypeGlyphs freeType;
    if (!freeType.Ready()) {
        state.SkipWithError("IPAGothic is not installed");
        return;
    }
    for (auto _ : state)
        freeType.LoadAndRender();
}
BENCHMARK(BM_FreeTypeLoadAndRender);

// Draw against FreeType in every iteration ("ratio" is over FreeType's time).
void DrawGlyphs(benchmark::State& state, bool edge)
{
    FreeTypeGlyphs freeType;
    if (!freeType.Ready()) {
        state.SkipWithError("IPAGothic is not installed");
        return;
    }
    Zan::FontFormatInfo format;
    std::strcpy(format.faceName, "IPAGothic");
    format.fontHeight = kCellHeight;
    format.addEdge = edge;
    Zan::FontGDI font;
    std::vector<std::uint32_t> page(256 * 256, 0);
    font.SetTarget(page.data(), 256, 256, 256);
    font.SetFormat(format);
    int right = 0;
    int bottom = 0;
    // Glyphs alternate so that every draw renders again rather than reusing the last image.
    const char* glyphs[] = {kHyou, kHyou2};
    int which = 0;
    Bench::MeasureRatio(
        state, [&] { freeType.LoadAndRender(); },
        [&] {
            font.Draw(glyphs[which], &right, &bottom);
            which ^= 1;
            benchmark::DoNotOptimize(page.data());
        });
}

void BM_FontGDIDrawPlain(benchmark::State& state)
{
    DrawGlyphs(state, false);
}
BENCHMARK(BM_FontGDIDrawPlain);

void BM_FontGDIDrawEdge(benchmark::State& state)
{
    DrawGlyphs(state, true);
}
BENCHMARK(BM_FontGDIDrawEdge);

}  // namespace

BENCHMARK_MAIN();
