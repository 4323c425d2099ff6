#pragma once

#include <cstdint>

#include "effect/runtime/render/ShaderConstant.h"
#include "host/d3d9/D3D9Types.h"

class IDirect3DDevice9;
class IDirect3DPixelShader9;
class IDirect3DVertexDeclaration9;
class IDirect3DVertexShader9;
class ID3DXConstantTable;

namespace pfx {

// One built-in program: declaration, shaders and where each named constant lives. Drawing
// thread only.
struct ShaderProgram {
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    std::uint32_t registers[kShaderConstantCount];

    ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Creation results are not examined: what fails stays null and is bound as null.
    void Create(IDirect3DDevice9* device, const DWORD* vertexCode, const DWORD* pixelCode,
                const D3DVERTEXELEMENT9* elements);
    void Release();
    std::uint32_t Register(ShaderConstant constant) const { return registers[static_cast<int>(constant)]; }

    static std::uint32_t FindConstantRegister(ID3DXConstantTable* vertexTable, ID3DXConstantTable* pixelTable,
                                              const char* name);
};

}  // namespace pfx
