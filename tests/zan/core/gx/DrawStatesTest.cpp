/*
 * Tests DrawStates, a chained list of render and sampler states that are either set to a value or
 * only kept, and ScopedDrawStates, which applies such a list to a graphics object for as long as
 * it lives. RecordingGraphics exposes its render and sampler states as maps, which the tests seed
 * and read directly.
 */
#include <gtest/gtest.h>

#include "support/zan/RecordingGraphics.h"
#include "zan/core/gx/DrawStates.h"

namespace Zan {
namespace {

using Testing::RecordingGraphics;

// A draw's states are set while the scope lives and every listed state, set or only kept, reads
// back as before once it ends, whatever the draw changed in between.
TEST(DrawStatesTest, ListedStatesAreSetForTheDrawAndPutBackAfterIt)
{
    RecordingGraphics graphics;
    // Each starting value differs from what the list sets, so the checks after the scope can tell
    // a restored value from one left as set.
    graphics.renderStates[D3DRS_CULLMODE] = D3DCULL_CW;
    graphics.renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    graphics.samplerStates[{0, D3DSAMP_ADDRESSU}] = D3DTADDRESS_CLAMP;
    const DrawStates states = DrawStates()
                                  .KeepRender(D3DRS_SRCBLEND)
                                  .Render(D3DRS_CULLMODE, D3DCULL_NONE)
                                  .Sampler(D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    {
        const ScopedDrawStates scope(graphics, states);
        EXPECT_EQ(graphics.renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_NONE));
        EXPECT_EQ((graphics.samplerStates[{0, D3DSAMP_ADDRESSU}]), static_cast<DWORD>(D3DTADDRESS_BORDER));
        EXPECT_EQ(graphics.renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_ONE));
        // Changing the kept state inside the scope is what shows that KeepRender restores a value
        // the list never set.
        graphics.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    }
    EXPECT_EQ(graphics.renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ((graphics.samplerStates[{0, D3DSAMP_ADDRESSU}]), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(graphics.renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_ONE));
}

TEST(DrawStatesTest, AListLongerThanTheValueHoldsIsRefused)
{
    DrawStates states;
    // Repeating one state fills the list to exactly kMaxStates without complaint, so duplicates
    // are counted rather than merged; the next entry throws.
    for (std::size_t i = 0; i < DrawStates::kMaxStates; ++i)
        states.KeepRender(D3DRS_CULLMODE);
    EXPECT_THROW(states.KeepRender(D3DRS_CULLMODE), std::length_error);
}

}  // namespace
}  // namespace Zan
