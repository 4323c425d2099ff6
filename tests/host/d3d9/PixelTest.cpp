/*
 * Checks the device's fixed-function pixel stages against plain expectations. It covers clears
 * (whole, by rectangle, depth and stencil), exact quad coverage, and each blend factor and
 * operation against a float model. It also covers the alpha, stencil and depth tests, culling by
 * winding, drawing into a texture and sampling it, DXT block decoding, and texture modulation.
 * Each test clears, sets render states, draws with DrawRect or DrawTexturedRect and compares
 * pixels from ReadBack. The parameterised suites hold their cases in small structs and name each
 * instance from its fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DeviceFixture.h"
#include "tests/support/CaseName.h"

namespace Host::Testing {
namespace {

class PixelTest : public DeviceFixture {};

TEST_F(PixelTest, ClearTargetFillsTheBackBuffer)
{
    // Every pixel must hold the clear colour, so the count is kWidth * kHeight.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
    const RgbaImage image = ReadBack();
    EXPECT_EQ(CountPixels(image, 0xFF336699u), static_cast<int>(kWidth * kHeight));
}

TEST_F(PixelTest, ClearWithRectanglesTouchesOnlyThem)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // D3DRECT holds x1, y1, x2, y2 with right and bottom excluded. {0, 0, 2, 2} clears 2 x 2 = 4
    // pixels and {10, 12, 16, 16} clears 6 x 4 = 24, checked by the count and by (2, 2) staying
    // black.
    const D3DRECT rects[2] = {{0, 0, 2, 2}, {10, 12, 16, 16}};
    device_->Clear(2, rects, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    const RgbaImage image = ReadBack();
    EXPECT_EQ(CountPixels(image, 0xFFFF0000u), 4 + 6 * 4);
    EXPECT_EQ(image.At(1, 1), 0xFFFF0000u);
    EXPECT_EQ(image.At(2, 2), 0xFF000000u);
    EXPECT_EQ(image.At(15, 15), 0xFFFF0000u);
}

// Depth cleared to 0.5: a quad at z 0.7 fails LESS, one at 0.3 passes.
TEST_F(PixelTest, ClearZBufferSetsTheDepthTestedAgainst)
{
    // Depth is cleared to 0.5 with colour; the depth test is enabled only afterwards, with LESS.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 0.5f, 0);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // 0.7 < 0.5 is false, so the left half keeps the black clear; 0.3 passes on the right.
    DrawRect(0, 0, 8, 16, 0xFFFF0000u, 0.7f);
    DrawRect(8, 0, 16, 16, 0xFF00FF00u, 0.3f);
    const RgbaImage image = ReadBack();
    EXPECT_EQ(image.At(3, 5), 0xFF000000u);
    EXPECT_EQ(image.At(12, 5), 0xFF00FF00u);
}

TEST_F(PixelTest, ClearStencilOnlyLeavesColourAndSetsStencil)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    // Clears only stencil, to 5. (12, 3) reading black rather than white shows that the colour
    // argument was ignored.
    device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0xFFFFFFFFu, 1.0f, 5);
    device_->SetRenderState(D3DRS_STENCILENABLE, 1);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    // Reference 5 equals the cleared stencil, so the left quad draws. Reference 4 fails EQUAL,
    // leaving the right half black.
    device_->SetRenderState(D3DRS_STENCILREF, 5);
    DrawRect(0, 0, 8, 16, 0xFF0000FFu);
    device_->SetRenderState(D3DRS_STENCILREF, 4);
    DrawRect(8, 0, 16, 16, 0xFF0000FFu);
    const RgbaImage image = ReadBack();
    EXPECT_EQ(image.At(3, 3), 0xFF0000FFu);
    EXPECT_EQ(image.At(12, 3), 0xFF000000u);
}

TEST_F(PixelTest, ClearDepthWithoutDepthSurfaceFails)
{
    // With no depth-stencil surface bound, a depth clear and a stencil clear must each be refused
    // with D3DERR_INVALIDCALL.
    ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), D3D_OK);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

// Pixel centres lie on integer coordinates: a quad from (x, y) to (x + w, y + h) covers exactly
// the w x h pixels starting at (x, y).
struct QuadCase {
    // Edges in pixel units, compared below against integer pixel indices.
    float left, top, right, bottom;
};

class PreTransformedQuadTest : public DeviceFixture, public ::testing::WithParamInterface<QuadCase> {};

TEST_P(PreTransformedQuadTest, CoversExactlyItsPixels)
{
    const QuadCase quad = GetParam();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DrawRect(quad.left, quad.top, quad.right, quad.bottom, 0xFFFFFFFFu);
    const RgbaImage image = ReadBack();
    for (UINT y = 0; y < kHeight; ++y) {
        for (UINT x = 0; x < kWidth; ++x) {
            // With pixel centres on integers, the covered set is [left, right) x [top, bottom).
            // {3, 2, 4, 3} covers only pixel (3, 2), and {15, 15, 16, 16} only the bottom-right
            // pixel.
            const bool inside = x >= quad.left && x < quad.right && y >= quad.top && y < quad.bottom;
            EXPECT_EQ(image.At(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << "pixel " << x << ", " << y;
        }
    }
}

// Single pixels at the top-left, inside and bottom-right, one 4 x 4 block, and the full 16 x 16
// target.
INSTANTIATE_TEST_SUITE_P(Quads, PreTransformedQuadTest,
                         ::testing::Values(QuadCase{3, 2, 4, 3}, QuadCase{0, 0, 1, 1}, QuadCase{5, 6, 9, 10},
                                           QuadCase{0, 0, 16, 16}, QuadCase{15, 15, 16, 16}),
                         [](const ::testing::TestParamInfo<QuadCase>& info) {
                             const QuadCase& quad = info.param;
                             // Names the instance from the four edges, so each rectangle is a
                             // separately named test.
                             return ::Testing::CaseName("from", quad.left, quad.top, "to", quad.right, quad.bottom);
                         });

// Each blend factor and operation: destination cleared to 0xFF204060 (alpha 1), source 0x80C08040.
struct BlendCase {
    const char* name;
    DWORD source;
    DWORD dest;
    DWORD op;
};

// Scalar model of one D3DBLEND factor for one channel, given the source and destination channel
// values and alphas. A factor not listed yields 1; no case here uses one.
float Factor(DWORD blend, float channelSource, float alphaSource, float channelDest, float alphaDest)
{
    switch (blend) {
    case D3DBLEND_ZERO: return 0.0f;
    case D3DBLEND_ONE: return 1.0f;
    case D3DBLEND_SRCCOLOR: return channelSource;
    case D3DBLEND_INVSRCCOLOR: return 1.0f - channelSource;
    case D3DBLEND_SRCALPHA: return alphaSource;
    case D3DBLEND_INVSRCALPHA: return 1.0f - alphaSource;
    case D3DBLEND_DESTALPHA: return alphaDest;
    case D3DBLEND_INVDESTALPHA: return 1.0f - alphaDest;
    case D3DBLEND_DESTCOLOR: return channelDest;
    case D3DBLEND_INVDESTCOLOR: return 1.0f - channelDest;
    default: return 1.0f;
    }
}

class BlendTest : public DeviceFixture, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendTest, MatchesTheBlendEquation)
{
    const BlendCase blend = GetParam();
    // Destination alpha 0xFF, source alpha 0x80, about 0.502.
    const std::uint32_t dest = 0xFF204060u;
    const std::uint32_t source = 0x80C08040u;
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, dest, 1.0f, 0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, blend.source);
    device_->SetRenderState(D3DRS_DESTBLEND, blend.dest);
    device_->SetRenderState(D3DRS_BLENDOP, blend.op);
    DrawRect(0, 0, 16, 16, source);
    const RgbaImage image = ReadBack();
    const float alphaSource = 0x80 / 255.0f;
    const float alphaDest = 1.0f;  // the X8R8G8B8 back buffer has no alpha: it reads as 1
    std::uint32_t expected = 0xFF000000u;
    // Shifts 0, 8 and 16 are blue, green and red; alpha is fixed at 0xFF in expected and not
    // modelled. For SrcAlphaInvSrcAlpha red: 0.753 * 0.502 + 0.125 * 0.498 = 0.440, and times 255
    // that rounds to 112, 0x70.
    for (int shift = 0; shift < 24; shift += 8) {
        const float s = ((source >> shift) & 0xFF) / 255.0f;
        const float d = ((dest >> shift) & 0xFF) / 255.0f;
        const float sf = Factor(blend.source, s, alphaSource, d, alphaDest);
        const float df = Factor(blend.dest, s, alphaSource, d, alphaDest);
        float result = 0.0f;
        switch (blend.op) {
        case D3DBLENDOP_ADD: result = s * sf + d * df; break;
        case D3DBLENDOP_SUBTRACT: result = s * sf - d * df; break;
        case D3DBLENDOP_REVSUBTRACT: result = d * df - s * sf; break;
        // MIN and MAX use the raw channels, leaving both factors unused.
        case D3DBLENDOP_MIN: result = std::min(s, d); break;
        case D3DBLENDOP_MAX: result = std::max(s, d); break;
        default: break;
        }
        // Clamps to [0, 1] before rounding. Subtract's blue, 0x40 - 0x60, becomes 0, and OneOne's
        // green, 0x80 + 0x40, stays 0xC0.
        const auto channel = static_cast<std::uint32_t>(std::lround(std::clamp(result, 0.0f, 1.0f) * 255.0f));
        expected |= channel << shift;
    }
    // A tolerance of 2 covers the gap between the device's fixed-point blending and this float
    // model.
    EXPECT_TRUE(ColorNear(image.At(7, 7), expected, 2))
        << std::hex << "got " << image.At(7, 7) << " expected " << expected;
}

// Fourteen combinations. Each name becomes the instance name, so names must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Factors, BlendTest,
    ::testing::Values(BlendCase{"OneZero", D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD},
                      BlendCase{"ZeroOne", D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD},
                      BlendCase{"OneOne", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD},
                      BlendCase{"SrcAlphaInvSrcAlpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
                      BlendCase{"SrcAlphaOne", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
                      BlendCase{"ZeroSrcColor", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD},
                      BlendCase{"DestColorZero", D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD},
                      BlendCase{"InvDestColorOne", D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE, D3DBLENDOP_ADD},
                      BlendCase{"InvSrcColorSrcColor", D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD},
                      BlendCase{"DestAlphaInvDestAlpha", D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLENDOP_ADD},
                      BlendCase{"RevSubtract", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
                      BlendCase{"Subtract", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT},
                      BlendCase{"Min", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN},
                      BlendCase{"Max", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST_F(PixelTest, AlphaTestGreaterDropsAlphaAtOrBelowTheReference)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // Reference 0x80 with GREATER: alpha 0x80 equals it and is dropped, and 0x81 passes.
    device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
    DrawRect(0, 0, 8, 16, 0x80FF0000u);
    DrawRect(8, 0, 16, 16, 0x81FF0000u);
    const RgbaImage image = ReadBack();
    EXPECT_EQ(image.At(3, 3), 0xFF000000u);
    EXPECT_EQ(image.At(12, 3), 0xFFFF0000u);
}

TEST_F(PixelTest, AlphaTestGreaterThanZeroDropsOnlyTransparentPixels)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    // ALPHAREF is not set in this test, so it stays at its default of 0. Alpha 0 fails GREATER and
    // alpha 1 passes.
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    DrawRect(0, 0, 8, 16, 0x00FF0000u);
    DrawRect(8, 0, 16, 16, 0x01FF0000u);
    const RgbaImage image = ReadBack();
    EXPECT_EQ(image.At(3, 3), 0xFF000000u);
    EXPECT_EQ(image.At(12, 3), 0xFFFF0000u);
}

// Mark the left half with ALWAYS/REPLACE, then draw everywhere with NOTEQUAL/KEEP.
TEST_F(PixelTest, StencilReplaceThenNotEqualMasksTheMarkedArea)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    device_->SetRenderState(D3DRS_STENCILENABLE, 1);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    device_->SetRenderState(D3DRS_STENCILREF, 1);
    // Colour writes are off for the marking pass, so it changes only the stencil: 1 on the left
    // half, 0 from the clear on the right.
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    DrawRect(0, 0, 8, 16, 0xFFFFFFFFu);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // NOTEQUAL against reference 1 fails where the mask is 1, so green lands only on the right
    // half.
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    DrawRect(0, 0, 16, 16, 0xFF00FF00u);
    DrawRect(0, 0, 16, 16, 0xFF00FF00u);  // KEEP: the mask is unchanged by the first pass
    const RgbaImage image = ReadBack();
    EXPECT_EQ(image.At(3, 3), 0xFF000000u);
    EXPECT_EQ(image.At(12, 3), 0xFF00FF00u);
    // Right half only: 8 columns by 16 rows = 128 pixels.
    EXPECT_EQ(CountPixels(image, 0xFF00FF00u), 8 * 16);
}

TEST_F(PixelTest, DepthTestOnHidesFartherAndOffDrawsInOrder)
{
    for (const bool depthOn : {true, false}) {
        // Depth is reset to 1 each round, so the second round is unaffected by depth written in
        // the first.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device_->SetRenderState(D3DRS_ZENABLE, depthOn ? D3DZB_TRUE : D3DZB_FALSE);
        // Red at 0.2, then blue at 0.6. With depth on, the farther blue fails the comparison and
        // red stays; with it off, the later blue draw wins.
        DrawRect(0, 0, 16, 16, 0xFFFF0000u, 0.2f);
        DrawRect(0, 0, 16, 16, 0xFF0000FFu, 0.6f);
        const RgbaImage image = ReadBack();
        EXPECT_EQ(image.At(5, 5), depthOn ? 0xFFFF0000u : 0xFF0000FFu) << "depth " << depthOn;
    }
}

TEST_F(PixelTest, ZWriteDisabledKeepsTheDepth)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // The red quad at 0.2 passes but leaves depth at 1.0, so the farther blue quad at 0.6 still
    // passes and covers it.
    device_->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    DrawRect(0, 0, 16, 16, 0xFFFF0000u, 0.2f);
    DrawRect(0, 0, 16, 16, 0xFF0000FFu, 0.6f);
    EXPECT_EQ(ReadBack().At(5, 5), 0xFF0000FFu);
}

// Direct3D's front faces run clockwise on screen (y down); CULL_CCW, the default, drops the
// others.
struct CullCase {
    // The cull mode under test and whether each triangle is expected to show under it.
    DWORD mode;
    bool clockwiseDrawn;
    bool counterClockwiseDrawn;
};

class CullTest : public DeviceFixture, public ::testing::WithParamInterface<CullCase> {};

TEST_P(CullTest, DropsTheFacesOfItsWinding)
{
    const CullCase cull = GetParam();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetRenderState(D3DRS_CULLMODE, cull.mode);
    const D3DCOLOR red = 0xFFFF0000u;
    // (0, 0) to (8, 0) to (0, 16) turns clockwise with y down. Its long edge is x = 8 - y / 2, so
    // (1, 1) is inside.
    const ColorVertex clockwise[3] = {{0, 0, 0, 1, red}, {8, 0, 0, 1, red}, {0, 16, 0, 1, red}};
    // (16, 0) to (9, 0) to (16, 16) turns counter-clockwise. At y 2 its left edge is x = 9 + 7 * 2
    // / 16 ≈ 9.9, so (15, 2) is inside. The two triangles do not overlap, so each sample sees only
    // its own.
    const ColorVertex counterClockwise[3] = {{16, 0, 0, 1, red}, {9, 0, 0, 1, red}, {16, 16, 0, 1, red}};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counterClockwise, sizeof(ColorVertex)), D3D_OK);
    const RgbaImage image = ReadBack();
    // The comparison yields true when the triangle drew and false when it was culled, matched
    // against the case's flag.
    EXPECT_EQ(image.At(1, 1) == red, cull.clockwiseDrawn);
    EXPECT_EQ(image.At(15, 2) == red, cull.counterClockwiseDrawn);
}

INSTANTIATE_TEST_SUITE_P(Modes, CullTest,
                         ::testing::Values(CullCase{D3DCULL_NONE, true, true}, CullCase{D3DCULL_CCW, true, false},
                                           CullCase{D3DCULL_CW, false, true}),
                         [](const ::testing::TestParamInfo<CullCase>& info) {
                             // Any mode other than NONE and CW is labelled CounterClockwise.
                             return std::string(info.param.mode == D3DCULL_NONE ? "None"
                                                : info.param.mode == D3DCULL_CW ? "Clockwise"
                                                                                : "CounterClockwise");
                         });

TEST_F(PixelTest, RenderTargetDrawnThenSampled)
{
    IDirect3DTexture9* target = nullptr;
    // An 8 x 8 render-target texture, placed in the default pool as D3DUSAGE_RENDERTARGET
    // requires.
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                     nullptr),
              D3D_OK);
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* targetSurface = nullptr;
    // GetRenderTarget adds a reference to the back buffer. It is kept for restoring and released
    // at the end, as is targetSurface.
    ASSERT_EQ(device_->GetRenderTarget(0, &backBuffer), D3D_OK);
    ASSERT_EQ(target->GetSurfaceLevel(0, &targetSurface), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, targetSurface), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    // Rows 0-3 of the target turn green and rows 4-7 stay blue. Stretched over 16 rows, row 2
    // reads green and row 13 blue, which also catches a target read upside down.
    DrawRect(0, 0, 8, 4, 0xFF00FF00u);  // top half green, bottom half blue
    ASSERT_EQ(device_->SetRenderTarget(0, backBuffer), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetTexture(0, target);
    DrawTexturedRect(0, 0, 16, 16, 0, 0, 1, 1);
    device_->SetTexture(0, nullptr);
    const RgbaImage image = ReadBack();
    EXPECT_EQ(image.At(5, 2), 0xFF00FF00u);
    EXPECT_EQ(image.At(5, 13), 0xFF0000FFu);
    targetSurface->Release();
    backBuffer->Release();
    target->Release();
}

// One 4 x 4 block of each compressed format: colour 0 red, colour 1 blue; the top two rows use
// colour 0, the rest colour 1. The alpha shows through SRCALPHA blending over black.
struct CompressedCase {
    const char* name;
    D3DFORMAT format;
    std::vector<std::uint8_t> block;
    // Expected red channel at (5, 2): colour 0's red scaled by the block's alpha over black.
    std::uint8_t topRed;
};

class CompressedTextureTest : public DeviceFixture, public ::testing::WithParamInterface<CompressedCase> {};

TEST_P(CompressedTextureTest, Decodes)
{
    const CompressedCase& compressed = GetParam();
    IDirect3DTexture9* texture = nullptr;
    // One 4 x 4 block fills the whole level.
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, compressed.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // For a block-compressed format the pitch is one row of blocks, here a single block: 8 bytes
    // for DXT1 and 16 for DXT3 and DXT5.
    EXPECT_EQ(static_cast<std::size_t>(locked.Pitch), compressed.block.size());
    std::copy(compressed.block.begin(), compressed.block.end(), static_cast<std::uint8_t*>(locked.pBits));
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetTexture(0, texture);
    // Stretched to 16 x 16, pixel (5, 2) reads between texel rows 0 and 1, which both use colour
    // 0. With SRCALPHA over black, its red becomes alpha times 0xFF.
    DrawTexturedRect(0, 0, 16, 16, 0, 0, 1, 1);
    device_->SetTexture(0, nullptr);
    const RgbaImage image = ReadBack();
    EXPECT_TRUE(ColorNear(image.At(5, 2), 0xFF000000u | (std::uint32_t{compressed.topRed} << 16), 2))
        << std::hex << image.At(5, 2);
    texture->Release();
}

// The shared 8-byte colour block: DXT1 uses it alone, and the other two formats append it after
// their alpha block.
const std::vector<std::uint8_t> kColorBlock = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55};

// Takes the alpha block by value and appends kColorBlock, since DXT3 and DXT5 store their 8 alpha
// bytes before the colour bytes.
std::vector<std::uint8_t> WithAlpha(std::vector<std::uint8_t> alpha)
{
    alpha.insert(alpha.end(), kColorBlock.begin(), kColorBlock.end());
    return alpha;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CompressedTextureTest,
    ::testing::Values(CompressedCase{"Dxt1", D3DFMT_DXT1, kColorBlock, 0xFF},
                      // Explicit alpha 8 of 15 everywhere.
                      CompressedCase{"Dxt3", D3DFMT_DXT3, WithAlpha(std::vector<std::uint8_t>(8, 0x88)), 0x88},
                      // Interpolated alpha: endpoint 0 is 0x80, every index 0.
                      CompressedCase{"Dxt5", D3DFMT_DXT5, WithAlpha({0x80, 0x00, 0, 0, 0, 0, 0, 0}), 0x80}),
    [](const ::testing::TestParamInfo<CompressedCase>& info) { return std::string(info.param.name); });

TEST_F(PixelTest, Dxt1BottomRowsUseTheSecondColour)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    std::copy(kColorBlock.begin(), kColorBlock.end(), static_cast<std::uint8_t*>(locked.pBits));
    texture->UnlockRect(0);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetTexture(0, texture);
    DrawTexturedRect(0, 0, 16, 16, 0, 0, 1, 1);
    device_->SetTexture(0, nullptr);
    const RgbaImage image = ReadBack();
    // Pixel (5, 2) falls in the top rows and reads colour 0 at full alpha. (5, 13) falls in rows 2
    // and 3, which use colour 1, blue.
    EXPECT_EQ(image.At(5, 2), 0xFFFF0000u);
    EXPECT_EQ(image.At(5, 13), 0xFF0000FFu);
    texture->Release();
}

TEST_F(PixelTest, TextureModulatesWithVertexColourAndMissingTextureIsWhite)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    *static_cast<std::uint32_t*>(locked.pBits) = 0xFF80FF40u;
    texture->UnlockRect(0);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device_->SetTexture(0, texture);
    // Texture 0xFF80FF40 modulated by vertex colour 0xFFFFFF00 gives red 0x80, green 0xFF and blue
    // 0x40 * 0 = 0, so 0xFF80FF00.
    DrawTexturedRect(0, 0, 8, 16, 0, 0, 1, 1, 0xFFFFFF00u);
    device_->SetTexture(0, nullptr);
    // Drawn after stage 0 is unbound: the vertex colour must come through unchanged, 0xFF123456.
    DrawRect(8, 0, 16, 16, 0xFF123456u);
    const RgbaImage image = ReadBack();
    EXPECT_TRUE(ColorNear(image.At(3, 3), 0xFF80FF00u, 1)) << std::hex << image.At(3, 3);
    EXPECT_EQ(image.At(12, 3), 0xFF123456u);
    texture->Release();
}

}  // namespace
}  // namespace Host::Testing
