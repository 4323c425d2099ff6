/*
 * Applies and later puts back the device states a layout needs for its draw. Prepare turns depth
 * off and fills the list, and the scope member applies it.
 */
#include "zan/view/LayoutDrawStates.h"

namespace Zan {

DrawStates LayoutDrawStates::Prepare(IGraphics& graphics, int textureFilter, bool lightingOff)
{
    graphics.SetDepthState(false, false);
    DrawStates states;
    states.KeepRender(D3DRS_SRCBLEND).KeepRender(D3DRS_DESTBLEND).KeepRender(D3DRS_BLENDOP);
    states.Render(D3DRS_ALPHABLENDENABLE, 1);
    if (lightingOff)
        states.Render(D3DRS_LIGHTING, 0);
    const DWORD filter = textureFilter == 1 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    states.Sampler(D3DSAMP_MAGFILTER, filter).Sampler(D3DSAMP_MINFILTER, filter).Sampler(D3DSAMP_MIPFILTER, filter);
    return states;
}

// states_ is declared before scope_, so it is filled first. scope_ is destroyed first and restores
// the states.
LayoutDrawStates::LayoutDrawStates(IGraphics& graphics, int textureFilter, bool lightingOff)
    : states_(Prepare(graphics, textureFilter, lightingOff)), scope_(graphics, states_)
{
}

}  // namespace Zan
