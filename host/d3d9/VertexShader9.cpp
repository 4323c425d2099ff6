/*
 * Builds 3.0 vertex shader objects from shader code and links each one with the 3.0 pixel shaders
 * it is drawn with. FromCode reads the code into GLSL text and a version, and the constructor
 * reads the constant table from that text. PairProgram keeps one linked program per pixel shader
 * in a map guarded by mutex_. On a pair's first use it points every sampler uniform of both stages
 * at its texture stage.
 */
#include "host/d3d9/VertexShader9.h"

#include "host/d3d9/DeviceShared.h"
#include "host/d3d9/PixelShader9.h"
#include "host/d3d9/Program9.h"

namespace Host {

VertexShader9* VertexShader9::FromCode(std::shared_ptr<DeviceShared> shared, const DWORD* code)
{
    DWORD version = 0;
    std::string text;
    // A read failure and any version other than vertex 3.0 both give null, so nothing is allocated
    // for rejected code.
    if (!ReadShaderCode(code, version, text) || version != kVertexShaderVersion3) {
        return nullptr;
    }
    return new VertexShader9(std::move(shared), std::move(text));
}

VertexShader9::VertexShader9(std::shared_ptr<DeviceShared> shared, std::string vertexBody)
    : shared_(std::move(shared)), vertexBody_(std::move(vertexBody)),
      constants_(ReadConstantTable(vertexBody_, kVertexShaderVersion3))
{
}

VertexShader9::~VertexShader9() = default;

HRESULT VertexShader9::GetDevice(IDirect3DDevice9** device) { return shared_->GetDevice(device); }

Program9* VertexShader9::PairProgram(PixelShader9* pixelShader)
{
    if (!pixelShader || !pixelShader->IsModel3()) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    auto found = pairs_.find(pixelShader);
    if (found == pairs_.end()) {
        Pair pair;
        // The pair holds a reference to the pixel shader, so the raw pointer used as the map key
        // stays valid while the pair lives.
        pair.pixelShader.Reset(pixelShader);
        pair.program = ComRef<Program9>(new Program9(shared_, vertexBody_, pixelShader->Text()), ComRef<Program9>::kAdopt);
        pair.program->UseRegisterFiles();
        const std::vector<ShaderConstantEntry>* tables[] = {&constants_, &pixelShader->Constants()};
        for (const std::vector<ShaderConstantEntry>* table : tables) {
            const bool vertexSide = table == &constants_;
            for (const ShaderConstantEntry& constant : *table) {
                if (constant.sampler) {
                    // Vertex-stage samplers are shifted by D3DVERTEXTEXTURESAMPLER0 so they stay
                    // apart from pixel-stage numbers; vertex sampler 1 becomes
                    // D3DVERTEXTEXTURESAMPLER0 + 1, while pixel sampler 1 stays 1.
                    const INT stage = static_cast<INT>(constant.first + (vertexSide ? D3DVERTEXTEXTURESAMPLER0 : 0));
                    const std::string uniform = SamplerUniformName(constant.name);
                    pair.program->SetInts(pair.program->GetUniformHandle(uniform.c_str()), &stage, 1);
                }
            }
        }
        found = pairs_.emplace(pixelShader, std::move(pair)).first;
    }
    return found->second.program.Get();
}

}  // namespace Host
