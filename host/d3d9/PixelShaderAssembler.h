#pragma once

// Pixel-shader assembly of versions ps_1_1 to ps_1_4 and ps_2_0, turned into a GLSL fragment
// body for the device's programs (IDirect3DProgram9.h conventions: the result goes to outColor).
//
// What the body reads, all written by PixelShaderVertexBody:
//   psColor0, psColor1      the diffuse and specular colours (v0, v1)
//   psTexCoord0 .. 7        the texture coordinates (t0 .. t7)
//   psSampler0 .. 15        the samplers, unit n for sampler n (only those the shader uses)
//   psConstant[32]          constants the shader does not define with def (zero unless set)
//
// Covered: registers r, t, v, c, s and oC0; def, dcl, dcl_2d, tex, texld, phase, mov, add,
// sub, mul, mad, lrp, dp3, dp4, min, max, cmp, cnd, rcp, rsq, exp, log, pow, abs, frc, nrm and
// nop; co-issue (+), swizzles, write masks, the result modifiers _sat, _x2, _x4, _d2 (and
// _x8, _d4, _d8, _pp where the version has them), the source modifiers -, 1-, _bias, _bx2, _x2,
// comments (//, ; and /* */) and each version's register, instruction and value-range limits.
// Anything else fails with a message naming the line.
//
// Threads: pure functions, any thread.

#include <string>
#include <string_view>

namespace Host {

struct AssembledPixelShader {
    unsigned major = 0;
    unsigned minor = 0;
    std::string fragmentBody;
};

// False with a message in error when the source is outside what is covered.
bool AssemblePixelShader(std::string_view source, AssembledPixelShader& out, std::string& error);

// The vertex stage that feeds an assembled pixel shader: the fixed vertex transform
// (pre-transformed when pretransformed, else world x view x projection in fixedTransform, the
// viewport in fixedViewport) with both colours and eight texture coordinates passed on.
std::string PixelShaderVertexBody(bool pretransformed);

}  // namespace Host
