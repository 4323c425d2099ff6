// The cached device-state setters of the renderer context: a device call only when the cached
// value differs, unless forced.
#include <cmath>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/render/RenderContext.h"
#include "host/d3d9/D3D9.h"

namespace pfx {

namespace {

// Maps an emitter record's comparison mode to a device comparison function; 0 and any value
// outside 1 to 7 fall to LESS. The z and alpha setters send mode 1 to their LessEqual variants
// before reaching this.
D3DCMPFUNC Comparison(std::int32_t mode)
{
    switch (mode) {
    case 1: return D3DCMP_LESSEQUAL;
    case 2: return D3DCMP_GREATER;
    case 3: return D3DCMP_GREATEREQUAL;
    case 4: return D3DCMP_EQUAL;
    case 5: return D3DCMP_NOTEQUAL;
    case 6: return D3DCMP_NEVER;
    case 7: return D3DCMP_ALWAYS;
    default: return D3DCMP_LESS;
    }
}

// The reference x 255 truncated toward zero.
DWORD AlphaReference(float reference)
{
    const float scaled = reference * 255.0f;
    // Zero, negatives and NaN all fail this test and give 0; from 1.0 up the result clamps to 255.
    // Example: 0.5 scales to 127.5, which truncates to 127.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= 255.0f ? 255u : static_cast<DWORD>(scaled);
}

}  // namespace

// Every device call of the setters passes through here or SetSampler, so with no device the caches
// still change but nothing is sent.
void RenderContext::SetState(std::uint32_t state, std::uint32_t value)
{
    if (device) {
        device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
    }
}

void RenderContext::SetSampler(std::int32_t stage, std::uint32_t type, std::uint32_t value)
{
    if (device) {
        device->SetSamplerState(static_cast<DWORD>(stage), static_cast<D3DSAMPLERSTATETYPE>(type), value);
    }
}

// Opaque leaves blending on with ONE and ZERO factors, which writes the source unchanged; the
// cache records it as mode 0. Force sends the three states even when the cache already holds 0.
void RenderContext::SetBlendOpaque(const DrawInfo&, bool force)
{
    if (!force && cache.blendMode == 0) {
        return;
    }
    cache.blendMode = 0;
    SetState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    SetState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
}

void RenderContext::SetBlendMode(std::int32_t mode, const DrawInfo& info)
{
    // Rows are indexed by blend mode, source factor first and destination factor second; for
    // example mode 2 adds the source, scaled by its alpha, onto the target.
    static constexpr D3DBLEND kFactors[7][2] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
        {D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA},
        {D3DBLEND_ONE, D3DBLEND_ONE},
        {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR},
    };
    // Mode 0 and any value outside 1 to 6 go through the cached opaque setter, so no mode indexes
    // past the table.
    if (mode < 1 || mode > 6) {
        SetBlendOpaque(info, false);
        return;
    }
    if (cache.blendMode == mode) {
        return;
    }
    cache.blendMode = mode;
    SetState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetState(D3DRS_SRCBLEND, kFactors[mode][0]);
    SetState(D3DRS_DESTBLEND, kFactors[mode][1]);
}

void RenderContext::SetZFuncLessEqual(const DrawInfo&, bool force)
{
    if (!force && cache.zFuncMode == 1) {
        return;
    }
    cache.zFuncMode = 1;
    SetState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

void RenderContext::SetZFunc(std::int32_t mode, const DrawInfo& info)
{
    // Mode 1 goes through the LessEqual setter, so both paths share one cached value; other modes
    // map through Comparison.
    if (mode == 1) {
        SetZFuncLessEqual(info, false);
        return;
    }
    if (cache.zFuncMode == mode) {
        return;
    }
    cache.zFuncMode = mode;
    SetState(D3DRS_ZFUNC, Comparison(mode));
}

void RenderContext::SetAlphaTestLessEqual(const DrawInfo&, float reference, bool force)
{
    // The mode and the exact float reference must both match to skip. A reference moving from 0.5
    // to 0.501 resends both states even though each truncates to 127.
    if (!force && cache.alphaTestMode == 1 && cache.alphaReference == reference) {
        return;
    }
    cache.alphaTestMode = 1;
    cache.alphaReference = reference;
    SetState(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);
    SetState(D3DRS_ALPHAREF, AlphaReference(reference));
}

void RenderContext::SetAlphaTest(std::int32_t mode, const DrawInfo& info, float reference)
{
    if (mode == 1) {
        SetAlphaTestLessEqual(info, reference, false);
        return;
    }
    if (cache.alphaTestMode == mode && cache.alphaReference == reference) {
        return;
    }
    cache.alphaTestMode = mode;
    cache.alphaReference = reference;
    SetState(D3DRS_ALPHAFUNC, Comparison(mode));
    SetState(D3DRS_ALPHAREF, AlphaReference(reference));
}

void RenderContext::SetSamplerLinear(std::int32_t stage, const DrawInfo&, bool force)
{
    // Only stages 0 and 1 have cache slots; any other stage is ignored, not set without the cache.
    if (stage < 0 || stage > 1 || (!force && cache.filter[stage] == 1)) {
        return;
    }
    cache.filter[stage] = 1;
    SetSampler(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    SetSampler(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
}

void RenderContext::SetSamplerFilter(bool linear, std::int32_t stage)
{
    // SetSamplerLinear does not read its DrawInfo, so a default-built one is passed.
    static const DrawInfo kNoInfo;
    if (linear) {
        SetSamplerLinear(stage, kNoInfo, false);
        return;
    }
    // A cached filter of 0 means point, so a cache holding 0 (as a newly built one does) sends
    // nothing for a point request.
    if (stage < 0 || stage > 1 || cache.filter[stage] == 0) {
        return;
    }
    cache.filter[stage] = 0;
    SetSampler(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    SetSampler(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
}

void RenderContext::SetSamplerAddress(std::int32_t stage, std::int32_t mode, bool force)
{
    if (stage < 0 || stage > 1) {
        return;
    }
    // 0 clamp, 1 wrap, anything else mirror; the cache holds the mode so read.
    const std::int32_t normalised = mode == 0 || mode == 1 ? mode : 2;
    if (!force && cache.addressMode[stage] == normalised) {
        return;
    }
    cache.addressMode[stage] = normalised;
    // Example: mode 5 normalises to 2 and sets MIRROR on U and V; W is not touched.
    const DWORD address = normalised == 0 ? D3DTADDRESS_CLAMP : normalised == 1 ? D3DTADDRESS_WRAP : D3DTADDRESS_MIRROR;
    SetSampler(stage, D3DSAMP_ADDRESSU, address);
    SetSampler(stage, D3DSAMP_ADDRESSV, address);
}

void RenderContext::SetToggle(std::uint32_t bit, bool on)
{
    // Compares the cached bit with the request as booleans, so an unchanged toggle costs no device
    // call. Culling on removes clockwise faces.
    if (((cache.toggles & bit) != 0) == on) {
        return;
    }
    cache.toggles = on ? (cache.toggles | bit) : (cache.toggles & ~bit);
    switch (bit) {
    case RenderStateCache::kCulling: SetState(D3DRS_CULLMODE, on ? D3DCULL_CW : D3DCULL_NONE); break;
    case RenderStateCache::kDepthTest: SetState(D3DRS_ZENABLE, on ? TRUE : FALSE); break;
    case RenderStateCache::kDepthWrite: SetState(D3DRS_ZWRITEENABLE, on ? TRUE : FALSE); break;
    case RenderStateCache::kAlphaTest: SetState(D3DRS_ALPHATESTENABLE, on ? TRUE : FALSE); break;
    default: break;
    }
}

}  // namespace pfx
