/*
 * Makes pixel shader objects from shader code and builds, on demand, the GLSL programs that draw
 * them. FromCode reads the version and body. A 3.0 body without the assembler's mark is kept with
 * its constant table. Other code must carry a pixel version from 1.1 to 3.0. Program links the
 * body with a fixed-path vertex stage and caches one program per vertex kind. SetBumpUniforms then
 * feeds that program the per-stage bump values.
 */
#include "host/d3d9/PixelShader9.h"

#include <cstring>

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
    // rfind from position 0 only tests whether text starts with the mark.
    if (version == kPixelShaderVersion3 && text.rfind(kAssembledBodyMark, 0) != 0) {
        auto* shader = new PixelShader9(std::move(shared), std::move(text));
        shader->model3_ = true;
        shader->constants_ = ReadConstantTable(shader->fragmentBody_, version);
        return shader;
    }
    // The high half must be all ones and the low half between 0x0101 and 0x0300; for example,
    // 0xFFFF0200 passes and 0xFFFF0400 is refused.
    if ((version & 0xFFFF0000u) != 0xFFFF0000u || (version & 0xFFFFu) < 0x0101u || (version & 0xFFFFu) > 0x0300u) {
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
    // Slot 1 caches the pre-transformed program and slot 0 the transformed one; the returned
    // reference stays owned here.
    Program9*& program = programs_[pretransformed ? 1 : 0];
    if (!program) {
        program = new Program9(shared_, PixelShaderVertexBody(pretransformed), fragmentBody_);
        // Requesting the fixed uniform names first, in a fixed order, gives them the same handles
        // the fixed programs use.
        for (const char* name : kFixedUniformNames) {
            program->GetUniformHandle(name);
        }
        for (INT sampler = 0; sampler < kSamplers; ++sampler) {
            const std::string name = "psSampler" + std::to_string(sampler);
            // Each psSamplerN is set once to stage N; the program keeps the value for later draws.
            program->SetInts(program->GetUniformHandle(name.c_str()), &sampler, 1);
        }
        // Both programs request these names in the same order, so one stored handle serves either.
        bumpEnvHandle_ = program->GetUniformHandle("psBumpEnv");
        bumpLumHandle_ = program->GetUniformHandle("psBumpLum");
    }
    return *program;
}

void PixelShader9::SetBumpUniforms(Program9& program, const DWORD (*stageStates)[kD3DTextureStageStateCount]) const
{
    constexpr int kBumpStages = 8;
    float env[kBumpStages * 4];
    float luminance[kBumpStages * 2];
    const auto value = [&](int stage, int state) {
        float out = 0.0f;
        // Stage states hold floats as raw bits in a DWORD, so memcpy reinterprets them without
        // numeric conversion.
        std::memcpy(&out, &stageStates[stage][state], sizeof out);
        return out;
    };
    for (int stage = 0; stage < kBumpStages; ++stage) {
        env[stage * 4 + 0] = value(stage, D3DTSS_BUMPENVMAT00);
        env[stage * 4 + 1] = value(stage, D3DTSS_BUMPENVMAT01);
        env[stage * 4 + 2] = value(stage, D3DTSS_BUMPENVMAT10);
        env[stage * 4 + 3] = value(stage, D3DTSS_BUMPENVMAT11);
        luminance[stage * 2 + 0] = value(stage, D3DTSS_BUMPENVLSCALE);
        luminance[stage * 2 + 1] = value(stage, D3DTSS_BUMPENVLOFFSET);
    }
    program.SetFloats(bumpEnvHandle_, env, kBumpStages * 4);
    program.SetFloats(bumpLumHandle_, luminance, kBumpStages * 2);
}

}  // namespace Host
