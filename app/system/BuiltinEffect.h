#pragma once

#include <cstdint>

namespace Orrery {

// The system's built-in 2D effect (effect 0, which draws every sprite layer), as handed to the
// graphics object's CreateEffect: the name under which the graphics layer keeps that effect's
// programs, parameters, technique and the passes General, MaskGlobal and Monocro.
inline constexpr char kBuiltinEffectData[] = "vireo:effect/2d";
inline constexpr std::uint32_t kBuiltinEffectBytes = sizeof(kBuiltinEffectData) - 1;

}  // namespace Orrery
