#include "host/d3d9/PixelShader9.h"

#include <cstring>

#include "host/d3d9/D3DXShader.h"
#include "host/d3d9/DeviceShared.h"
#include "host/d3d9/FixedProgram.h"
#include "host/d3d9/PixelShaderAssembler.h"
#include "host/d3d9/Program9.h"

namespace Host {

namespace {
constexpr int kSamplers = 16;
}

PixelShader9* PixelShader9::FromCode(std::shared_ptr<DeviceShared> shared, const DWORD* code)
{
    if (!code) {
        return nullptr;
    }
    const DWORD version = code[0];
    if ((version & 0xFFFF0000u) != 0xFFFF0000u || (version & 0xFFFFu) < 0x0101u || (version & 0xFFFFu) > 0x0200u ||
        code[1] != kShaderCodeTag || code[2] > kMaxShaderCodeText) {
        return nullptr;
    }
    const DWORD length = code[2];
    const DWORD words = (length + 4) / 4;
    const char* text = reinterpret_cast<const char*>(code + 3);
    if (std::memchr(text, '\0', words * 4) != text + length || code[3 + words] != kShaderCodeEnd) {
        return nullptr;
    }
    return new PixelShader9(std::move(shared), std::string(text, length));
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
