#pragma once

// The layer's own form of shader code, standing in for compiled bytecode: the version token
// (0xFFFF0000 | version for pixel shaders, 0xFFFE0000 | version for vertex shaders), a tag, the
// byte length of the text, the text padded with zeros to whole words (at least one), then the end
// token.
//
// The text of a pixel shader up to 2.0 is what the assembler made (a fragment body for the fixed
// vertex stage). The text of a 3.0 shader is a GLSL body of its stage (IDirect3DProgram9.h for
// the input names) whose constants live in the register files `vec4 vsC[256]` (vertex) and
// `vec4 psC[224]` (pixel); it starts with its constant table, one line a constant:
//     //@const NAME SET FIRST COUNT
// SET is c (float4 registers) or s (sampler); a sampler's uniform has the constant's name (a '$'
// written as '_', which GLSL names allow) and reads the stage FIRST: a pixel sampler stage, or for
// a vertex shader the vertex sampler D3DVERTEXTEXTURESAMPLER0 + FIRST.
//
// Threads: any thread.

#include <string>
#include <vector>

#include "host/d3d9/D3D9Types.h"

namespace Host {

inline constexpr DWORD kVertexShaderVersion3 = 0xFFFE0300u;
inline constexpr DWORD kPixelShaderVersion3 = 0xFFFF0300u;
inline constexpr UINT kVertexShaderRegisters = 256;
inline constexpr UINT kPixelShaderRegisters = 224;

struct ShaderConstantEntry {
    std::string name;
    bool sampler = false;
    UINT first = 0;
    UINT count = 0;
};

// The GLSL uniform name of a sampler constant.
std::string SamplerUniformName(const std::string& constantName);
// The code words of a text; empty when the text is longer than the layer takes.
std::vector<DWORD> MakeShaderCode(DWORD version, const std::string& text);
// Reads code this layer made. False for anything else (bad tag, length past the end marker,
// a text with a zero inside).
bool ReadShaderCode(const DWORD* code, DWORD& version, std::string& text);
// The constant table at the head of a text (the run of constant lines it starts with). Lines
// that do not parse, registers past the files and names longer than 255 bytes are left out.
std::vector<ShaderConstantEntry> ReadConstantTable(const std::string& text, DWORD version);

}  // namespace Host
