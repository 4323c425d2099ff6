#pragma once

#include <cstdint>
#include <memory>

#include "effect/runtime/math/Matrix.h"
#include "effect/runtime/render/RenderStateCache.h"
#include "effect/runtime/render/SavedBindings.h"
#include "effect/runtime/render/ShaderProgramTable.h"

class IDirect3DBaseTexture9;
class IDirect3DDevice9;

namespace pfx {

class DrawInfo;
class GpuParticlePrograms;
enum class GpuProgramKind : int;

enum class ProgramMode : std::int32_t {
    None = 0,
    Table = 1,
    PointSprite = 3,
    GpuParticle = 4,
    SkinnedModel = 5,
};

// Dirty bits of the constant values; bit 0 stands for every matrix.
namespace dirty {
inline constexpr std::uint32_t kMatrices = 1u << 0;
inline constexpr std::uint32_t kDiffuseColor = 1u << 1;
inline constexpr std::uint32_t kEmissionColor = 1u << 2;
inline constexpr std::uint32_t kSpecularColorAndPow = 1u << 3;
inline constexpr std::uint32_t kColorScale = 1u << 4;
inline constexpr std::uint32_t kOffsetPosition = 1u << 5;
inline constexpr std::uint32_t kAmbientLightColor = 1u << 6;
inline constexpr std::uint32_t kLightColor = 1u << 7;
inline constexpr std::uint32_t kLightDir = 1u << 8;
inline constexpr std::uint32_t kTexture0Scroll = 1u << 9;
inline constexpr std::uint32_t kTexture1Scroll = 1u << 10;
inline constexpr std::uint32_t kCameraDir = 1u << 11;
inline constexpr std::uint32_t kSoftThreshold = 1u << 12;
inline constexpr std::uint32_t kPointSpriteScale = 1u << 13;
inline constexpr std::uint32_t kFogColor = 1u << 14;
inline constexpr std::uint32_t kFogRange = 1u << 15;
inline constexpr std::uint32_t kFogFactor = 1u << 16;
inline constexpr std::uint32_t kAll = 0xFFFFFFFFu;
}  // namespace dirty

// The one renderer context of the process. Drawing thread only: nothing in it is locked, one
// effect draw at a time. It remembers the device states it found, keeps the constant values the
// built-in programs read with a dirty bit each, selects and binds programs, caches the device
// states it sets, and holds the three texture slots that texture handles fill before a draw.
class RenderContext {
public:
    static constexpr int kTextureSlotCount = 3;
    static constexpr int kSavedStates = 10;
    static constexpr int kJoints = 32;

    RenderContext();
    ~RenderContext();
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    // Built on first use, lives until the process ends.
    static RenderContext& Get();
    // Back to the construction values (the manager does this when it initialises); programs
    // that exist are released first.
    void Reset();

    // Readies the built-in programs for the device (null: nothing): GPU-particle programs are
    // created at once, each table program at its first bind.
    bool CreateShaderPrograms(IDirect3DDevice9* device);
    void ReleaseShaderPrograms();

    void BeginDraw(const DrawInfo& info);
    // The ten render states, and the bindings a draw changes (shaders, declaration, the three
    // texture slots' stages and their sampler states): other renderers share the device.
    void SaveRenderStates(const DrawInfo& info);
    void RestoreRenderStates(const DrawInfo& info);
    void ApplyDefaultStates(const DrawInfo& info);
    void ApplyProgram(const ShaderProgram* program, ProgramMode mode);
    void ApplyTableProgram();
    void ApplySkinnedModelProgram();
    // Makes GPU-particle program index of a kind current (declaration, shaders, uniform table);
    // the bound mode becomes 4.
    void BindGpuParticleProgram(int index, GpuProgramKind kind);
    // Texture slot 0 to the current draw program's particle-texture sampler.
    void BindGpuParticleTexture();
    void ResetMaterialColors();
    void SetFogColor(const math::Vector& color);
    void SetFogRange(const float range[4]);

    // Cached device states (force: set even when the cache holds the value).
    void SetBlendMode(std::int32_t mode, const DrawInfo& info);
    void SetBlendOpaque(const DrawInfo& info, bool force);
    void SetZFunc(std::int32_t mode, const DrawInfo& info);
    void SetZFuncLessEqual(const DrawInfo& info, bool force);
    void SetAlphaTest(std::int32_t mode, const DrawInfo& info, float reference);
    void SetAlphaTestLessEqual(const DrawInfo& info, float reference, bool force);
    void SetSamplerLinear(std::int32_t stage, const DrawInfo& info, bool force);
    void SetSamplerFilter(bool linear, std::int32_t stage);
    void SetSamplerAddress(std::int32_t stage, std::int32_t mode, bool force = false);
    // The toggles: set the device state when the cached bit differs.
    void SetToggle(std::uint32_t bit, bool on);

    // Field order as the context has it.
    std::uint32_t savedStates[kSavedStates] = {};
    std::uint32_t programFlags = 0;
    std::uint32_t boundFlags = 128;
    std::uint32_t flagMask = 0xFFFFFFFFu;
    math::Matrix projection;
    math::Matrix view;
    math::Matrix world;
    math::Matrix jointPalette[kJoints];
    const math::Matrix* bindShapeMatrix = nullptr;
    const math::Matrix* jointPaletteSource = nullptr;
    const math::Matrix* modelMatrix = nullptr;
    // Joints the skinned draw uploads (4 registers each); the model draw sets it.
    std::int32_t jointCount = kJoints;
    math::Vector diffuseColor{1, 1, 1, 1};
    math::Vector emissionColor{0, 0, 0, 0};
    math::Vector specularColorAndPow{1, 1, 1, 1};
    math::Vector colorScale{1, 1, 1, 1};
    math::Vector offsetPosition{0, 0, 0, 0};
    math::Vector lightDirection{0, -1, 0, 0};
    math::Vector lightColor{0.7f, 0.7f, 0.7f, 0};
    math::Vector ambientLightColor{0, 0, 0, 0};
    std::int32_t programGroup = 0;
    std::int32_t boundGroup = 6;
    math::Vector texture0Scroll{0, 0, 0, 1};
    math::Vector texture1Scroll{0, 0, 0, 1};
    math::Vector cameraDir{0.57f, 0.57f, 0.57f, 0};
    float softThreshold = 1.0f;
    float modelVertexCount = 0.0f;
    float pointSpriteScale = 0.0f;
    math::Vector fogColor{0, 0, 0, 0};
    float fogRange[4] = {0, 0, 0, 1};
    float emitterFogFactor = 0.0f;
    std::uint32_t dirtyBits = dirty::kAll;
    IDirect3DDevice9* device = nullptr;
    IDirect3DBaseTexture9* textureSlots[kTextureSlotCount] = {};
    std::uint8_t rebind = 1;
    ProgramMode boundMode = ProgramMode::None;
    std::unique_ptr<ShaderProgramTable> programs;
    std::unique_ptr<GpuParticlePrograms> gpuPrograms;
    const std::int32_t* gpuUniforms = nullptr;
    bool deviceObjects = false;
    RenderStateCache cache;
    // What SaveRenderStates finds bound besides the ten states; RestoreRenderStates binds it again.
    SavedBindings savedBindings;

private:
    void ResetValues();
    void UploadMatrices(const ShaderProgram& program, ProgramMode mode);
    // Uploads one vector to the side the code names; false when the program lacks the name.
    bool Upload(const ShaderProgram& program, ShaderConstant constant, const float* values, unsigned registers = 1);
    void SetState(std::uint32_t state, std::uint32_t value);
    void SetSampler(std::int32_t stage, std::uint32_t type, std::uint32_t value);
};


}  // namespace pfx
