#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/d3d9/DeviceState.h"
#include "host/d3d9/IDirect3DShader9.h"
#include "host/d3d9/RefCounted.h"
#include "host/d3d9/ShaderCode.h"

namespace Host {

struct DeviceShared;
class Program9;

// A pixel shader. Assembled (ps_1_1 to ps_3_0): its GLSL fragment body, drawn with the fixed
// vertex stage through one program for pre-transformed vertices and one for transformed ones,
// made at first use. The device's own 3.0 programs: a GLSL body with its constant table, drawn
// only with a vertex shader (VertexShader9 links the pair).
// Threads: as the device; Program is called under the device's lock.
class PixelShader9 final : public RefCounted<IDirect3DPixelShader9> {
public:
    // Null when code is not code that D3DXAssembleShader made.
    static PixelShader9* FromCode(std::shared_ptr<DeviceShared> shared, const DWORD* code);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    // The program that draws with this shader; the fixed uniforms have the fixed programs'
    // handles (FixedProgram.h).
    Program9& Program(bool pretransformed);
    // Feeds a program of this shader each stage's bump-env matrix and luminance values.
    void SetBumpUniforms(Program9& program, const DWORD (*stageStates)[kD3DTextureStageStateCount]) const;
    bool IsModel3() const { return model3_; }
    const std::string& Text() const { return fragmentBody_; }
    const std::vector<ShaderConstantEntry>& Constants() const { return constants_; }

private:
    PixelShader9(std::shared_ptr<DeviceShared> shared, std::string fragmentBody);
    ~PixelShader9() override;

    std::shared_ptr<DeviceShared> shared_;
    std::string fragmentBody_;
    Program9* programs_[2] = {};  // one reference each owned
    bool model3_ = false;
    UINT bumpEnvHandle_ = 0;  // the same in both programs
    UINT bumpLumHandle_ = 0;
    std::vector<ShaderConstantEntry> constants_;
};

}  // namespace Host
