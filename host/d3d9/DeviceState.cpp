/*
 * Fills a state block with Direct3D's starting values, drops its object references, and maps
 * sampler numbers onto the flat slot arrays. SetDefaults calls ReleaseObjects first, so no
 * texture, buffer, declaration, program or shader from before a reset survives it.
 */
#include "host/d3d9/DeviceState.h"

#include <bit>

namespace Host {

namespace {

// Float-valued render states are kept as their bit patterns in the DWORD array, as with 1.0f for
// fog end and density.
DWORD FloatBits(float value) { return std::bit_cast<DWORD>(value); }

void SetIdentity(D3DMATRIX& matrix)
{
    matrix = D3DMATRIX{};
    for (int i = 0; i < 4; ++i) {
        matrix.m[i][i] = 1.0f;
    }
}

}  // namespace

// Pixel samplers map to themselves, and the displacement-map sampler and the vertex texture
// samplers follow them in order. With 16 pixel samplers, D3DDMAPSAMPLER gets slot 16 and
// D3DVERTEXTEXTURESAMPLER0 gets slot 17. Numbers in the gap return -1, which must not be used as
// an index.
int SamplerSlot(DWORD sampler)
{
    if (sampler < kD3DPixelSamplerCount) {
        return static_cast<int>(sampler);
    }
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3) {
        return static_cast<int>(kD3DPixelSamplerCount + (sampler - D3DDMAPSAMPLER));
    }
    return -1;
}

void DeviceState::SetDefaults(bool autoDepthStencil, UINT width, UINT height)
{
    ReleaseObjects();
    DWORD* rs = renderStates;
    // Every render state starts at zero, and only those Direct3D starts elsewhere are set below.
    for (DWORD i = 0; i < kD3DRenderStateCount; ++i) {
        rs[i] = 0;
    }
    // The z-buffer is on by default only when an automatic depth-stencil surface exists to test
    // against.
    rs[D3DRS_ZENABLE] = autoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = 1;  // D3DMCS_COLOR1
    rs[D3DRS_SPECULARMATERIALSOURCE] = 2;  // D3DMCS_COLOR2
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_COLORWRITEENABLE1] = 0xF;
    rs[D3DRS_COLORWRITEENABLE2] = 0xF;
    rs[D3DRS_COLORWRITEENABLE3] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_CCW_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

    // Each slot gets wrapping, point filtering, no mipmapping and anisotropy 1, and that includes
    // the vertex and displacement-map slots.
    for (auto& sampler : samplerStates) {
        for (DWORD& value : sampler) {
            value = 0;
        }
        sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }

    for (DWORD stage = 0; stage < kD3DTextureStageCount; ++stage) {
        DWORD* ts = stageStates[stage];
        for (DWORD i = 0; i < kD3DTextureStageStateCount; ++i) {
            ts[i] = 0;
        }
        // Only stage 0 modulates texture by current colour and passes texture alpha. Every later
        // stage starts disabled, so the default cascade ends after stage 0.
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the texture coordinate set with its own number, so stage 2 uses set 2.
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }

    for (UINT i = 0; i < kD3DStreamCount; ++i) {
        streamOffsets[i] = 0;
        streamStrides[i] = 0;
    }
    fvf = 0;
    SetIdentity(world);
    SetIdentity(view);
    SetIdentity(projection);
    // The viewport covers the given width and height with a depth range of 0 to 1.
    viewport = D3DVIEWPORT9{0, 0, width, height, 0.0f, 1.0f};
}

void DeviceState::ReleaseObjects()
{
    // Releases each held reference but leaves the numeric states as they are.
    for (auto& texture : textures) {
        texture.Reset(nullptr);
    }
    for (auto& stream : streams) {
        stream.Reset(nullptr);
    }
    indices.Reset(nullptr);
    declaration.Reset(nullptr);
    program.Reset(nullptr);
    pixelShader.Reset(nullptr);
    vertexShader.Reset(nullptr);
}

}  // namespace Host
