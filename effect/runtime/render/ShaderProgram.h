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
// thread only. A deferred program knows its registers at once and makes its device objects at
// its first Realize (its first bind).
struct ShaderProgram {
    mutable IDirect3DVertexDeclaration9* declaration = nullptr;
    mutable IDirect3DVertexShader9* vertexShader = nullptr;
    mutable IDirect3DPixelShader9* pixelShader = nullptr;
    std::uint32_t registers[kShaderConstantCount];

    ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Creation results are not examined: what fails stays null and is bound as null.
    void Create(IDirect3DDevice9* device, const DWORD* vertexCode, const DWORD* pixelCode,
                const D3DVERTEXELEMENT9* elements);
    // Takes the registers now and leaves the device objects to Realize; code and elements must
    // outlive the program's release.
    void Defer(IDirect3DDevice9* device, const DWORD* vertexCode, const DWORD* pixelCode,
               const D3DVERTEXELEMENT9* elements, const std::uint32_t (&knownRegisters)[kShaderConstantCount]);
    // Makes the device objects of a deferred program (nothing otherwise).
    void Realize() const;
    void Release();
    std::uint32_t Register(ShaderConstant constant) const { return registers[static_cast<int>(constant)]; }

    static std::uint32_t FindConstantRegister(ID3DXConstantTable* vertexTable, ID3DXConstantTable* pixelTable,
                                              const char* name);
    // The registers of every name in a pair of codes.
    static void FindConstantRegisters(const DWORD* vertexCode, const DWORD* pixelCode,
                                      std::uint32_t (&out)[kShaderConstantCount]);

private:
    void CreateObjects(IDirect3DDevice9* device, const DWORD* vertexCode, const DWORD* pixelCode,
                       const D3DVERTEXELEMENT9* elements) const;

    // The creation a deferred program still owes.
    mutable IDirect3DDevice9* pendingDevice_ = nullptr;
    const DWORD* pendingVertex_ = nullptr;
    const DWORD* pendingPixel_ = nullptr;
    const D3DVERTEXELEMENT9* pendingElements_ = nullptr;
};

}  // namespace pfx
