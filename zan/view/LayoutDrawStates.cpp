#include "zan/view/LayoutDrawStates.h"

namespace Zan {

LayoutDrawStates::LayoutDrawStates(IGraphics& graphics, int textureFilter, bool lightingOff)
    : graphics_(graphics), lightingOff_(lightingOff)
{
    graphics_.SetDepthState(false, false);
    sourceBlend_ = graphics_.GetRenderState(D3DRS_SRCBLEND);
    destinationBlend_ = graphics_.GetRenderState(D3DRS_DESTBLEND);
    blendOperation_ = graphics_.GetRenderState(D3DRS_BLENDOP);
    alphaBlend_ = graphics_.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    if (lightingOff_)
        lighting_ = graphics_.SetRenderState(D3DRS_LIGHTING, 0);
    magFilter_ = graphics_.GetSamplerState(0, D3DSAMP_MAGFILTER);
    minFilter_ = graphics_.GetSamplerState(0, D3DSAMP_MINFILTER);
    mipFilter_ = graphics_.GetSamplerState(0, D3DSAMP_MIPFILTER);
    const DWORD filter = textureFilter == 1 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    graphics_.SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    graphics_.SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    graphics_.SetSamplerState(0, D3DSAMP_MIPFILTER, filter);
}

LayoutDrawStates::~LayoutDrawStates()
{
    graphics_.SetRenderState(D3DRS_SRCBLEND, sourceBlend_);
    graphics_.SetRenderState(D3DRS_DESTBLEND, destinationBlend_);
    graphics_.SetRenderState(D3DRS_BLENDOP, blendOperation_);
    graphics_.SetRenderState(D3DRS_ALPHABLENDENABLE, alphaBlend_);
    if (lightingOff_)
        graphics_.SetRenderState(D3DRS_LIGHTING, lighting_);
    graphics_.SetSamplerState(0, D3DSAMP_MAGFILTER, magFilter_);
    graphics_.SetSamplerState(0, D3DSAMP_MINFILTER, minFilter_);
    graphics_.SetSamplerState(0, D3DSAMP_MIPFILTER, mipFilter_);
}

}  // namespace Zan
