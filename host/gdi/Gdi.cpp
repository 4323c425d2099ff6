#include "host/gdi/Gdi.h"

#include "host/gdi/FontFaces.h"
#include "host/text/Cp932.h"
#include "host/text/TextCodec.h"

#include FT_ADVANCES_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Host::Gdi::FaceLock;

constexpr int kDefaultCellHeight = 16;
constexpr int kLargestPixelSize = 512;
constexpr int kLargestBitmapSide = 4096;
constexpr int kBoldWeight = 600;

std::atomic<std::uint64_t> gCreatedFonts{0};
std::atomic<std::uint64_t> gDrawnTexts{0};

struct GdiObject {
    virtual ~GdiObject() = default;
    int selections = 0;
    // Stock objects belong to no one: deleting them does nothing.
    bool stock = false;
};

// A rendered glyph: coverage 0..255 a pixel (grey glyphs), placed relative to the pen on the
// baseline.
struct GlyphImage {
    FT_UInt index = 0;
    bool valid = false;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<unsigned char> coverage;
    // Bilevel glyphs: the runs of covered pixels [begin, end), row by row and ordered; row y's
    // runs are runs[rowStarts[y]] up to runs[rowStarts[y + 1]].
    bool bilevel = false;
    std::vector<std::pair<int, int>> runs;
    std::vector<std::size_t> rowStarts;
};

// The outline last loaded from a face (hinted for its pixel size, emboldened when asked). The
// two qualities of one font size load the same outline, and a rasteriser draws with both one
// after the other: the second renders from this copy instead of loading again.
struct LoadedOutline {
    int pixelSize = 0;
    bool embolden = false;
    FT_UInt index = 0;
    FT_Glyph glyph = nullptr;

    ~LoadedOutline()
    {
        if (glyph != nullptr)
            FT_Done_Glyph(glyph);
    }
};

struct FontObject;

// Where a character's glyph comes from: the font's own face, or a face standing in for it.
struct CharacterGlyph {
    FontObject* font = nullptr;
    FT_UInt index = 0;
    int advance = 0;
};

struct FontObject : GdiObject {
    ~FontObject() override
    {
        // The stand-ins' sizes go before their faces' (faces live for the run).
        fallbacks.clear();
        if (size != nullptr)
            FT_Done_Size(size);
    }
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    int pixelSize = 0;
    int ascent = 0;
    int descent = 0;
    bool mono = false;
    bool bold = false;
    bool embolden = false;
    // The face's family, which fontconfig's choice of a stand-in face starts from.
    std::string family;
    // The last glyph drawn: outlined text stamps one glyph many times.
    GlyphImage last;
    // The glyph of each character met, by its one or two bytes.
    std::unordered_map<std::uint32_t, CharacterGlyph> characters;
    // Other faces at this font's size, for characters its face has no glyph for.
    std::vector<std::unique_ptr<FontObject>> fallbacks;
};

struct BitmapObject : GdiObject {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

struct DcObject : GdiObject {
    FontObject* font = nullptr;
    BitmapObject* bitmap = nullptr;
    COLORREF textColor = 0;
    COLORREF backColor = 0xFFFFFF;
    int backMode = OPAQUE;
};

// Every live handle, so that a stale or foreign one is refused.
std::set<const void*>& LiveHandles()
{
    static std::set<const void*> handles;
    return handles;
}

template <class T>
T* Live(const void* handle)
{
    if (handle == nullptr || LiveHandles().count(handle) == 0)
        return nullptr;
    return dynamic_cast<T*>(static_cast<GdiObject*>(const_cast<void*>(handle)));
}

DcObject* LiveDc(HDC dc)
{
    return Live<DcObject>(dc);
}

// What a new DC has selected: a font with no face (it draws and measures nothing) and a 1 x 1
// bitmap, so that selecting back what came before always works.
template <class T>
T* Stock()
{
    static T* object = [] {
        auto* made = new T;
        made->stock = true;
        LiveHandles().insert(static_cast<GdiObject*>(made));
        return made;
    }();
    return object;
}

// The face's cell: OS/2 Windows metrics, else the horizontal header, else the face's own.
void CellMetrics(FT_Face face, int& ascent, int& descent)
{
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
        return;
    }
    if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        hhea != nullptr && hhea->Ascender - hhea->Descender > 0) {
        ascent = hhea->Ascender;
        descent = -hhea->Descender;
        return;
    }
    ascent = face->ascender;
    descent = -face->descender;
}

bool ActivateSize(FontObject& font)
{
    return FT_Activate_Size(font.size) == 0;
}

// The Unicode form of one code page 932 character; 0 when it has none.
char32_t CodePoint(const char* character, int length)
{
    const auto utf16 = Host::Cp932ToUtf16(std::string_view(character, static_cast<std::size_t>(length)));
    if (!utf16 || utf16->empty())
        return 0;
    return (*utf16)[0];
}

int CharacterLength(const char* text, int remaining)
{
    return static_cast<int>(Host::Cp932CharBytes(text, remaining > 0 ? static_cast<std::size_t>(remaining) : 1));
}

// Advances do not depend on hinting, so both qualities of a font measure the same.
int AdvanceOf(FontObject& font, FT_UInt index)
{
    FT_Fixed advance = 0;
    if (FT_Get_Advance(font.face, index, FT_LOAD_NO_HINTING, &advance) != 0)
        return 0;
    const int pixels = static_cast<int>((advance + 0x8000) >> 16);
    return pixels + (font.embolden ? 1 : 0);
}

// The font's stand-in at its own size for a face other than its own; null when no size can be
// made.
FontObject* FallbackAt(FontObject& font, FT_Face face)
{
    for (const auto& fallback : font.fallbacks)
        if (fallback->face == face)
            return fallback.get();
    auto fallback = std::make_unique<FontObject>();
    fallback->face = face;
    if (FT_New_Size(face, &fallback->size) != 0) {
        fallback->size = nullptr;
        return nullptr;
    }
    fallback->pixelSize = font.pixelSize;
    fallback->ascent = font.ascent;
    fallback->descent = font.descent;
    fallback->mono = font.mono;
    fallback->bold = font.bold;
    fallback->embolden = font.bold && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    if (!ActivateSize(*fallback) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font.pixelSize)) != 0)
        return nullptr;
    font.fallbacks.push_back(std::move(fallback));
    return font.fallbacks.back().get();
}

// A character the face has no glyph for takes it from a face fontconfig offers, as desktop text
// does; one that no face has stays the face's own missing-glyph box.
CharacterGlyph CharacterOf(FontObject& font, const char* character, int length)
{
    std::uint32_t code = static_cast<unsigned char>(character[0]);
    if (length == 2)
        code = (code << 8) | static_cast<unsigned char>(character[1]);
    const auto found = font.characters.find(code);
    if (found != font.characters.end())
        return found->second;
    const char32_t codePoint = CodePoint(character, length);
    CharacterGlyph entry{&font, codePoint == 0 ? 0 : FT_Get_Char_Index(font.face, codePoint), 0};
    if (entry.index == 0 && codePoint != 0) {
        FT_Face face = Host::Gdi::FallbackFace(font.family, codePoint, font.bold);
        if (face != nullptr && face != font.face) {
            if (FontObject* fallback = FallbackAt(font, face))
                entry = CharacterGlyph{fallback, FT_Get_Char_Index(face, codePoint), 0};
        }
    }
    if (entry.font != &font)
        ActivateSize(*entry.font);
    entry.advance = AdvanceOf(*entry.font, entry.index);
    font.characters.emplace(code, entry);
    return entry;
}

// The face's last outline, kept with the face and freed with it.
LoadedOutline& LastOutline(FT_Face face)
{
    if (face->generic.data == nullptr) {
        face->generic.data = new LoadedOutline;
        face->generic.finalizer = [](void* object) {
            auto* owner = static_cast<FT_Face>(object);
            delete static_cast<LoadedOutline*>(owner->generic.data);
            owner->generic.data = nullptr;
        };
    }
    return *static_cast<LoadedOutline*>(face->generic.data);
}

// The outline (or the face's own bitmap) of a glyph at the font's size; null when it cannot be
// loaded.
FT_Glyph LoadOutline(FontObject& font, FT_UInt index)
{
    LoadedOutline& last = LastOutline(font.face);
    if (last.glyph != nullptr && last.index == index && last.pixelSize == font.pixelSize && last.embolden == font.embolden)
        return last.glyph;
    if (last.glyph != nullptr)
        FT_Done_Glyph(last.glyph);
    last.glyph = nullptr;
    // Both qualities load the lightly hinted outline (the full bilevel hinting runs the face's
    // byte code, many times slower); bilevel text is then rendered without grey levels.
    if (FT_Load_Glyph(font.face, index, FT_LOAD_TARGET_LIGHT) != 0)
        return nullptr;
    FT_GlyphSlot slot = font.face->glyph;
    if (font.embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        const FT_Pos strength = std::max<FT_Pos>(32, font.pixelSize * 64 / 24);
        FT_Outline_EmboldenXY(&slot->outline, strength, 0);
    }
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(slot, &glyph) != 0)
        return nullptr;
    last.glyph = glyph;
    last.index = index;
    last.pixelSize = font.pixelSize;
    last.embolden = font.embolden;
    return glyph;
}

const GlyphImage* Render(FontObject& font, FT_UInt index)
{
    if (font.last.valid && font.last.index == index)
        return &font.last;
    GlyphImage& image = font.last;
    image.valid = false;
    FT_Glyph outline = LoadOutline(font, index);
    if (outline == nullptr)
        return nullptr;
    // Rendering leaves the kept outline as it was (not destroyed, moved back after drawing).
    FT_Glyph rendered = outline;
    if (FT_Glyph_To_Bitmap(&rendered, font.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL, nullptr, 0) != 0 ||
        rendered->format != FT_GLYPH_FORMAT_BITMAP) {
        if (rendered != outline)
            FT_Done_Glyph(rendered);
        return nullptr;
    }
    const auto* bitmapGlyph = reinterpret_cast<const FT_BitmapGlyphRec*>(rendered);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    image.index = index;
    image.left = bitmapGlyph->left;
    image.top = bitmapGlyph->top;
    image.width = static_cast<int>(bitmap.width);
    image.rows = static_cast<int>(bitmap.rows);
    image.bilevel = font.mono;
    image.coverage.clear();
    image.runs.clear();
    image.rowStarts.clear();
    auto rowOf = [&bitmap](int y) { return bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch; };
    if (image.bilevel) {
        // Bilevel glyphs are stamped by their runs alone.
        image.rowStarts.reserve(static_cast<std::size_t>(image.rows) + 1);
        for (int y = 0; y < image.rows; ++y) {
            image.rowStarts.push_back(image.runs.size());
            if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
                continue;
            const unsigned char* row = rowOf(y);
            const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
            auto covered = [row, mono](int x) { return mono ? (row[x >> 3] & (0x80 >> (x & 7))) != 0 : row[x] != 0; };
            for (int x = 0; x < image.width;) {
                if (mono && (x & 7) == 0 && row[x >> 3] == 0) {
                    x += 8;
                    continue;
                }
                if (!covered(x)) {
                    ++x;
                    continue;
                }
                const int begin = x;
                while (x < image.width && covered(x))
                    ++x;
                image.runs.emplace_back(begin, x);
            }
        }
        image.rowStarts.push_back(image.runs.size());
    } else {
        image.coverage.assign(static_cast<std::size_t>(image.width) * image.rows, 0);
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
            for (int y = 0; y < image.rows; ++y)
                std::memcpy(image.coverage.data() + static_cast<std::size_t>(y) * image.width, rowOf(y),
                            static_cast<std::size_t>(image.width));
        else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
            for (int y = 0; y < image.rows; ++y)
                for (int x = 0; x < image.width; ++x)
                    image.coverage[static_cast<std::size_t>(y) * image.width + x] =
                        (rowOf(y)[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    }
    // A face's own bitmap comes back as the kept glyph itself.
    if (rendered != outline)
        FT_Done_Glyph(rendered);
    image.valid = true;
    return &image;
}

// dst moves toward the colour by the coverage; a covered pixel's top byte is cleared.
void Blend(BitmapObject& target, const GlyphImage& glyph, int originX, int originY, COLORREF color)
{
    const int red = color & 0xFF;
    const int green = (color >> 8) & 0xFF;
    const int blue = (color >> 16) & 0xFF;
    const std::uint32_t solid =
        (static_cast<std::uint32_t>(red) << 16) | (static_cast<std::uint32_t>(green) << 8) | static_cast<std::uint32_t>(blue);
    const int x0 = std::max(0, -originX);
    const int y0 = std::max(0, -originY);
    const int x1 = std::min(glyph.width, target.width - originX);
    const int y1 = std::min(glyph.rows, target.height - originY);
    for (int y = y0; y < y1; ++y) {
        const unsigned char* coverage = glyph.coverage.data() + static_cast<std::size_t>(y) * glyph.width;
        std::uint32_t* row = target.pixels.data() + static_cast<std::size_t>(originY + y) * target.width + originX;
        if (glyph.bilevel) {
            const std::size_t last = glyph.rowStarts[static_cast<std::size_t>(y) + 1];
            for (std::size_t run = glyph.rowStarts[static_cast<std::size_t>(y)]; run < last; ++run) {
                const int from = std::max(glyph.runs[run].first, x0);
                const int to = std::min(glyph.runs[run].second, x1);
                if (from < to)
                    std::fill(row + from, row + to, solid);
            }
            continue;
        }
        for (int x = x0; x < x1; ++x) {
            const int c = coverage[x];
            if (c == 0)
                continue;
            std::uint32_t& pixel = row[x];
            if (c == 255) {
                pixel = solid;
                continue;
            }
            auto mix = [c](int from, int to) { return from + (to - from) * c / 255; };
            const int r = mix(static_cast<int>((pixel >> 16) & 0xFF), red);
            const int g = mix(static_cast<int>((pixel >> 8) & 0xFF), green);
            const int b = mix(static_cast<int>(pixel & 0xFF), blue);
            pixel = (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
        }
    }
}

}  // namespace

HFONT CreateFontA(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD quality,
                  DWORD, const char* faceName)
{
    std::lock_guard<std::mutex> lock(FaceLock());
    const Host::Gdi::ResolvedFace resolved = Host::Gdi::ResolveFace(faceName ? faceName : "", weight >= kBoldWeight);
    if (resolved.face == nullptr || !FT_IS_SCALABLE(resolved.face))
        return nullptr;
    FT_Face face = resolved.face;
    int ascentUnits = 0;
    int descentUnits = 0;
    CellMetrics(face, ascentUnits, descentUnits);
    if (ascentUnits + descentUnits <= 0 || face->units_per_EM == 0)
        return nullptr;
    const int units = face->units_per_EM;
    if (resolved.standIn) {
        // The cell becomes the em, split as the face splits its own cell.
        const int cellUnits = ascentUnits + descentUnits;
        ascentUnits = static_cast<int>(static_cast<long long>(ascentUnits) * units / cellUnits);
        descentUnits = units - ascentUnits;
    }
    const long long cell = height == 0 ? kDefaultCellHeight : height;
    // A positive height is the cell, a negative one the em.
    long long pixelSize = cell > 0 ? (cell * units + (ascentUnits + descentUnits) / 2) / (ascentUnits + descentUnits) : -cell;
    pixelSize = std::clamp<long long>(pixelSize, 1, kLargestPixelSize);

    auto font = std::make_unique<FontObject>();
    font->face = face;
    if (FT_New_Size(face, &font->size) != 0) {
        font->size = nullptr;
        return nullptr;
    }
    font->pixelSize = static_cast<int>(pixelSize);
    font->mono = quality == NONANTIALIASED_QUALITY;
    font->bold = weight >= kBoldWeight;
    font->embolden = resolved.embolden;
    font->family = resolved.family;
    if (!ActivateSize(*font) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
        return nullptr;
    font->ascent = static_cast<int>(std::lround(static_cast<double>(ascentUnits) * pixelSize / units));
    font->descent =
        static_cast<int>(std::lround(static_cast<double>(ascentUnits + descentUnits) * pixelSize / units)) - font->ascent;
    GdiObject* object = font.release();
    LiveHandles().insert(object);
    ++gCreatedFonts;
    return reinterpret_cast<HFONT>(object);
}

HDC CreateCompatibleDC(HDC)
{
    std::lock_guard<std::mutex> lock(FaceLock());
    auto* dc = new DcObject;
    dc->font = Stock<FontObject>();
    dc->bitmap = Stock<BitmapObject>();
    if (dc->bitmap->pixels.empty()) {
        dc->bitmap->width = 1;
        dc->bitmap->height = 1;
        dc->bitmap->pixels.assign(1, 0);
    }
    ++dc->font->selections;
    ++dc->bitmap->selections;
    LiveHandles().insert(static_cast<GdiObject*>(dc));
    return reinterpret_cast<HDC>(static_cast<GdiObject*>(dc));
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void*, DWORD)
{
    std::lock_guard<std::mutex> lock(FaceLock());
    if (bits != nullptr)
        *bits = nullptr;
    if (LiveDc(dc) == nullptr || info == nullptr || usage != DIB_RGB_COLORS)
        return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biSize < 40)
        return nullptr;
    if (header.biBitCount != 32 || (header.biCompression != BI_BITFIELDS && header.biCompression != BI_RGB))
        return nullptr;
    if (header.biCompression == BI_BITFIELDS &&
        (info->bmiColors[0] != 0x00FF0000 || info->bmiColors[1] != 0x0000FF00 || info->bmiColors[2] != 0x000000FF))
        return nullptr;
    const long long width = header.biWidth;
    const long long height = header.biHeight < 0 ? -static_cast<long long>(header.biHeight) : header.biHeight;
    if (width < 1 || height < 1 || width > kLargestBitmapSide || height > kLargestBitmapSide)
        return nullptr;
    auto bitmap = new BitmapObject;
    bitmap->width = static_cast<int>(width);
    bitmap->height = static_cast<int>(height);
    bitmap->pixels.assign(static_cast<std::size_t>(width * height), 0);
    LiveHandles().insert(static_cast<GdiObject*>(bitmap));
    if (bits != nullptr)
        *bits = bitmap->pixels.data();
    return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(bitmap));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    std::lock_guard<std::mutex> lock(FaceLock());
    DcObject* context = LiveDc(dc);
    if (context == nullptr)
        return nullptr;
    auto swap = [](auto*& slot, auto* next) -> HGDIOBJ {
        auto* previous = slot;
        if (previous != nullptr)
            --previous->selections;
        slot = next;
        if (next != nullptr)
            ++next->selections;
        return reinterpret_cast<HGDIOBJ>(static_cast<GdiObject*>(previous));
    };
    if (FontObject* font = Live<FontObject>(object))
        return swap(context->font, font);
    if (BitmapObject* bitmap = Live<BitmapObject>(object))
        return swap(context->bitmap, bitmap);
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object)
{
    std::lock_guard<std::mutex> lock(FaceLock());
    GdiObject* gdi = Live<GdiObject>(object);
    if (gdi == nullptr || gdi->selections > 0 || dynamic_cast<DcObject*>(gdi) != nullptr)
        return FALSE;
    if (gdi->stock)
        return TRUE;
    LiveHandles().erase(gdi);
    delete gdi;
    return TRUE;
}

BOOL DeleteDC(HDC dc)
{
    std::lock_guard<std::mutex> lock(FaceLock());
    DcObject* context = LiveDc(dc);
    if (context == nullptr)
        return FALSE;
    if (context->font != nullptr)
        --context->font->selections;
    if (context->bitmap != nullptr)
        --context->bitmap->selections;
    LiveHandles().erase(static_cast<GdiObject*>(context));
    delete context;
    return TRUE;
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    std::lock_guard<std::mutex> lock(FaceLock());
    DcObject* context = LiveDc(dc);
    if (context == nullptr)
        return 0xFFFFFFFF;
    return std::exchange(context->backColor, color);
}

int SetBkMode(HDC dc, int mode)
{
    std::lock_guard<std::mutex> lock(FaceLock());
    DcObject* context = LiveDc(dc);
    if (context == nullptr || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(context->backMode, mode);
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    std::lock_guard<std::mutex> lock(FaceLock());
    DcObject* context = LiveDc(dc);
    if (context == nullptr)
        return 0xFFFFFFFF;
    return std::exchange(context->textColor, color & 0xFFFFFF);
}

BOOL TextOutA(HDC dc, int x, int y, const char* text, int length)
{
    std::lock_guard<std::mutex> lock(FaceLock());
    DcObject* context = LiveDc(dc);
    if (context == nullptr || context->font == nullptr || context->font->face == nullptr || text == nullptr ||
        length < 0)
        return FALSE;
    FontObject& font = *context->font;
    if (!ActivateSize(font))
        return FALSE;
    // The cell background is never painted (the rasteriser draws transparently).
    ++gDrawnTexts;
    long long pen = x;
    for (int at = 0; at < length;) {
        const int bytes = CharacterLength(text + at, length - at);
        const CharacterGlyph character = CharacterOf(font, text + at, bytes);
        at += bytes;
        if (context->bitmap != nullptr && pen < kLargestBitmapSide && ActivateSize(*character.font)) {
            // A stand-in face's glyph sits on this font's baseline.
            if (const GlyphImage* glyph = Render(*character.font, character.index))
                Blend(*context->bitmap, *glyph, static_cast<int>(pen) + glyph->left, y + font.ascent - glyph->top,
                      context->textColor);
        }
        pen += character.advance;
    }
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size)
{
    std::lock_guard<std::mutex> lock(FaceLock());
    DcObject* context = LiveDc(dc);
    if (context == nullptr || context->font == nullptr || context->font->face == nullptr || size == nullptr ||
        length < 0 || (text == nullptr && length > 0))
        return FALSE;
    FontObject& font = *context->font;
    if (!ActivateSize(font))
        return FALSE;
    long long width = 0;
    for (int at = 0; at < length;) {
        const int bytes = CharacterLength(text + at, length - at);
        width += CharacterOf(font, text + at, bytes).advance;
        at += bytes;
    }
    size->cx = static_cast<LONG>(std::min<long long>(width, 0x7FFFFFFF));
    size->cy = font.ascent + font.descent;
    return TRUE;
}

void* AddFontMemResourceEx(const void* fileView, DWORD size, void*, DWORD* fontCount)
{
    std::lock_guard<std::mutex> lock(FaceLock());
    const int added = Host::Gdi::AddMemoryFaces(fileView, size);
    if (fontCount != nullptr)
        *fontCount = static_cast<DWORD>(added);
    // The handle only says that something was installed; fonts stay for the run.
    static int installed = 0;
    return added > 0 ? &installed : nullptr;
}

namespace Host {

std::uint64_t CreatedFontCount()
{
    return gCreatedFonts.load();
}

std::uint64_t DrawnTextCount()
{
    return gDrawnTexts.load();
}

std::string ResolvedFaceFamily(const char* faceName, bool* privateFace)
{
    std::lock_guard<std::mutex> lock(FaceLock());
    const Gdi::ResolvedFace face = Gdi::ResolveFace(faceName ? faceName : "", false);
    if (privateFace != nullptr)
        *privateFace = face.isPrivate;
    return face.family;
}

}  // namespace Host
