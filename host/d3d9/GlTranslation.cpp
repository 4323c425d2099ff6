/*
 * Maps Direct3D 9 render and sampler states to the GL values that GlStateCache stores, first one
 * enumerant at a time and then as whole groups. The functions ending in FromStates read arrays
 * indexed by D3DRS_ or D3DSAMP_ values and return the struct that the matching GlStateCache setter
 * takes. Where a state is switched off they return the struct's defaults, so factors or functions
 * that the disabled state ignores never differ from the cached ones.
 */
#include "host/d3d9/GlTranslation.h"

#include <bit>

#include "host/d3d9/GlHeaders.h"

namespace Host {

unsigned GlBlendFactor(DWORD blend)
{
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    // Unknown factors fall back to GL_ONE, and so do the "both" factors, which BlendFromStates
    // handles before calling this.
    default: return GL_ONE;
    }
}

unsigned GlBlendEquation(DWORD blendOp)
{
    switch (blendOp) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

unsigned GlCompareFunction(DWORD cmp)
{
    // D3DCMP_NEVER .. D3DCMP_ALWAYS run in the same order as GL_NEVER .. GL_ALWAYS.
    if (cmp >= D3DCMP_NEVER && cmp <= D3DCMP_ALWAYS) {
        // D3DCMP_NEVER is 1 and GL_NEVER is 0x0200, so D3DCMP_LESSEQUAL (4) becomes 0x0203, which
        // is GL_LEQUAL.
        return GL_NEVER + (cmp - D3DCMP_NEVER);
    }
    return GL_ALWAYS;
}

unsigned GlStencilOperation(DWORD op)
{
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    // Direct3D's saturating increment and decrement are GL_INCR and GL_DECR, which clamp; its
    // plain INCR and DECR wrap, hence the _WRAP enumerants.
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

int GlAddressMode(DWORD address)
{
    switch (address) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

int GlMinFilter(DWORD minFilter, DWORD mipFilter)
{
    // Any minification filter other than point or none counts as linear, anisotropic included; the
    // mip filter then picks the GL form, so linear minification with point mip filtering gives
    // GL_LINEAR_MIPMAP_NEAREST.
    const bool linear = minFilter != D3DTEXF_POINT && minFilter != D3DTEXF_NONE;
    switch (mipFilter) {
    case D3DTEXF_POINT: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case D3DTEXF_NONE: return linear ? GL_LINEAR : GL_NEAREST;
    // Linear, anisotropic and unknown mip filters all blend linearly between levels.
    default: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
}

int GlMagFilter(DWORD magFilter)
{
    return magFilter == D3DTEXF_POINT || magFilter == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR;
}

unsigned GlPrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT primitiveCount)
{
    switch (type) {
    // Lists take 1, 2 or 3 vertices per primitive, while strips and fans share vertices between
    // neighbours: 10 triangles in a strip or fan take 12 vertices, and 10 line-strip segments take
    // 11.
    case D3DPT_POINTLIST: return primitiveCount;
    case D3DPT_LINELIST: return primitiveCount * 2;
    case D3DPT_LINESTRIP: return primitiveCount + 1;
    case D3DPT_TRIANGLELIST: return primitiveCount * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitiveCount + 2;
    default: return 0;
    }
}

GlStateCache::Blend BlendFromStates(const DWORD* rs)
{
    GlStateCache::Blend blend;
    blend.enabled = rs[D3DRS_ALPHABLENDENABLE] != 0;
    if (!blend.enabled) {
        return GlStateCache::Blend{};  // so that a change of unused factors issues nothing
    }
    const auto factors = [](DWORD source, DWORD dest, unsigned& glSource, unsigned& glDest) {
        // The "both" factors set the destination from the source.
        if (source == D3DBLEND_BOTHSRCALPHA) {
            glSource = GL_SRC_ALPHA;
            glDest = GL_ONE_MINUS_SRC_ALPHA;
        } else if (source == D3DBLEND_BOTHINVSRCALPHA) {
            glSource = GL_ONE_MINUS_SRC_ALPHA;
            glDest = GL_SRC_ALPHA;
        } else {
            glSource = GlBlendFactor(source);
            glDest = GlBlendFactor(dest);
        }
    };
    factors(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], blend.sourceColor, blend.destColor);
    blend.colorEquation = GlBlendEquation(rs[D3DRS_BLENDOP]);
    // With separate alpha blending off, the alpha channel reuses the colour factors and equation,
    // so GL receives the same pair twice.
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0) {
        factors(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], blend.sourceAlpha, blend.destAlpha);
        blend.alphaEquation = GlBlendEquation(rs[D3DRS_BLENDOPALPHA]);
    } else {
        blend.sourceAlpha = blend.sourceColor;
        blend.destAlpha = blend.destColor;
        blend.alphaEquation = blend.colorEquation;
    }
    return blend;
}

GlStateCache::Depth DepthFromStates(const DWORD* rs, bool hasDepth)
{
    GlStateCache::Depth depth;
    // Without a depth buffer the test is off whatever ZENABLE says; otherwise any value other than
    // D3DZB_FALSE turns it on.
    depth.testEnabled = hasDepth && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    if (!depth.testEnabled) {
        // These are the same values as Depth's member defaults.
        return GlStateCache::Depth{false, GL_LESS, true};
    }
    depth.function = GlCompareFunction(rs[D3DRS_ZFUNC]);
    depth.writeEnabled = rs[D3DRS_ZWRITEENABLE] != 0;
    return depth;
}

GlStateCache::Stencil StencilFromStates(const DWORD* rs, bool hasStencil)
{
    GlStateCache::Stencil stencil;
    stencil.enabled = hasStencil && rs[D3DRS_STENCILENABLE] != 0;
    if (!stencil.enabled) {
        return GlStateCache::Stencil{};
    }
    const auto face = [rs](DWORD func, DWORD fail, DWORD depthFail, DWORD pass) {
        GlStateCache::StencilFace result;
        result.function = GlCompareFunction(rs[func]);
        // Direct3D has one reference and one read mask, so both faces share them.
        result.reference = static_cast<int>(rs[D3DRS_STENCILREF]);
        result.readMask = rs[D3DRS_STENCILMASK];
        result.fail = GlStencilOperation(rs[fail]);
        result.depthFail = GlStencilOperation(rs[depthFail]);
        result.pass = GlStencilOperation(rs[pass]);
        return result;
    };
    stencil.front = face(D3DRS_STENCILFUNC, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS);
    // Without two-sided mode the back face copies the front, so both faces use the same stencil
    // settings.
    stencil.back = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0
                       ? face(D3DRS_CCW_STENCILFUNC, D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL,
                              D3DRS_CCW_STENCILPASS)
                       : stencil.front;
    stencil.writeMask = rs[D3DRS_STENCILWRITEMASK];
    return stencil;
}

unsigned CullFromStates(const DWORD* rs)
{
    switch (rs[D3DRS_CULLMODE]) {
    // GL's front faces are set to be the clockwise ones, so culling clockwise triangles culls
    // GL_FRONT; D3DCULL_NONE and unknown values give 0.
    case D3DCULL_CW: return GL_FRONT;
    case D3DCULL_CCW: return GL_BACK;
    default: return 0;
    }
}

GlStateCache::Sampler SamplerFromStates(const DWORD* ss)
{
    GlStateCache::Sampler sampler;
    sampler.minFilter = GlMinFilter(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER]);
    sampler.magFilter = GlMagFilter(ss[D3DSAMP_MAGFILTER]);
    sampler.wrapS = GlAddressMode(ss[D3DSAMP_ADDRESSU]);
    sampler.wrapT = GlAddressMode(ss[D3DSAMP_ADDRESSV]);
    sampler.wrapR = GlAddressMode(ss[D3DSAMP_ADDRESSW]);
    sampler.borderColor = ss[D3DSAMP_BORDERCOLOR];
    const bool anisotropic =
        ss[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || ss[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
    // Anisotropy above 1 is set only when the minification or magnification filter asks for it;
    // otherwise 1.0 leaves it off.
    sampler.maxAnisotropy = anisotropic && ss[D3DSAMP_MAXANISOTROPY] > 1 ? static_cast<float>(ss[D3DSAMP_MAXANISOTROPY]) : 1.0f;
    // The DWORD holds the bits of a float, so the bias is reinterpreted rather than converted.
    sampler.lodBias = std::bit_cast<float>(ss[D3DSAMP_MIPMAPLODBIAS]);
    // MAXMIPLEVEL names the largest level used, which is GL's smallest level of detail.
    sampler.minLod = ss[D3DSAMP_MAXMIPLEVEL] > 0 ? static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]) : -1000.0f;
    return sampler;
}

}  // namespace Host
