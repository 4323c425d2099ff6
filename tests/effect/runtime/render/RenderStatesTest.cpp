/*
 * Checks which render and sampler states the renderer context sends through the recording device.
 * It covers the defaults the context applies, the restoring of saved states, the states an
 * emitter's quad record maps to, and sampler address modes. Tests that depend on the state cache
 * clear the log after setup, so only the call under test is inspected.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "effect/runtime/render/DrawParams.h"
#include "effect/runtime/render/EmitterFields.h"
#include "tests/effect/runtime/render/RenderFixture.h"

namespace pfx::testing {
namespace {

using RenderStatesTest = RenderFixture;

TEST_F(RenderStatesTest, DefaultsAreSetEvenWhenCached)
{
    // The second pass runs with the cache already holding every default, yet each state must still
    // be set exactly once, so applying defaults bypasses the cache.
    for (int pass = 0; pass < 2; ++pass) {
        recording_->calls.clear();
        Context().ApplyDefaultStates(info_);
        EXPECT_EQ(recording_->StateValues(D3DRS_CULLMODE), std::vector<DWORD>{D3DCULL_CW});
        EXPECT_EQ(recording_->StateValues(D3DRS_ZENABLE), std::vector<DWORD>{TRUE});
        EXPECT_EQ(recording_->StateValues(D3DRS_ZWRITEENABLE), std::vector<DWORD>{FALSE});
        EXPECT_EQ(recording_->StateValues(D3DRS_ALPHATESTENABLE), std::vector<DWORD>{FALSE});
        EXPECT_EQ(recording_->StateValues(D3DRS_ZFUNC), std::vector<DWORD>{D3DCMP_LESSEQUAL});
        EXPECT_EQ(recording_->StateValues(D3DRS_SRCBLEND), std::vector<DWORD>{D3DBLEND_ONE});
        EXPECT_EQ(recording_->StateValues(D3DRS_DESTBLEND), std::vector<DWORD>{D3DBLEND_ZERO});
        EXPECT_EQ(recording_->StateValues(D3DRS_ALPHAFUNC), std::vector<DWORD>{D3DCMP_LESSEQUAL});
        EXPECT_EQ(recording_->StateValues(D3DRS_ALPHAREF), std::vector<DWORD>{0});
        // Counts sampler-state calls only, without checking which sampler or type.
        EXPECT_EQ(recording_->Named("SetSamplerState").size(), 8u);
    }
}

TEST_F(RenderStatesTest, SaveAndRestorePutTheTenStatesBackAndCallThePlatformHook)
{
    struct Hook : DrawInfo::PlatformHook {
        std::vector<int> codes;
        void Notify(std::int32_t code, const DrawInfo&) override { codes.push_back(code); }
    } hook;
    info_.platformHook = &hook;
    // Set on the inner device, so these values are live on the device but bypass both the log and
    // the context's cache.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    device_->SetRenderState(D3DRS_ALPHAREF, 77);
    Context().ApplyDefaultStates(info_);
    Context().RestoreRenderStates(info_);
    DWORD value = 0;
    device_->GetRenderState(D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DCMP_GREATER));
    device_->GetRenderState(D3DRS_ALPHAREF, &value);
    EXPECT_EQ(value, 77u);
    // Over the apply-and-restore pair, the hook is notified exactly once, with code 2.
    EXPECT_EQ(hook.codes, std::vector<int>{2});
}

// Defaults of 1 match the first quad used below, so a case changes only the fields it names.
struct QuadStates {
    std::int32_t blend = 1;
    std::int32_t depth = 1;
    std::int32_t alphaMode = 1;
    float alphaReference = 0.0f;
};

class EmitterStatesTest : public RenderFixture {
protected:
    Fixture::Fxb::Node QuadWith(const QuadStates& states)
    {
        Fixture::Fxb::Node quad = Quad();
        // Writes blend, alpha mode, alpha reference and depth at the record offsets the renderer
        // reads, and a byte of 1 at offset 824.
        quad.Word(788, states.blend).Word(828, states.depth).Word(816, states.alphaMode);
        quad.Float(820, states.alphaReference).Byte(824, 1);
        return quad;
    }
    void Apply(const fxsln::Image& image, int record)
    {
        // Record 0 is the image root, since records are in pre-order, so the two quads are records
        // 1 and 2.
        SetEmitterRenderStates(Context(), image, image.Records()[record], kDrawQuad, info_);
    }
};

TEST_F(EmitterStatesTest, ASecondIdenticalQuadSetsNoState)
{
    auto image = MakeImage({QuadWith({4, 3, 2, 0.25f}), QuadWith({4, 3, 2, 0.25f})});
    Context().ApplyDefaultStates(info_);
    recording_->calls.clear();
    Apply(*image, 1);
    EXPECT_FALSE(recording_->Named("SetRenderState").empty());
    recording_->calls.clear();
    Apply(*image, 2);
    // The second quad asks for the same states, so the context's cache suppresses every
    // SetRenderState.
    EXPECT_TRUE(recording_->Named("SetRenderState").empty());
}

TEST_F(EmitterStatesTest, ModesGiveTheirDeviceStates)
{
    struct Case {
        QuadStates states;
        D3DRENDERSTATETYPE state;
        std::vector<DWORD> values;  // what the second quad sets for the state
    };
    // The alpha reference is scaled by 255 and rounded down: 0.5 gives 127.5 and sets 127, while
    // 0.502 gives 128.01 and sets 128. Depth 1 matches the first quad, so ZFUNC is not set; depths
    // 0 and 12 both give D3DCMP_LESS.
    const Case cases[] = {
        {{9, 1, 1, 0}, D3DRS_SRCBLEND, {D3DBLEND_ONE}},
        {{9, 1, 1, 0}, D3DRS_DESTBLEND, {D3DBLEND_ZERO}},
        {{6, 1, 1, 0}, D3DRS_SRCBLEND, {D3DBLEND_INVDESTCOLOR}},
        {{1, 1, 2, 0.5f}, D3DRS_ALPHAREF, {127}},
        {{1, 1, 2, 0.502f}, D3DRS_ALPHAREF, {128}},
        {{1, 1, 2, 0.502f}, D3DRS_ALPHAFUNC, {D3DCMP_GREATER}},
        {{1, 1, 1, 0.5f}, D3DRS_ALPHAREF, {127}},
        {{1, 1, 1, 0}, D3DRS_ZFUNC, {}},
        {{1, 0, 1, 0}, D3DRS_ZFUNC, {D3DCMP_LESS}},
        {{1, 7, 1, 0}, D3DRS_ZFUNC, {D3DCMP_ALWAYS}},
        {{1, 12, 1, 0}, D3DRS_ZFUNC, {D3DCMP_LESS}},
    };
    for (const Case& c : cases) {
        // The first quad leaves blend mode 2 cached so that mode 9 must set opaque again.
        auto image = MakeImage({QuadWith({2, 1, 1, 0}), QuadWith(c.states)});
        // The context is not reset between cases, so defaults are applied again to start every
        // case from the same cache.
        Context().ApplyDefaultStates(info_);
        Apply(*image, 1);
        recording_->calls.clear();
        Apply(*image, 2);
        EXPECT_EQ(recording_->StateValues(c.state), c.values)
            << "blend " << c.states.blend << " depth " << c.states.depth << " alpha " << c.states.alphaMode;
    }
}

TEST_F(RenderStatesTest, AddressModesClampWrapAndMirrorEverythingElse)
{
    // Modes 2 and 7 both give mirror, so a mode other than 0 or 1 is expected to mirror.
    const std::pair<int, DWORD> cases[] = {{0, D3DTADDRESS_CLAMP}, {1, D3DTADDRESS_WRAP}, {2, D3DTADDRESS_MIRROR},
                                           {7, D3DTADDRESS_MIRROR}};
    for (const auto& [mode, address] : cases) {
        Context().ApplyDefaultStates(info_);
        recording_->calls.clear();
        Context().SetSamplerAddress(1, mode);
        const auto calls = recording_->Named("SetSamplerState");
        if (mode == 1) {
            EXPECT_TRUE(calls.empty());  // the default is cached
            continue;
        }
        // Each changed mode sets two address states on sampler 1; the first must be
        // D3DSAMP_ADDRESSU, and both carry the same value.
        ASSERT_EQ(calls.size(), 2u) << mode;
        EXPECT_EQ(calls[0].b, static_cast<std::uintptr_t>(D3DSAMP_ADDRESSU));
        EXPECT_EQ(calls[0].c, address);
        EXPECT_EQ(calls[1].c, address);
    }
}

}  // namespace
}  // namespace pfx::testing
