#pragma once

// GPU particles (the MassParticle emitter's device side) in one include.
//
// How it works: a pool of N x N particles whose state lives in floating-point maps; each pass
// draws the pool as a point list, one point on each texel. This folder so far holds the parts
// that need no device: the pool's sizing and vertex-budget reservation, the live count of a
// step, the index vertices (texel centres), the contents of the noise volume and of the default
// particle dot, and the alpha and pattern ramps. Pure functions: any thread.

#include "effect/runtime/gpu/GpuParticleSizing.h"
#include "effect/runtime/gpu/GpuParticleTextures.h"
