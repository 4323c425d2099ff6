#pragma once

// Pixel-shader assembly of every version from ps_1_1 to ps_3_0 (ps_2_x, ps_2_sw and ps_3_sw
// included), run through the preprocessor (ShaderPreprocessor.h) and turned into a GLSL
// fragment body for the device's programs (PixelShaderGlsl.h says what the body reads). Each
// version's instructions, registers, modifiers, limits and ordering rules are checked; anything
// outside them fails with a message naming the line.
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

// The first line of every body the assembler makes: it tells a 3.0 body from the device's own
// 3.0 programs, which are drawn only with a vertex shader.
inline constexpr std::string_view kAssembledBodyMark = "// assembled pixel shader\n";

// False with a message in error when the source is outside what is covered.
bool AssemblePixelShader(std::string_view source, AssembledPixelShader& out, std::string& error);

// The vertex stage that feeds an assembled pixel shader: the fixed vertex transform
// (pre-transformed when pretransformed, else world x view x projection in fixedTransform, the
// viewport in fixedViewport) with both colours and eight texture coordinates passed on.
std::string PixelShaderVertexBody(bool pretransformed);

}  // namespace Host
