#pragma once

// The effect runtime (namespace pfx): the interfaces it reaches the engine through, and its
// floor plan.
//
// How it works, for those who extend it:
// - The runtime owns no memory policy, vertex buffers, files or textures: it reaches them
//   through the interfaces here (MemoryAllocatorInterface, VertexManagerInterface,
//   HashInterface, the texture/model/binary handle bases of HandleBase.h), which the engine
//   installs in the process-wide Environment before the first effect exists.
// - UpdateInfo travels with a run of steps, DrawInfo with a draw. Matrices and vectors are
//   math/ (row vectors, translation in row 3); the folder builds with -ffp-contract=off and
//   takes sines, cosines and square roots in extended precision rounded once, so results are
//   the same whatever the compiler fuses.
// - The sub-folders depend one way, each only on those before it: math/ and fxsln/ (effect
//   binaries: validation and the relocation side table), this folder, data/, render/, model/,
//   writers/, gpu/, draw/, instance/. Include a sub-folder's headers directly; this header
//   holds only this folder's.
// - data/ is what the others share: the records read from an image (QuadRecord, ...,
//   GeneratorRecord, ModifierRecords), the primitives (Primitive.h, PrimitiveInit), curves,
//   the random generator, the node draw table, draw lists, spawn slots and the allocation of
//   an instance's blocks. An emitter keeps its primitives' life blocks (prim::Life) in an array
//   of their own beside the records, so the ageing pass of every step reads 20 bytes a
//   primitive.
// - render/ is the renderer context (constant values with dirty bits, a cache of the device
//   states it sets, three texture slots), the 250 built-in programs (GLSL generated from one
//   body per stage, a define per flag bit and group, created up front and linked by the device
//   at their first draw) and the GPU particles' programs and textures, which the context owns.
//   It runs on the drawing thread only, one effect draw at a time.
// - model/: effect models (.fxm): ModelImage validates a whole file before use, NodeTree holds
//   the node matrices beside it, M3dgModelHandle draws the command list (see model/Model.h).
// - writers/ turn primitives into vertices, one writer per kind; gpu/ is the MassParticle
//   emitter's device side (see gpu/Gpu.h); draw/ walks the node draw table and hands each node
//   to its kind's draw.
// - instance/: Effect.cpp owns construction (layout, capacities from GeneratorRecord, buffers
//   through Allocation with a 64 MiB limit per instance, the node table, counters, draw lists,
//   NodeDrawTable), the step's entry points (Reset, Update, IsFinished, SetWorldMatrix,
//   WriteVertices) and tear-down. Generator and ParentTransforms are the simulation's shared
//   parts; EmitterStep.cpp is an emitter's step (generation, the primitive pass with live list
//   and counters A/B, parent transforms, finished test), GroupStep.cpp a group's generator
//   slots, Modifiers.cpp and ModifierChildren.cpp the modifiers and the children they start.
//   Quad, Particle, SimpleParticle, Stripe and Model have their manipulators (QuadManipulator,
//   ...) and vertex passes; a MassParticle record stands for a whole particle system simulated
//   on the device (MassParticleManipulator here, gpu/ there).
// - Threads: the runtime takes no lock of its own except where it is shared between threads:
//   the name hashes are locked, the statistics counters are atomic; an instance is stepped and
//   drawn by one thread at a time (its owner serialises them).

#include "effect/runtime/DrawCall.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/HashInterface.h"
#include "effect/runtime/MemoryAllocatorInterface.h"
#include "effect/runtime/StandardHash.h"
#include "effect/runtime/Statistics.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/VertexManagerInterface.h"
