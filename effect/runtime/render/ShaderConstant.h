#pragma once

#include <cstdint>

namespace pfx {

// The named constants of the built-in programs, in lookup order.
enum class ShaderConstant : std::int32_t {
    WorldViewProjMatrix,
    WorldViewMatrix,
    WorldViewProjTexMatrix,
    InverseProjMatrix,
    BindShapeMatrix,
    JointMatrices,
    ModelMatrix,
    WorldMatrix,
    ProjMatrix,
    ViewMatrix,
    DiffuseColor,
    SpecularColorAndPow,
    ColorScale,
    OffsetPosition,
    AmbientLightColor,
    LightColor,
    LightDir,
    EmissionColor,
    Texture0Scroll,
    Texture1Scroll,
    CameraDir,
    SoftThreshold,
    ModelVertexCount,
    PointSpriteScale,
    FogColor,
    FogArea,
};

inline constexpr int kShaderConstantCount = 26;

// Encoded registers: bit 31 the pixel shader declares the name, bit 30 the vertex shader, bits
// 0-29 the first register; this value when neither declares it.
inline constexpr std::uint32_t kConstantAbsent = 0x3FFFFFFFu;
inline constexpr std::uint32_t kConstantPixelSide = 0x80000000u;
inline constexpr std::uint32_t kConstantVertexSide = 0x40000000u;
inline constexpr std::uint32_t kConstantRegisterMask = 0x3FFFFFFFu;

const char* ShaderConstantName(ShaderConstant constant);

}  // namespace pfx
