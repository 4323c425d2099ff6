/*
 * Finds where each named constant of a built-in program's shader pair lives, and makes or defers
 * the program's device objects. FindConstantRegisters reads the constant tables of both shaders
 * and encodes one register word per name, in ShaderConstant order. Create does that and creates
 * the declaration and shaders at once, while Defer copies registers found earlier and keeps the
 * code pointers until Realize. The pending device is the only state linking Defer, Realize, Create
 * and Release: whichever clears it ends the owed creation.
 */
#include "effect/runtime/render/ShaderProgram.h"

#include <algorithm>
#include <iterator>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/D3DXShader.h"

namespace pfx {

namespace {

// Must follow the order of ShaderConstant, because both the lookup loop and ShaderConstantName
// index this array by the enum value.
constexpr const char* kConstantNames[kShaderConstantCount] = {
    "WorldViewProjMatrix", "WorldViewMatrix", "WorldViewProjTexMatrix", "InverseProjMatrix", "BindShapeMatrix",
    "JointMatrices",       "ModelMatrix",     "WorldMatrix",            "ProjMatrix",        "ViewMatrix",
    "DiffuseColor",        "SpecularColorAndPow", "ColorScale",         "OffsetPosition",    "AmbientLightColor",
    "LightColor",          "LightDir",        "EmissionColor",          "Texture0Scroll",    "Texture1Scroll",
    "CameraDir",           "SoftThreshold",   "ModelVertexCount",       "PointSpriteScale",  "FogColor",
    "FogArea",
};

std::uint32_t RegisterOf(ID3DXConstantTable* table, D3DXHANDLE handle)
{
    D3DXCONSTANT_DESC desc{};
    UINT count = 1;
    table->GetConstantDesc(handle, &desc, &count);
    // The mask keeps the register within bits 0-29, so it cannot collide with the side bits.
    return desc.RegisterIndex & kConstantRegisterMask;
}

}  // namespace

const char* ShaderConstantName(ShaderConstant constant) { return kConstantNames[static_cast<int>(constant)]; }

ShaderProgram::ShaderProgram()
{
    for (std::uint32_t& code : registers) {
        code = kConstantAbsent;
    }
}

std::uint32_t ShaderProgram::FindConstantRegister(ID3DXConstantTable* vertexTable, ID3DXConstantTable* pixelTable,
                                                  const char* name)
{
    const D3DXHANDLE vertex = vertexTable ? vertexTable->GetConstantByName(nullptr, name) : nullptr;
    const D3DXHANDLE pixel = pixelTable ? pixelTable->GetConstantByName(nullptr, name) : nullptr;
    // A name in both shaders keeps the vertex register and only flags the pixel side. For example,
    // vertex c4 with pixel c0 encodes as 0xC0000004, and pixel-only c2 as 0x80000002.
    if (vertex) {
        return RegisterOf(vertexTable, vertex) | kConstantVertexSide | (pixel ? kConstantPixelSide : 0u);
    }
    if (pixel) {
        return RegisterOf(pixelTable, pixel) | kConstantPixelSide;
    }
    return kConstantAbsent;
}

void ShaderProgram::FindConstantRegisters(const DWORD* vertexCode, const DWORD* pixelCode,
                                          std::uint32_t (&out)[kShaderConstantCount])
{
    ID3DXConstantTable* vertexTable = nullptr;
    ID3DXConstantTable* pixelTable = nullptr;
    // A table that cannot be read stays null, and FindConstantRegister then treats every name as
    // absent from that side.
    D3DXGetShaderConstantTable(vertexCode, &vertexTable);
    D3DXGetShaderConstantTable(pixelCode, &pixelTable);
    for (int i = 0; i < kShaderConstantCount; ++i) {
        out[i] = FindConstantRegister(vertexTable, pixelTable, kConstantNames[i]);
    }
    if (vertexTable) {
        vertexTable->Release();
    }
    if (pixelTable) {
        pixelTable->Release();
    }
}

void ShaderProgram::CreateObjects(IDirect3DDevice9* device, const DWORD* vertexCode, const DWORD* pixelCode,
                                  const D3DVERTEXELEMENT9* elements) const
{
    device->CreateVertexShader(vertexCode, &vertexShader);
    device->CreatePixelShader(pixelCode, &pixelShader);
    device->CreateVertexDeclaration(elements, &declaration);
}

void ShaderProgram::Create(IDirect3DDevice9* device, const DWORD* vertexCode, const DWORD* pixelCode,
                           const D3DVERTEXELEMENT9* elements)
{
    // Clearing the pending device first means a later Realize cannot create a second set of
    // objects over these.
    pendingDevice_ = nullptr;
    FindConstantRegisters(vertexCode, pixelCode, registers);
    CreateObjects(device, vertexCode, pixelCode, elements);
}

void ShaderProgram::Defer(IDirect3DDevice9* device, const DWORD* vertexCode, const DWORD* pixelCode,
                          const D3DVERTEXELEMENT9* elements, const std::uint32_t (&knownRegisters)[kShaderConstantCount])
{
    std::copy(std::begin(knownRegisters), std::end(knownRegisters), std::begin(registers));
    pendingDevice_ = device;
    pendingVertex_ = vertexCode;
    pendingPixel_ = pixelCode;
    pendingElements_ = elements;
}

// Const so that a bind through a const program pointer can realize it; the fields it writes are
// mutable.
void ShaderProgram::Realize() const
{
    if (!pendingDevice_) {
        return;
    }
    IDirect3DDevice9* device = pendingDevice_;
    // Cleared before creating, so only the first call creates, even when creation fails and leaves
    // the objects null.
    pendingDevice_ = nullptr;
    CreateObjects(device, pendingVertex_, pendingPixel_, pendingElements_);
}

void ShaderProgram::Release()
{
    // A program never bound has nothing on the device, and must not make it later.
    pendingDevice_ = nullptr;
    if (declaration) {
        declaration->Release();
        declaration = nullptr;
    }
    if (vertexShader) {
        vertexShader->Release();
        vertexShader = nullptr;
    }
    if (pixelShader) {
        pixelShader->Release();
        pixelShader = nullptr;
    }
}

}  // namespace pfx
