#pragma once

#include <string>

#include "effect/runtime/render/ShaderSource.h"

namespace pfx {

enum class GpuProgramKind : int { Emission = 0, Update = 1, Draw = 2 };

inline constexpr int kGpuEmissionPrograms = 13;
inline constexpr int kGpuUpdatePrograms = 4;
inline constexpr int kGpuDrawPrograms = 4;

// The text of GPU-particle program index of a kind: emission and update programs share one
// vertex shader (texel (u, v) to clip (2u - 1, 1 - 2v), point size 1) and keep every uniform in
// the pixel shader; draw programs read the state maps in the vertex shader.
ShaderSource GpuParticleProgramSource(GpuProgramKind kind, int index);

}  // namespace pfx
