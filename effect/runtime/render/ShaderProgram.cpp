#include "effect/runtime/render/ShaderProgram.h"

#include "host/d3d9/D3D9.h"
#include "host/d3d9/D3DXShader.h"

namespace pfx {

namespace {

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
    if (vertex) {
        return RegisterOf(vertexTable, vertex) | kConstantVertexSide | (pixel ? kConstantPixelSide : 0u);
    }
    if (pixel) {
        return RegisterOf(pixelTable, pixel) | kConstantPixelSide;
    }
    return kConstantAbsent;
}

void ShaderProgram::Create(IDirect3DDevice9* device, const DWORD* vertexCode, const DWORD* pixelCode,
                           const D3DVERTEXELEMENT9* elements)
{
    device->CreateVertexShader(vertexCode, &vertexShader);
    device->CreatePixelShader(pixelCode, &pixelShader);
    ID3DXConstantTable* vertexTable = nullptr;
    ID3DXConstantTable* pixelTable = nullptr;
    D3DXGetShaderConstantTable(vertexCode, &vertexTable);
    D3DXGetShaderConstantTable(pixelCode, &pixelTable);
    for (int i = 0; i < kShaderConstantCount; ++i) {
        registers[i] = FindConstantRegister(vertexTable, pixelTable, kConstantNames[i]);
    }
    if (vertexTable) {
        vertexTable->Release();
    }
    if (pixelTable) {
        pixelTable->Release();
    }
    device->CreateVertexDeclaration(elements, &declaration);
}

void ShaderProgram::Release()
{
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
