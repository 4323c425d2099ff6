#pragma once

// Writes the GLSL fragment body of an assembled pixel shader (IDirect3DProgram9.h conventions:
// the result goes to outColor). Registers live in global arrays so that subroutines see them:
//   r[], t[], v[], c[], i[], b[], p0, aL, oC[], oDepth, vPos, vFace
// What the body reads, all written by PixelShaderVertexBody or set by the device:
//   psColor0, psColor1      the diffuse and specular colours
//   psTexCoord0 .. 7        the texture coordinates
//   psSampler0 .. 15        the samplers, unit n for sampler n (only those the shader uses)
//   psConstant[]            float constants the shader does not define with def
//   psBumpEnv[8]            each stage's bump-env matrix (00, 01, 10, 11)
//   psBumpLum[8]            each stage's bump-env luminance scale and offset
//   d3dFlipY, d3dTargetHeight  how rows run in the target, for vPos and dsy
//
// Threads: one writer per thread.

#include <array>
#include <string>
#include <vector>

#include "host/d3d9/PixelShaderSyntax.h"
#include "host/d3d9/PixelShaderVersions.h"

namespace Host {

enum class SamplerKind { None, Flat, Cube, Volume };

class PixelShaderGlsl {
public:
    explicit PixelShaderGlsl(const PixelShaderVersions::Version& version);

    // The value of a source operand: register, relative index, swizzle, then modifiers.
    std::string Read(const PixelShaderSyntax::Operand& source) const;
    // The register a destination names (no mask).
    std::string Target(const PixelShaderSyntax::Operand& destination) const;
    // A sampler lookup at coordinates (a vec4 expression); extra is added to the call's
    // arguments (", bias" or gradients) and function picks texture, textureLod or textureGrad.
    std::string Sample(int sampler, const std::string& coordinates, const char* function = "texture",
                       const std::string& extra = "");

    // Code at the current nesting level of the current function.
    void Line(const std::string& code);
    void Open(const std::string& header);  // header ends in '{'
    void Close(const std::string& tail = "}");
    int Depth() const { return depth_; }
    // Subroutines: label n's body goes to a function of its own.
    void BeginFunction(int label);
    void EndFunction();
    static std::string FunctionName(int label) { return "psLabel" + std::to_string(label); }

    // A fresh name for an instruction's value.
    std::string NewValue();
    // Writes wait until the next instruction that is not co-issued.
    void Defer(const std::string& write);
    void Flush();

    void DefineFloat(int index, const std::array<float, 4>& values);
    void DefineInt(int index, const std::array<int, 4>& values);
    void DefineBool(int index, bool value);
    // False when the sampler is already used as another kind.
    bool UseSampler(int index, SamplerKind kind);
    SamplerKind Sampler(int index) const { return samplers_[index]; }
    // What input register n holds (a vec4 expression); by default zero.
    void SetInput(int index, const std::string& expression);
    void UseBump() { bump_ = true; }
    void UsePosition() { position_ = true; }

    // The whole body; result is the vec4 that becomes outColor, depth (may be empty) the float
    // that becomes the fragment depth.
    std::string Body(const std::string& result, const std::string& depth) const;

    static std::string Float(float value);

private:
    const PixelShaderVersions::Version& version_;
    std::string main_;
    std::string functions_;
    std::vector<int> labels_;
    std::string* current_ = &main_;
    int depth_ = 1;
    int values_ = 0;
    std::vector<std::string> pending_;
    std::vector<std::pair<int, std::array<float, 4>>> floats_;
    std::vector<std::pair<int, std::array<int, 4>>> ints_;
    std::vector<std::pair<int, bool>> bools_;
    std::array<SamplerKind, 16> samplers_{};
    std::array<std::string, 10> inputs_{};
    bool bump_ = false;
    bool position_ = false;
};

}  // namespace Host
