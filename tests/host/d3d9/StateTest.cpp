/*
 * Checks the Direct3D 9 device that DeviceFixture opens against Direct3D's own behaviour, where
 * each test uses the fixture's device_, direct3D_, parameters_ and DrawRect. The areas covered are
 * defaults after Reset, capabilities overridden through D3D9TestHooks, reported texture memory, GL
 * state calls saved on repeated states, state block capture and apply, reference counts, and calls
 * that must be refused. D3D9TestHooks reaches inside the device: SetCaps changes what
 * GetDeviceCaps reports until it is given std::nullopt, and GlStateCallCount counts the GL state
 * calls a device has issued.
 */
#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "host/d3d9/D3D9TestHooks.h"

namespace Host::Testing {
namespace {

class StateTest : public DeviceFixture {};

TEST_F(StateTest, DefaultsAreDirect3DOnes)
{
    struct Expected {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const Expected expected[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},      {D3DRS_DESTBLEND, D3DBLEND_ZERO},  {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},   {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP}, {D3DRS_STENCILMASK, 0xFFFFFFFFu}, {D3DRS_COLORWRITEENABLE, 0xF},
        {D3DRS_ZWRITEENABLE, 1},
    };
    // Reset takes a non-const pointer, so a copy leaves parameters_ as the fixture set it.
    // Checking after Reset shows that Reset itself restores these defaults.
    D3DPRESENT_PARAMETERS parameters = parameters_;
    ASSERT_EQ(device_->Reset(&parameters), D3D_OK);
    for (const Expected& e : expected) {
        DWORD value = 0;
        ASSERT_EQ(device_->GetRenderState(e.state, &value), D3D_OK);
        EXPECT_EQ(value, e.value) << "state " << e.state;
    }
    // These getters' results are not checked, and value is reused for each of them.
    DWORD value = 0;
    device_->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CCW));
    device_->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_WRAP));
    device_->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_POINT));
    device_->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_MODULATE));
    device_->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_DISABLE));
    // D3DVERTEXTEXTURESAMPLER0 is a sampler index past the 16 pixel samplers and is taken; 16 lies
    // between those pixel samplers and the vertex samplers, so it is refused.
    EXPECT_EQ(device_->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3D_OK);
    EXPECT_EQ(device_->SetSamplerState(16, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
}

TEST_F(StateTest, CapabilitiesCanBeSetForTests)
{
    // The device's own caps have no power-of-two texture limit and at least pixel shader 2.0, so
    // the limited set below differs from them.
    D3DCAPS9 caps{};
    ASSERT_EQ(device_->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.TextureCaps & D3DPTEXTURECAPS_POW2, 0u);
    EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    D3DCAPS9 limited = caps;
    limited.TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY;
    limited.PixelShaderVersion = D3DPS_VERSION(1, 4);
    D3D9TestHooks::SetCaps(limited);
    D3DCAPS9 reported{};
    direct3D_->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &reported);
    // Cleared right after the one read, so the later read and the rest of the suite see the
    // device's own caps again.
    D3D9TestHooks::SetCaps(std::nullopt);
    EXPECT_EQ(reported.TextureCaps, limited.TextureCaps);
    EXPECT_EQ(reported.PixelShaderVersion, D3DPS_VERSION(1, 4));
    direct3D_->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &reported);
    EXPECT_EQ(reported.TextureCaps, caps.TextureCaps);
}

// The software rasteriser keeps resources in system memory: the device reports whole megabytes
// of it, never zero on a machine that runs tests.
TEST_F(StateTest, AvailableMemoryIsWholeMegabytes)
{
    const UINT available = device_->GetAvailableTextureMem();
    // At least 64 MiB, and a whole number of MiB.
    EXPECT_GE(available, 64u << 20);
    EXPECT_EQ(available % (1u << 20), 0u);
}

TEST_F(StateTest, RepeatedIdenticalStatesIssueNoGlCalls)
{
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawRect(0, 0, 4, 4, 0x80FF0000u);
    // The first draw is where the blend states reach GL; the count after it is the baseline.
    const std::uint64_t afterFirst = D3D9TestHooks::GlStateCallCount(device_);
    // Setting SRCBLEND to the value it already holds and drawing again, five times, must add no GL
    // state call at all.
    for (int i = 0; i < 5; ++i) {
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        DrawRect(4, 4, 8, 8, 0x80FF0000u);
    }
    EXPECT_EQ(D3D9TestHooks::GlStateCallCount(device_), afterFirst);
    // A real change must reach GL at the next draw, so the count rises.
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    DrawRect(4, 4, 8, 8, 0x80FF0000u);
    EXPECT_GT(D3D9TestHooks::GlStateCallCount(device_), afterFirst);
}

TEST_F(StateTest, StateBlockCaptureAndApplyRestoreStatesAndBindings)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    device_->SetTexture(0, texture);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    IDirect3DStateBlock9* block = nullptr;
    // D3DSBT_ALL records what is set now: the texture in stage 0, SRCBLEND as SRCALPHA and the FVF
    // the fixture left, which the check below expects to be kColorFvf.
    ASSERT_EQ(device_->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device_->SetTexture(0, nullptr);
    device_->SetFVF(D3DFVF_XYZ);
    ASSERT_EQ(block->Apply(), D3D_OK);
    DWORD value = 0;
    device_->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_SRCALPHA));
    IDirect3DBaseTexture9* bound = nullptr;
    device_->GetTexture(0, &bound);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture9*>(texture));
    // GetTexture adds a reference, which has to be given back.
    bound->Release();
    device_->GetFVF(&value);
    EXPECT_EQ(value, kColorFvf);

    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    // Capture replaces the recorded SRCBLEND with DESTCOLOR, so the later Apply restores that
    // value and not SRCALPHA.
    ASSERT_EQ(block->Capture(), D3D_OK);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    block->Apply();
    device_->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_DESTCOLOR));
    // Unbinding first drops the device's reference before the block and texture are released.
    device_->SetTexture(0, nullptr);
    block->Release();
    texture->Release();
}

TEST_F(StateTest, ReferenceCountsFollowTheCallers)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // AddRef and Release return the new count: 1 from creation, 2 after AddRef, and back to 1.
    EXPECT_EQ(texture->AddRef(), 2u);
    EXPECT_EQ(texture->Release(), 1u);
    device_->SetTexture(0, texture);
    EXPECT_EQ(texture->AddRef(), 3u);  // the device holds one
    texture->Release();
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    EXPECT_EQ(texture->AddRef(), 4u);  // the level surface counts for its texture
    texture->Release();
    level->Release();
    device_->SetTexture(0, nullptr);
    // With the level released and the device's reference dropped, this Release takes the count to
    // 0.
    EXPECT_EQ(texture->Release(), 0u);

    IDirect3DDevice9* same = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(32, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    // GetDevice hands back the same device with a reference added, which Release gives back.
    ASSERT_EQ(buffer->GetDevice(&same), D3D_OK);
    EXPECT_EQ(same, device_);
    same->Release();
    buffer->Release();
}

TEST_F(StateTest, InvalidCallsFail)
{
    IDirect3DTexture9* texture = nullptr;
    // Zero width, an unknown format number, and render-target usage in the managed pool are each
    // refused.
    EXPECT_EQ(device_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, static_cast<D3DFORMAT>(999), D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                     nullptr),
              D3DERR_INVALIDCALL);
    // Render target 0 cannot be set to null.
    EXPECT_EQ(device_->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    // A scene cannot begin inside another one, nor end twice.
    EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0, nullptr, 20), D3DERR_INVALIDCALL);
    // Drawing from a stream that holds too few vertices is refused rather than read past.
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(3 * sizeof(ColorVertex), 0, kColorFvf, D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);
    device_->SetStreamSource(0, buffer, 0, sizeof(ColorVertex));
    // The buffer holds three vertices: start 0 uses vertices 0 to 2 and is accepted, while start 1
    // would need vertex 3 and is refused.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(40, 40, &data, 0), D3DERR_INVALIDCALL);
    // The stream is unbound before Release, so the device holds no reference to the buffer.
    device_->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

}  // namespace
}  // namespace Host::Testing
