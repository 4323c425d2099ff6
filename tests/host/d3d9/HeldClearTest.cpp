/*
 * Compares, case by case, the back buffer left by clearing depth or stencil at once with what the
 * same steps leave when D3D9TestHooks::SetHoldingClears holds the clear. Run gives both passes the
 * same start and restores the same targets afterwards, so the two images can be compared pixel for
 * pixel. The count of the probe colour checks that each case shows its intended result. Counter
 * hooks also check that presenting in the window adds no frame copy, and that frames whose draws
 * never test depth issue no GL depth clear.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DeviceFixture.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "host/d3d9/DeviceWindow.h"

namespace Host::Testing {
namespace {

constexpr D3DCOLOR kBlack = 0xFF000000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kRed = 0xFFFF0000u;

// A whole clear of depth or stencil is held until a draw tests depth or stencil, or the surface
// is used another way (another target, a copy, a partial clear). Each case clears, does
// something, draws with a test and reads the back buffer: the pixels must equal those of
// clearing at once, and show the result the case stands for. With the parameter true the window
// has the device's format, so that the implicit surfaces are drawn straight into it and move out
// of it for other targets; false keeps them in framebuffer objects.
class HeldClearTest : public DeviceFixture, public ::testing::WithParamInterface<bool> {
protected:
    SDL_Window* MakeWindow() override
    {
        // The format has to be requested before the base fixture creates the window.
        if (GetParam()) {
            RequestDeviceWindowFormat();
        }
        return DeviceFixture::MakeWindow();
    }

    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Both getters add a reference; the implicit surfaces are kept so they can be restored
        // after cases that bind others, and they are released in TearDown.
        ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer_), D3D_OK);
        ASSERT_EQ(device_->GetDepthStencilSurface(&depth_), D3D_OK);
    }

    void TearDown() override
    {
        device_->SetRenderTarget(0, backBuffer_);
        device_->SetDepthStencilSurface(depth_);
        backBuffer_->Release();
        depth_->Release();
        DeviceFixture::TearDown();
    }

    // Depth test on with LESS, stencil off: the states most cases draw their probe with.
    void TestDepth()
    {
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        // With depth writes off, probes compare against the cleared value and never against each
        // other.
        device_->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    }

    void TestStencilEqual(DWORD reference)
    {
        device_->SetRenderState(D3DRS_STENCILENABLE, 1);
        device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        // KEEP leaves the stencil untouched, so a probe drawn with it only reads the value.
        device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        device_->SetRenderState(D3DRS_STENCILREF, reference);
    }

    void NoTests()
    {
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device_->SetRenderState(D3DRS_STENCILENABLE, 0);
    }

    // Runs the case from a known start (everything cleared at once, no tests) and reads it back.
    RgbaImage Run(const std::function<void()>& body, bool holding)
    {
        // The start is cleared with holding off, so it is in place before the case's own clears;
        // colour 0x202020, depth 1 and stencil 9 differ from every value a case clears to.
        D3D9TestHooks::SetHoldingClears(device_, false);
        device_->SetRenderTarget(0, backBuffer_);
        device_->SetDepthStencilSurface(depth_);
        NoTests();
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF202020u, 1.0f, 9);
        D3D9TestHooks::SetHoldingClears(device_, holding);
        body();
        NoTests();
        // The case may have left another target, depth surface or test bound; restoring them lets
        // ReadBack read the back buffer.
        device_->SetRenderTarget(0, backBuffer_);
        device_->SetDepthStencilSurface(depth_);
        return ReadBack();
    }

    IDirect3DSurface9* backBuffer_ = nullptr;
    IDirect3DSurface9* depth_ = nullptr;
};

TEST_P(HeldClearTest, EveryUseOfAHeldClearSeesWhatClearingAtOnceLeaves)
{
    struct Case {
        const char* name;
        std::function<void()> body;
        D3DCOLOR shown;  // the probe's colour, seen on shownPixels pixels
        int shownPixels;
    };
    // kHalf is the count a probe covering half the target must show.
    constexpr int kAll = static_cast<int>(kWidth * kHeight);
    constexpr int kHalf = kAll / 2;
    const Case cases[] = {
        {"a depth test after a clear to 0.5",
         [&] {
             // Red at 0.7 fails LESS against 0.5 and green at 0.3 passes, so half the pixels are
             // green.
             device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 0.5f, 0);
             TestDepth();
             DrawRect(0, 0, 8, 16, kRed, 0.7f);
             DrawRect(8, 0, 16, 16, kGreen, 0.3f);
         },
         kGreen, kHalf},
        {"a clear of depth alone keeps the stencil drawn before it",
         [&] {
             // The black draw writes stencil 1 on the left half; the later depth-only clear must
             // keep it, so the green draw passes on that half alone.
             device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
             device_->SetRenderState(D3DRS_STENCILENABLE, 1);
             device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
             device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
             device_->SetRenderState(D3DRS_STENCILREF, 1);
             DrawRect(0, 0, 8, 16, kBlack);
             NoTests();
             device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0);
             TestStencilEqual(1);
             DrawRect(0, 0, 16, 16, kGreen);
         },
         kGreen, kHalf},
        {"a clear of stencil alone, then one of depth",
         [&] {
             // Stencil 3 lets green into the top half; red at 0.5 fails against depth 0 on the
             // bottom half.
             device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 3);
             device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
             TestStencilEqual(3);
             DrawRect(0, 0, 16, 8, kGreen);
             NoTests();
             TestDepth();
             DrawRect(0, 8, 16, 16, kRed, 0.5f);
         },
         kGreen, kHalf},
        {"a clear of rectangles after a whole one",
         [&] {
             device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
             const D3DRECT left = {0, 0, 8, 16};
             // Only the left half goes back to depth 1, the one place where green at 0.5 passes.
             device_->Clear(1, &left, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
             TestDepth();
             DrawRect(0, 0, 16, 16, kGreen, 0.5f);
         },
         kGreen, kHalf},
        {"a clear inside a smaller viewport after a whole one",
         [&] {
             device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
             const D3DVIEWPORT9 top = {0, 0, 16, 8, 0.0f, 1.0f};
             device_->SetViewport(&top);
             // The clear is limited to the top-half viewport, so only there does depth return to
             // 1.
             device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
             const D3DVIEWPORT9 whole = {0, 0, 16, 16, 0.0f, 1.0f};
             device_->SetViewport(&whole);
             TestDepth();
             DrawRect(0, 0, 16, 16, kGreen, 0.5f);
         },
         kGreen, kHalf},
        {"another colour target drawn with the cleared depth surface",
         [&] {
             device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
             IDirect3DTexture9* texture = nullptr;
             ASSERT_EQ(device_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                              D3DPOOL_DEFAULT, &texture, nullptr),
                       D3D_OK);
             IDirect3DSurface9* level = nullptr;
             texture->GetSurfaceLevel(0, &level);
             device_->SetRenderTarget(0, level);
             TestDepth();
             // Through the other target, depth 1 is written on the left half; back on the back
             // buffer, green at 0.5 passes only there.
             device_->SetRenderState(D3DRS_ZWRITEENABLE, 1);
             device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
             DrawRect(0, 0, 8, 16, kBlack, 1.0f);
             device_->SetRenderTarget(0, backBuffer_);
             device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
             DrawRect(0, 0, 16, 16, kGreen, 0.5f);
             level->Release();
             texture->Release();
         },
         kGreen, kHalf},
        {"a depth surface of its own, its colour target released in between",
         [&] {
             IDirect3DSurface9* own = nullptr;
             ASSERT_EQ(device_->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                          &own, nullptr),
                       D3D_OK);
             IDirect3DSurface9* target = nullptr;
             ASSERT_EQ(device_->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                   &target, nullptr),
                       D3D_OK);
             device_->SetRenderTarget(0, target);
             device_->SetDepthStencilSurface(own);
             // The own surface holds depth 0 while the implicit one still holds Run's 1: green at
             // 0.5 passes against the implicit one and red fails against the own one.
             device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
             device_->SetRenderTarget(0, backBuffer_);
             device_->SetDepthStencilSurface(depth_);
             device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
             // The released target's framebuffer goes at the next call; the depth surface stays.
             target->Release();
             TestDepth();
             DrawRect(0, 0, 8, 16, kGreen, 0.5f);
             device_->SetDepthStencilSurface(own);
             DrawRect(8, 0, 16, 16, kRed, 0.5f);
             device_->SetDepthStencilSurface(depth_);
             own->Release();
         },
         kGreen, kHalf},
        {"a present between the clear and the test",
         [&] {
             // The held depth 0 must survive the present: red at 0.5 fails, and green is drawn
             // without tests.
             device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
             device_->Present(nullptr, nullptr, nullptr, nullptr);
             device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
             TestDepth();
             DrawRect(0, 0, 8, 16, kRed, 0.5f);
             NoTests();
             DrawRect(8, 0, 16, 16, kGreen);
         },
         kGreen, kHalf},
    };
    if (GetParam()) {
        // Checked once before the cases: presenting a frame must leave the copy count unchanged.
        const std::uint64_t copies = D3D9TestHooks::FrameCopyCount(device_);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
        DrawRect(0, 0, 16, 16, kGreen);
        device_->Present(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(D3D9TestHooks::FrameCopyCount(device_), copies) << "the back buffer is not drawn in the window";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same body runs with holding off and then on; the first image must show the probe on
        // shownPixels pixels, and the second must match it exactly.
        const RgbaImage atOnce = Run(c.body, false);
        const RgbaImage held = Run(c.body, true);
        EXPECT_EQ(CountPixels(atOnce, c.shown), c.shownPixels);
        EXPECT_EQ(held.pixels, atOnce.pixels);
    }
}

// The demo's frame: colour and depth cleared, everything drawn without depth. Its depth is never
// cleared in GL; the first draw that tests depth clears it once.
TEST_P(HeldClearTest, FramesThatNeverTestDepthIssueNoDepthClear)
{
    // Three presented frames clear colour and depth but draw with no test, so the counter must not
    // move.
    const std::uint64_t before = D3D9TestHooks::GlDepthStencilClearCount(device_);
    for (int frame = 0; frame < 3; ++frame) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
        DrawRect(0, 0, 16, 16, kGreen);
        device_->Present(nullptr, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(D3D9TestHooks::GlDepthStencilClearCount(device_), before);
    // Red at 0.5 fails LESS against 0, so the one clear issued for this draw leaves every pixel
    // black.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 0.0f, 0);
    TestDepth();
    DrawRect(0, 0, 16, 16, kRed, 0.5f);
    EXPECT_EQ(D3D9TestHooks::GlDepthStencilClearCount(device_), before + 1);
    NoTests();
    EXPECT_EQ(CountPixels(ReadBack(), kBlack), static_cast<int>(kWidth * kHeight));
}

// The name generator labels the two runs by where the implicit surfaces live.
INSTANTIATE_TEST_SUITE_P(WindowOrFramebuffer, HeldClearTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "InTheWindow" : "InFramebufferObjects";
                         });

}  // namespace
}  // namespace Host::Testing
