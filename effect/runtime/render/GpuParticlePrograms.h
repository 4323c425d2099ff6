#pragma once

#include <array>
#include <cstdint>

#include "effect/runtime/render/GpuParticleSource.h"
#include "host/d3d9/D3D9Types.h"

class IDirect3DDevice9;
class IDirect3DPixelShader9;
class IDirect3DTexture9;
class IDirect3DVertexDeclaration9;
class IDirect3DVertexShader9;
class IDirect3DVolumeTexture9;

namespace pfx {

// Uniform codes: bit 31 pixel side, else bit 30 vertex side; the low 30 bits are the register
// (constants), the pixel sampler stage, or the vertex sampler number (257 + index).
inline constexpr std::uint32_t kGpuPixelSide = 0x80000000u;
inline constexpr std::uint32_t kGpuVertexSide = 0x40000000u;
inline constexpr std::uint32_t kGpuUniformMask = 0x3FFFFFFFu;
inline constexpr std::int32_t kGpuSamplerAbsent = -1;

inline constexpr int kGpuEmissionUniforms = 19;
inline constexpr int kGpuUpdateUniforms = 11;
inline constexpr int kGpuDrawUniforms = 15;

namespace gpu_uniform {
// Emission programs.
enum Emission : int {
    kTime, kNoiseUVOffset, kWParam, kInitialValue, kVarianceScalar, kNoiseScalar, kNoiseOffset, kNoiseTexture,
    kShapeTexture, kTimeAgain, kNoiseUVOffsetAgain, kNoiseTextureAgain, kRadius, kAngle, kModelParam, kIndexTexture,
    kMeasureTexture, kPositionTexture, kNormalTexture,
};
// Update programs.
enum Update : int {
    kElapsedTime, kUpdateTexCenterOffset, kDeceleration, kNoiseParam, kUpdatePositionMap, kUpdateVelocityMap,
    kUpdateNoiseTexture, kGravity, kWMatrix, kOrigPositionMap, kOrigVelocityMap,
};
// Draw programs.
enum Draw : int {
    kWVPMatrix, kDrawTexCenterOffset, kPositionMap, kVelocityMap, kColorSizeMap, kAlphaMap, kPixelAlphaMap,
    kSizeParam, kColorScale, kOffsetPosition, kParticleTexture, kPatternTexture, kGoalMap, kGoalParam, kGoalPosition,
};
}  // namespace gpu_uniform

// A program of the set makes its device objects at its first bind (Realize).
struct GpuParticleProgram {
    mutable IDirect3DVertexDeclaration9* declaration = nullptr;
    mutable IDirect3DVertexShader9* vertexShader = nullptr;
    mutable IDirect3DPixelShader9* pixelShader = nullptr;
    // The creation still owed (null device: none).
    mutable IDirect3DDevice9* pendingDevice = nullptr;
    const DWORD* pendingVertex = nullptr;
    const DWORD* pendingPixel = nullptr;

    void Realize() const;
};

// The GPU-particle program set of the renderer context: 13 emission, 4 update and 4 draw
// programs with one uniform table each, the noise volume and the default particle texture.
// Drawing thread only.
class GpuParticlePrograms {
public:
    GpuParticlePrograms() = default;
    ~GpuParticlePrograms();
    GpuParticlePrograms(const GpuParticlePrograms&) = delete;
    GpuParticlePrograms& operator=(const GpuParticlePrograms&) = delete;

    // The 21 programs with their uniform tables. Device objects wait for their first use: each
    // program's for its first bind, the noise volume (seeded from its own identity, or from
    // seedOverride) and the default texture for their first request.
    void Create(IDirect3DDevice9* device);
    // Creates one program of a kind from its code; results are not examined.
    void CreateProgram(IDirect3DDevice9* device, const DWORD* vertexCode, const DWORD* pixelCode, GpuProgramKind kind,
                       int index);
    void Release();
    // The process-wide set's release (the manager's Finalize calls it).
    static void ReleaseShared();

    const GpuParticleProgram& Program(GpuProgramKind kind, int index) const;
    const std::int32_t* Uniforms(GpuProgramKind kind, int index) const;
    static int UniformCount(GpuProgramKind kind);

    IDirect3DVolumeTexture9* NoiseVolume();
    IDirect3DTexture9* DefaultTexture();
    // Tests inject the noise seed; otherwise the volume's identity (low 32 bits) seeds it.
    static bool useSeedOverride;
    static std::uint32_t seedOverride;

private:
    IDirect3DDevice9* textureDevice_ = nullptr;
    bool noiseOwed_ = false;  // made at the first request after Create
    bool dotOwed_ = false;
    IDirect3DVolumeTexture9* noiseVolume_ = nullptr;
    IDirect3DTexture9* defaultTexture_ = nullptr;
    std::array<GpuParticleProgram, kGpuEmissionPrograms> emission_{};
    std::array<GpuParticleProgram, kGpuUpdatePrograms> update_{};
    std::array<GpuParticleProgram, kGpuDrawPrograms> draw_{};
    std::array<std::array<std::int32_t, kGpuEmissionUniforms>, kGpuEmissionPrograms> emissionUniforms_{};
    std::array<std::array<std::int32_t, kGpuUpdateUniforms>, kGpuUpdatePrograms> updateUniforms_{};
    std::array<std::array<std::int32_t, kGpuDrawUniforms>, kGpuDrawPrograms> drawUniforms_{};
};

// Sets a constant (four floats a register) on the side its code names; absent registers are
// skipped.
void SetGpuConstant(IDirect3DDevice9* device, std::int32_t code, const float* values, unsigned registers = 1);
// The device sampler number a sampler code names, or -1 when the program lacks the sampler.
std::int32_t GpuSamplerNumber(std::int32_t code);

}  // namespace pfx
