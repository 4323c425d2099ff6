#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/d3d9/IDirect3DProgram9.h"
#include "host/d3d9/RefCounted.h"

namespace Host {

struct DeviceShared;

class Program9 final : public RefCounted<IDirect3DProgram9> {
public:
    Program9(std::shared_ptr<DeviceShared> shared, std::string vertexBody, std::string fragmentBody);

    UINT GetUniformHandle(const char* name) override;
    HRESULT SetFloats(UINT handle, const float* values, UINT count) override;
    HRESULT SetInts(UINT handle, const INT* values, UINT count) override;
    bool GetFloats(UINT handle, float* values, UINT count) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;

    // Rendering thread: builds the program on first use and uploads the values changed since
    // the last draw. Returns the GL program, 0 when it does not build.
    unsigned PrepareGl();
    // After PrepareGl: the texture units (sampler slots) the program samples.
    const std::vector<int>& SamplerUnits() const { return samplerUnits_; }
    int HalfPixelLocation() const { return halfPixelLocation_; }
    int AlphaFuncLocation() const { return alphaFuncLocation_; }
    int AlphaRefLocation() const { return alphaRefLocation_; }
    const std::string& BuildLog() const { return log_; }

    // Rendering thread: the layer's own uniforms (half pixel, alpha test) as last given.
    struct LayerUniforms {
        bool known = false;
        float halfPixel[2] = {0.0f, 0.0f};
        int alphaFunc = 0;
        int alphaRef = 0;
    };
    LayerUniforms& LastLayerUniforms() { return layerUniforms_; }

private:
    ~Program9() override;

    struct Uniform {
        std::string name;
        std::vector<float> floats;
        std::vector<INT> ints;
        bool set = false;
        std::uint64_t version = 0;
        std::uint64_t uploadedVersion = 0;
        int location = -1;
        unsigned type = 0;
    };

    HRESULT Store(UINT handle, const float* floats, const INT* ints, UINT count);
    void Upload(Uniform& uniform);

    std::shared_ptr<DeviceShared> shared_;
    std::string vertexBody_;
    std::string fragmentBody_;
    std::mutex mutex_;
    std::vector<Uniform> uniforms_;
    bool built_ = false;
    bool failed_ = false;
    unsigned name_ = 0;
    std::string log_;
    std::vector<int> samplerUnits_;
    int halfPixelLocation_ = -1;
    int alphaFuncLocation_ = -1;
    int alphaRefLocation_ = -1;
    LayerUniforms layerUniforms_;
};

}  // namespace Host
