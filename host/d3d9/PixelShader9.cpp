#include "host/d3d9/PixelShader9.h"

#include "host/d3d9/D3DXShader.h"
#include "host/d3d9/DeviceShared.h"
#include "host/d3d9/FixedProgram.h"
#include "host/d3d9/PixelShaderAssembler.h"
#include "host/d3d9/Program9.h"
#include "host/d3d9/ShaderCode.h"

namespace Host {

namespace {
constexpr int kSamplers = 16;
}

PixelShader9* PixelShader9::FromCode(std::shared_ptr<DeviceShared> shared, const DWORD* code)
{
    DWORD version = 0;
    std::string text;
    if (!ReadShaderCode(code, version, text)) {
        return nullptr;
    }
    if (version == kPixelShaderVersion3) {
        auto* shader = new PixelShader9(std::move(shared), std::move(text));
        shader->model3_ = true;
        shader->constants_ = ReadConstantTable(shader->fragmentBody_, version);
        return shader;
    }
    if ((version & 0xFFFF0000u) != 0xFFFF0000u || (version & 0xFFFFu) < 0x0101u || (version & 0xFFFFu) > 0x0200u) {
        return nullptr;
    }
    return new PixelShader9(std::move(shared), std::move(text));
}

PixelShader9::PixelShader9(std::shared_ptr<DeviceShared> shared, std::string fragmentBody)
    : shared_(std::move(shared)), fragmentBody_(std::move(fragmentBody))
{
}

PixelShader9::~PixelShader9()
{
    for (Program9* program : programs_) {
        if (program) {
            program->Release();
        }
    }
}

HRESULT PixelShader9::GetDevice(IDirect3DDevice9** device) { return shared_->GetDevice(device); }

Program9& PixelShader9::Program(bool pretransformed)
{
    Program9*& program = programs_[pretransformed ? 1 : 0];
    if (!program) {
        program = new Program9(shared_, PixelShaderVertexBody(pretransformed), fragmentBody_);
        for (const char* name : kFixedUniformNames) {
            program->GetUniformHandle(name);
        }
        for (INT sampler = 0; sampler < kSamplers; ++sampler) {
            const std::string name = "psSampler" + std::to_string(sampler);
            program->SetInts(program->GetUniformHandle(name.c_str()), &sampler, 1);
        }
    }
    return *program;
}

}  // namespace Host
