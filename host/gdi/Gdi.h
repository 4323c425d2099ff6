#pragma once

// The GDI text calls the font rasteriser makes, over FreeType and fontconfig.
//
// Objects: fonts (CreateFontA) resolve a face and a pixel size; memory DCs hold a selected
// font and a selected DIB section of 32-bit 0x00RRGGBB words. TextOutA blends a glyph into the
// selected bitmap: only pixels the glyph covers change, each gets its top byte cleared, and
// every write is clipped to the bitmap. Anti-aliased fonts (CLEARTYPE_QUALITY and the others)
// give grey coverage; NONANTIALIASED_QUALITY gives bilevel pixels. Text is code page 932.
//
// Faces: first the private fonts AddFontMemResourceEx installed (every family name of every
// face, compared without regard to ASCII case; their bytes stay alive for the run), then
// fontconfig. "ＭＳ ゴシック", "MS Gothic" and names fontconfig does not know give IPAGothic.
// Faces are opened once and kept for the run. A character the face has no glyph for is drawn and
// measured with the face fontconfig offers for it, at the font's em size on its baseline.
//
// Height: positive is the cell height (OS/2 usWinAscent + usWinDescent), negative the em
// height, 0 the default cell of 16 pixels; sizes are bounded to 1..512 pixels. A weight of 600
// or more takes the family's bold face, or emboldens the regular one (one pixel wider).
//
// Threads: any; one lock serialises every call. Handles are checked: a stale or foreign handle
// makes the call fail, never touch memory.

#include "host/win32/Win32Types.h"

#include <cstdint>
#include <string>

struct HDC__;
using HDC = HDC__*;
struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HFONT = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using COLORREF = DWORD;

inline constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};

struct BITMAPINFOHEADER {
    DWORD biSize = 0;
    LONG biWidth = 0;
    LONG biHeight = 0;
    WORD biPlanes = 0;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

// With BI_BITFIELDS the first three colour entries are the red, green and blue masks.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    DWORD bmiColors[3] = {};
};

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr DWORD SHIFTJIS_CHARSET = 128;
inline constexpr DWORD OUT_TT_PRECIS = 4;
inline constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
inline constexpr DWORD NONANTIALIASED_QUALITY = 3;
inline constexpr DWORD ANTIALIASED_QUALITY = 4;
inline constexpr DWORD CLEARTYPE_QUALITY = 5;
inline constexpr DWORD FIXED_PITCH = 1;
inline constexpr DWORD FF_MODERN = 48;

// Null when no face can be had.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const char* faceName);
// A memory DC with the stock font (no face) and a stock 1 x 1 bitmap selected (the reference DC
// is ignored).
HDC CreateCompatibleDC(HDC reference);
// Only 32-bit BI_BITFIELDS or BI_RGB sections of 1..4096 pixels a side; top-down when the
// height is negative (bottom-up ones are stored top-down as well: the bits are never shown).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);
// The object selected before (of the same kind); null selects nothing of that kind.
// The object of the same kind selected before; null for a bad DC or object.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// FALSE for an object still selected into a DC; stock objects are never deleted.
BOOL DeleteObject(HGDIOBJ object);
BOOL DeleteDC(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF color);
// Draws length bytes of text with the cell's top-left corner at (x, y).
BOOL TextOutA(HDC dc, int x, int y, const char* text, int length);
// Advance widths in whole pixels (the same for every quality) by the cell height.
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size);

// Installs the faces of a font file held in memory (the bytes are copied and kept); null when
// none could be read. fontCount receives the number of faces.
void* AddFontMemResourceEx(const void* fileView, DWORD size, void* reserved, DWORD* fontCount);

namespace Host {
// Fonts CreateFontA has made so far (tests count recreations with it).
std::uint64_t CreatedFontCount();
// TextOutA calls that drew so far (tests count edge stamps with it).
std::uint64_t DrawnTextCount();
// The family of the face a name (code page 932) resolves to, in UTF-8 (empty for none), and
// whether it is a private face.
std::string ResolvedFaceFamily(const char* faceName, bool* privateFace = nullptr);
}  // namespace Host
