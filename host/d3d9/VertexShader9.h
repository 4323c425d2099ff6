#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/d3d9/IDirect3DShader9.h"
#include "host/d3d9/RefCounted.h"
#include "host/d3d9/ShaderCode.h"

namespace Host {

struct DeviceShared;
class PixelShader9;
class Program9;

// A 3.0 vertex shader: a GLSL vertex body with its constant table (ShaderCode.h). Drawn with a
// 3.0 pixel shader: the pair is linked into one program at its first draw and kept here. Vertex
// inputs bind by name at fixed locations, so one link serves every declaration.
// Threads: as the device; PairProgram is called under the device's lock.
class VertexShader9 final : public RefCounted<IDirect3DVertexShader9> {
public:
    // Null when code is not 3.0 vertex code of this layer.
    static VertexShader9* FromCode(std::shared_ptr<DeviceShared> shared, const DWORD* code);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    const std::vector<ShaderConstantEntry>& Constants() const { return constants_; }
    // The program of this shader with the pixel shader (kept alive with it); null when the
    // pixel shader is not a 3.0 one.
    Program9* PairProgram(PixelShader9* pixelShader);

private:
    VertexShader9(std::shared_ptr<DeviceShared> shared, std::string vertexBody);
    ~VertexShader9() override;

    struct Pair {
        ComRef<PixelShader9> pixelShader;
        ComRef<Program9> program;
    };

    std::shared_ptr<DeviceShared> shared_;
    std::string vertexBody_;
    std::vector<ShaderConstantEntry> constants_;
    std::mutex mutex_;
    std::map<PixelShader9*, Pair> pairs_;
};

}  // namespace Host
