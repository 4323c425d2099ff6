#pragma once

// GPU particles (the MassParticle emitter's device side) in one include.
//
// How it works: a pool of N x N particles whose state lives in floating-point maps (position and
// age, velocity and life, colour and size); each pass draws the pool as a point list, one point on
// each texel. The initial pass writes every particle's start (emission programs), each step's
// update pass integrates pair [current] into pair [1 - current] through two render targets, and
// the draw pass reads the maps in the vertex stage and draws one point sprite per particle.
// GpuParticlePrograms (21 programs, the noise volume, the dot) belongs to the renderer context
// and lives in render/ with the texel contents (GpuParticleTextures); GpuParticleState is one
// MassParticle node's block, made and deleted here for the nodes of an instance's draw table.
// Threads: drawing thread for everything that touches the device; ResetMassParticleNodes (any
// thread) only marks the nodes. The pure helpers (sizing, texel contents, ramps) run on any
// thread. Limits: the pool is at most the budget the
// vertex manager grants (N x N x 72 + 1280 bytes); without the device features (four vertex
// texture units, two draw buffers, two float targets at once, 32^3 volumes) nothing is drawn.

#include "effect/runtime/gpu/GpuModelEmission.h"
#include "effect/runtime/gpu/GpuParticleSizing.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/runtime/render/GpuParticlePrograms.h"
#include "effect/runtime/render/GpuParticleTextures.h"
