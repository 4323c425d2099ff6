#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/d3d9/IDirect3DProgram9.h"
#include "host/d3d9/RefCounted.h"

namespace Host {

struct DeviceShared;

// The device's shader constant registers (SetVertexShaderConstantF, SetPixelShaderConstantF)
// with the serial of each register's last change.
struct ShaderRegisterFiles {
    static constexpr unsigned kVertex = 256;
    static constexpr unsigned kPixel = 224;
    float vertex[kVertex][4] = {};
    float pixel[kPixel][4] = {};
    std::uint64_t vertexSerial[kVertex] = {};
    std::uint64_t pixelSerial[kPixel] = {};
    std::uint64_t serial = 0;
};

// Values of the layer itself that every program gets at a draw.
struct LayerUniforms {
    float halfPixel[2] = {0.0f, 0.0f};
    float flipY = 1.0f;
    int alphaRef = 0;
    float pointSizeRange[2] = {1.0f, 64.0f};  // POINTSIZE_MIN, POINTSIZE_MAX
    float pointSprite = 0.0f;                 // 1 while POINTSPRITEENABLE is set
    float targetHeight = 0.0f;                // rows of the colour target
    bool operator==(const LayerUniforms&) const = default;
};

// The values live here (any thread sets them); the GL programs, one per alpha-test function in
// use, are built and fed on the rendering thread.
class Program9 final : public RefCounted<IDirect3DProgram9> {
public:
    Program9(std::shared_ptr<DeviceShared> shared, std::string vertexBody, std::string fragmentBody);

    UINT GetUniformHandle(const char* name) override;
    HRESULT SetFloats(UINT handle, const float* values, UINT count) override;
    HRESULT SetInts(UINT handle, const INT* values, UINT count) override;
    bool GetFloats(UINT handle, float* values, UINT count) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;

    // Rendering thread: makes the GL program for the alpha-test function current (building it
    // on first use) and uploads the values changed since it last drew. 0 when it does not build.
    unsigned PrepareGl(unsigned alphaFunc);
    // After PrepareGl: the layer's own values for the current GL program, uploaded when changed.
    void SetLayerUniforms(const LayerUniforms& values);
    // A shader pair's program: its constants are the register files vsC and psC.
    void UseRegisterFiles() { registerFiles_ = true; }
    bool UsesRegisterFiles() const { return registerFiles_; }
    // After PrepareGl: uploads the registers changed since the current GL program last drew,
    // one range per file.
    void UploadRegisters(const ShaderRegisterFiles& files);
    // After PrepareGl: the texture units (sampler slots) the program samples.
    const std::vector<int>& SamplerUnits() const { return samplerUnits_; }
    const std::string& BuildLog() const { return log_; }

private:
    ~Program9() override;

    struct Uniform {
        std::string name;
        std::vector<float> floats;
        std::vector<INT> ints;
        bool set = false;
        std::uint64_t version = 1;
    };

    struct Variant {
        bool built = false;
        unsigned name = 0;
        int halfPixelLocation = -1;
        int flipYLocation = -1;
        int alphaRefLocation = -1;
        std::vector<int> locations;
        std::vector<unsigned> types;
        std::vector<std::uint64_t> uploaded;
        int pointSizeRangeLocation = -1;
        int pointSpriteLocation = -1;
        int targetHeightLocation = -1;
        bool layerKnown = false;
        LayerUniforms layer;
        int registerLocations[2] = {-1, -1};
        unsigned registerSizes[2] = {0, 0};
        std::uint64_t registersSeen = 0;
    };

    HRESULT Store(UINT handle, const float* floats, const INT* ints, UINT count);
    void Build(Variant& variant, unsigned alphaFunc);
    // Locations and types of the handles the variant has not seen yet.
    void Resolve(Variant& variant);
    static void Upload(const Uniform& uniform, int location, unsigned type);

    std::shared_ptr<DeviceShared> shared_;
    std::string vertexBody_;
    std::string fragmentBody_;
    std::mutex mutex_;
    std::vector<Uniform> uniforms_;
    bool failed_ = false;
    std::string log_;
    std::array<Variant, 9> variants_;  // by D3DCMP value; 0 stands for "no test"
    Variant* current_ = nullptr;
    std::vector<int> samplerUnits_;
    bool registerFiles_ = false;
};

}  // namespace Host
