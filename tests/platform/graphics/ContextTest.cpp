/*
 * Drives the graphics context over the fixture's D3D9 device and checks the results by reading
 * device state back or by reading pixels with ReadBack. Blend and filter settings go through a
 * cache that skips a repeated value until it is invalidated or a scene begins, so several tests
 * first change a state behind the context's back to see whether a call reached the device. The
 * other tests cover what a state reset restores, stencil and depth tests, untextured lines, the
 * input-layout table, what survives a device reset, recovery from a failed Present, and a
 * view-projection shared across effects.
 */
#include "GraphicsFixture.h"

#include "host/d3d9/D3D9TestHooks.h"
#include "platform/graphics/ComResource.h"
#include "platform/graphics/D3D9DeviceContext.h"
#include "platform/graphics/D3D9InputLayout.h"
#include "platform/graphics/TextureResource.h"
#include "platform/graphics/effect/EmbeddedEffects.h"

namespace GX4::Testing {
namespace {

using ContextTest = GraphicsFixture;

DWORD RenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state)
{
    // The value starts at 0, so the helper returns a defined number even if the device writes
    // nothing.
    DWORD value = 0;
    device->GetRenderState(state, &value);
    return value;
}

DWORD SamplerState(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE state)
{
    DWORD value = 0;
    device->GetSamplerState(sampler, state, &value);
    return value;
}

TEST_F(ContextTest, BlendModesSetTheTableStates)
{
    struct Case {
        int mode;
        DWORD operation, source, destination;
    };
    // Modes 0 to 5 each map to one blend operation and a source and destination factor.
    const Case cases[] = {
        {0, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO},
        {1, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {2, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
        {3, D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
        {4, D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
        {5, D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_ONE},
    };
    // Consecutive cases differ in mode, so the cache never skips a write here and each row is
    // checked against the device.
    for (const Case& c : cases) {
        Context().SetBlend(c.mode);
        EXPECT_EQ(RenderState(Device(), D3DRS_BLENDOP), c.operation) << "mode " << c.mode;
        EXPECT_EQ(RenderState(Device(), D3DRS_SRCBLEND), c.source) << "mode " << c.mode;
        EXPECT_EQ(RenderState(Device(), D3DRS_DESTBLEND), c.destination) << "mode " << c.mode;
    }
}

// A repeated mode issues no device call: a state changed behind the context's back stays.
TEST_F(ContextTest, TheBlendCacheSkipsARepeatedModeUntilInvalidated)
{
    Context().SetBlend(1);
    // Changed directly on the device, so only a skipped SetBlend leaves it at ONE.
    Device()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    Context().SetBlend(1);
    EXPECT_EQ(RenderState(Device(), D3DRS_SRCBLEND), D3DBLEND_ONE);

    // After invalidation, the same mode 1 is written again and SRCALPHA comes back.
    Context().InvalidateStateCache();
    Context().SetBlend(1);
    EXPECT_EQ(RenderState(Device(), D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);

    Device()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    // Beginning a scene also drops the cache: mode 1 was cached, yet SetBlend(1) inside the scene
    // rewrites SRCALPHA.
    ASSERT_TRUE(Context().BeginScene());
    Context().SetBlend(1);
    Context().EndScene();
    EXPECT_EQ(RenderState(Device(), D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);

    // A mode outside the table is cached but sets nothing.
    Context().SetBlend(6);
    EXPECT_EQ(RenderState(Device(), D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
    // Mode 6 replaced the cached 1, so the next SetBlend(1) counts as a change and overwrites the
    // ONE set here.
    Device()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    Context().SetBlend(1);
    EXPECT_EQ(RenderState(Device(), D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
}

TEST_F(ContextTest, TheFilterCacheSkipsARepeatedFilter)
{
    // One SetFilter sets the magnification, minification and mip filters of sampler 0.
    Context().SetFilter(D3DTEXF_LINEAR);
    EXPECT_EQ(SamplerState(Device(), 0, D3DSAMP_MAGFILTER), DWORD{D3DTEXF_LINEAR});
    EXPECT_EQ(SamplerState(Device(), 0, D3DSAMP_MINFILTER), DWORD{D3DTEXF_LINEAR});
    EXPECT_EQ(SamplerState(Device(), 0, D3DSAMP_MIPFILTER), DWORD{D3DTEXF_LINEAR});
    Device()->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    // A repeated LINEAR is skipped, so the POINT written behind the context stays until the cache
    // is invalidated.
    Context().SetFilter(D3DTEXF_LINEAR);
    EXPECT_EQ(SamplerState(Device(), 0, D3DSAMP_MAGFILTER), DWORD{D3DTEXF_POINT});
    Context().InvalidateStateCache();
    Context().SetFilter(D3DTEXF_LINEAR);
    EXPECT_EQ(SamplerState(Device(), 0, D3DSAMP_MAGFILTER), DWORD{D3DTEXF_LINEAR});
}

TEST_F(ContextTest, ResetRenderStateClearsEverythingAndRestoresTheDefaults)
{
    // Every value here is off its default: grey colour, depth 0.25, stencil 7, clamped and
    // mirrored addressing, a white border and SELECTARG1. The reset must undo each of them.
    Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF808080u, 0.25f, 7);
    Device()->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    Device()->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    Device()->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFFFFFFFFu);
    Device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);

    Context().ResetRenderState();

    // Both corners read opaque black, so the reset cleared the whole target and not just part of
    // it.
    const Host::RgbaImage cleared = ReadBack();
    EXPECT_EQ(cleared.At(0, 0), 0xFF000000u);
    EXPECT_EQ(cleared.At(kWidth - 1, kHeight - 1), 0xFF000000u);
    for (DWORD sampler : {0u, 1u}) {
        EXPECT_EQ(SamplerState(Device(), sampler, D3DSAMP_ADDRESSU), DWORD{D3DTADDRESS_WRAP});
        EXPECT_EQ(SamplerState(Device(), sampler, D3DSAMP_ADDRESSV), DWORD{D3DTADDRESS_WRAP});
    }
    EXPECT_EQ(SamplerState(Device(), 0, D3DSAMP_BORDERCOLOR), 0u);
    DWORD colorOp = 0;
    Device()->GetTextureStageState(0, D3DTSS_COLOROP, &colorOp);
    EXPECT_EQ(colorOp, DWORD{D3DTOP_MODULATE});

    // Stencil 0: a test against 0 keeps the rectangle out.
    Context().SetStencil(0, 1);
    Context().SetStencil(3, 0);
    Context().DrawRect(0, 0, 8, 8, 0xFFFF0000u, true);
    EXPECT_EQ(ReadBack().At(4, 4), 0xFF000000u);
    Context().SetStencil(0, 0);
    // Depth 1.0: a rectangle at depth 0.9 passes a less-than test.
    Context().SetZTest(true);
    // Set on the device directly because the depth check needs exactly LESS.
    Device()->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    // The vertices are pre-transformed, with depth 0.9. Against the 0.25 cleared before the reset,
    // 0.9 < 0.25 would fail, so a green pixel proves the reset wrote depth 1.0.
    const Vertex far[4] = {{0, 0, 0.9f, 1, 0xFF00FF00u},
                           {8, 0, 0.9f, 1, 0xFF00FF00u},
                           {0, 8, 0.9f, 1, 0xFF00FF00u},
                           {8, 8, 0.9f, 1, 0xFF00FF00u}};
    Device()->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // A four-vertex strip makes two triangles that cover the square from 0 to 8.
    Context().DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, far, sizeof(Vertex));
    EXPECT_EQ(ReadBack().At(4, 4), 0xFF00FF00u);
}

TEST_F(ContextTest, StencilClearTouchesOnlyTheStencilAndTestsUseTheValue)
{
    Context().Clear(0xFF0000FFu);
    // Mode 1 clears only the stencil to 5, and the blue colour cleared just before is left alone.
    Context().SetStencil(1, 5);
    EXPECT_EQ(ReadBack().At(3, 3), 0xFF0000FFu);

    Context().SetStencil(0, 1);
    Context().SetStencil(3, 5);  // draws where the stencil is not 5: nowhere
    Context().DrawRect(0, 0, 8, 8, 0xFFFF0000u, true);
    EXPECT_EQ(ReadBack().At(3, 3), 0xFF0000FFu);

    // Writing 9 inside a rectangle, then testing against 9, draws only outside it.
    Context().SetStencil(2, 9);
    // Mode 2 writes 9 into the stencil inside the 0 to 4 square while drawing it green.
    Context().DrawRect(0, 0, 4, 4, 0xFF00FF00u, true);
    Context().SetStencil(3, 9);
    // Testing against 9 keeps green at (1,1), inside the square, and draws red at (6,6), outside
    // it.
    Context().DrawRect(0, 0, 8, 8, 0xFFFF0000u, true);
    const Host::RgbaImage image = ReadBack();
    EXPECT_EQ(image.At(1, 1), 0xFF00FF00u);
    EXPECT_EQ(image.At(6, 6), 0xFFFF0000u);
}

TEST_F(ContextTest, LinesAndOutlinesDrawInTheirColourWithoutTexture)
{
    // The blue texture is bound to stage 0 so that any use of it by the line draws would tint them
    // away from their own colours.
    TextureHandle texture = MakeTexture(1, 1, {0xFF0000FFu});
    Device()->SetTexture(0, texture.resource->Get());
    Context().Clear(0xFF000000u);
    // Half-pixel coordinates put the edges on pixel centres. The outline covers columns 2 and 12
    // and rows 2 and 10, which the checks sample at (7,2), (12,6), (7,10) and (2,6), with (7,6)
    // inside staying black.
    Context().DrawRect(2.5f, 2.5f, 12.5f, 10.5f, 0xFFFFFF00u, false);
    Context().DrawLine(20.5f, 0.5f, 20.5f, 20.5f, 0xFF00FFFFu);
    // Every edge of the outline, the closing one included.
    ExpectPixels(ReadBack(), {{7, 2, 0xFFFFFF00u},
                              {12, 6, 0xFFFFFF00u},
                              {7, 10, 0xFFFFFF00u},
                              {2, 6, 0xFFFFFF00u},
                              {7, 6, 0xFF000000u},
                              {20, 10, 0xFF00FFFFu}});
    IDirect3DBaseTexture9* bound = nullptr;
    // Stage 0 is empty afterwards, so drawing lines unbinds the texture that was bound.
    Device()->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
}

TEST_F(ContextTest, InputLayoutsFollowTheTable)
{
    struct Element {
        WORD stream, offset;
        BYTE type, usage, usageIndex;
    };
    // One element list for each index from 0 to 3. An offset of 12 follows a FLOAT3, which is
    // three 4-byte floats.
    const std::vector<Element> expected[4] = {
        {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0}, {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}},
        {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
         {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
         {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1}},
        {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0}, {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}},
        {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
         {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
         {2, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BLENDWEIGHT, 0},
         {2, 12, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0}},
    };
    for (int index = 0; index < 4; ++index) {
        const auto* layout = Context().GetInputLayout(index);
        ASSERT_NE(layout, nullptr);
        ASSERT_NE((*layout)->declaration, nullptr);
        D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH];
        UINT count = MAXD3DDECLLENGTH;
        ASSERT_EQ((*layout)->declaration->GetDeclaration(elements, &count), D3D_OK);
        ASSERT_EQ(count, expected[index].size() + 1) << "layout " << index;  // with the end marker
        for (std::size_t i = 0; i < expected[index].size(); ++i) {
            const Element& want = expected[index][i];
            EXPECT_EQ(elements[i].Stream, want.stream) << "layout " << index << " element " << i;
            EXPECT_EQ(elements[i].Offset, want.offset) << "layout " << index << " element " << i;
            EXPECT_EQ(elements[i].Type, want.type) << "layout " << index << " element " << i;
            EXPECT_EQ(elements[i].Usage, want.usage) << "layout " << index << " element " << i;
            EXPECT_EQ(elements[i].UsageIndex, want.usageIndex) << "layout " << index << " element " << i;
        }
    }
    // Indices outside 0 to 3, negative ones included, give no layout.
    EXPECT_EQ(Context().GetInputLayout(4), nullptr);
    EXPECT_EQ(Context().GetInputLayout(-1), nullptr);
}

TEST_F(ContextTest, AResetKeepsTheSharedSurfacesAndRemakesRenderTexturesEmpty)
{
    // The shared surface references are kept so they can be compared by identity after the reset.
    const IGraphicsContext::SurfaceRef renderTarget = *Context().GetDefaultRenderTarget();
    const IGraphicsContext::SurfaceRef depthStencil = *Context().GetDefaultDepthStencil();
    TextureHandle target = graphics_->CreateRenderTexture(8, 8, D3DFMT_A8R8G8B8);
    IDirect3DTexture9* before = target.resource->Get();
    ASSERT_NE(before, nullptr);
    Context().SetRenderTexture(0, target);
    // Red is cleared into the render texture, so reading 0 at (3,3) after the reset shows the
    // texture was remade empty rather than kept.
    Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    Context().SetRenderTexture(0, TextureHandle{});
    TextureHandle diffuse = MakeTexture(1, 1, {0xFFFFFFFFu});
    // A texture bound on the shared effect must read back as null once the reset has run.
    SharedEffect().SetTexture(Shared().textureDiffuse0, diffuse.resource->Get());

    // Applying the present parameters resets the device.
    ASSERT_TRUE(graphics_->ApplyPresentParameters());

    EXPECT_EQ(*Context().GetDefaultRenderTarget(), renderTarget);
    EXPECT_EQ(*Context().GetDefaultDepthStencil(), depthStencil);
    EXPECT_NE(renderTarget->Get(), nullptr);
    EXPECT_NE(depthStencil->Get(), nullptr);
    // The device context holds a state block again after the reset.
    EXPECT_NE((*Context().GetDeviceContext())->GetStateBlock(), nullptr);
    ASSERT_NE(target.resource->Get(), nullptr);
    D3DSURFACE_DESC desc{};
    target.resource->Get()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 8u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(ReadBack(target).At(3, 3), 0u);
    IDirect3DBaseTexture9* shared = nullptr;
    SharedEffect().GetTexture(Shared().textureDiffuse0, &shared);
    EXPECT_EQ(shared, nullptr);
}

TEST_F(ContextTest, AFailedPresentAsksForAResetAndReportsFalse)
{
    int restored = 0;
    // The callback counts restores, so the test can see exactly one reset request.
    auto callback = graphics_->CreateRestoreCallback(nullptr, [&] { ++restored; });
    // The test hooks force a device loss, so the first Present fails and triggers one restore, and
    // the next frame presents normally.
    Host::D3D9TestHooks::ForceDeviceLoss(Device(), 2);
    ASSERT_TRUE(Context().BeginScene());
    Context().EndScene();
    EXPECT_FALSE(Context().Present(0));
    EXPECT_EQ(restored, 1);
    ASSERT_TRUE(Context().BeginScene());
    Context().EndScene();
    EXPECT_TRUE(Context().Present(0));
}

TEST_F(ContextTest, SetViewProjectionReachesEveryEffectOfThePool)
{
    const D3D9Effect::EmbeddedEffect data = D3D9Effect::SpriteEffectData();
    // The sprite effect is built from embedded data, so the matrix has to reach an effect other
    // than the context's own.
    auto sprite = graphics_->CreateEffect(data.bytes, data.length);
    ASSERT_NE(sprite, nullptr);
    D3DXMATRIX matrix;
    // Scaling by 2, 3 and 4 gives a matrix unlike the identity, so a match cannot be a default
    // value.
    D3DXMatrixScaling(&matrix, 2.0f, 3.0f, 4.0f);
    Context().SetViewProjection(&matrix);
    D3DXMATRIX seen;
    ASSERT_EQ(sprite->effect->GetMatrix("mVP", &seen), D3D_OK);
    // D3DXMATRIX equality compares all sixteen elements.
    EXPECT_TRUE(seen == matrix);
    ASSERT_EQ((*Context().GetEffect())->effect->GetMatrix("mVP", &seen), D3D_OK);
    EXPECT_TRUE(seen == matrix);
}

}  // namespace
}  // namespace GX4::Testing
