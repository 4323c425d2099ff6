#pragma once

// The effect runtime (namespace pfx) in one include.
//
// How it works, for those who extend it:
// - The runtime owns no memory policy, vertex buffers, files or textures: it reaches them
//   through the interfaces here (MemoryAllocatorInterface, VertexManagerInterface,
//   HashInterface, the texture/model/binary handle bases), which the engine installs in the
//   process-wide Environment before the first effect exists.
// - UpdateInfo travels with a run of steps, DrawInfo with a draw. Matrices and vectors are
//   math/ (row vectors, translation in row 3); the folder builds with -ffp-contract=off and
//   takes sines, cosines and square roots in extended precision rounded once, so results are
//   the same whatever the compiler fuses.
// - fxsln/ reads effect binaries (validation and the relocation side table); instance/ builds,
//   resets, steps and tears down instances; render/ draws them: the renderer context (constant
//   values with dirty bits, a cache of the device states it sets, three texture slots), the 250
//   built-in programs (GLSL generated from one body per stage, a define per flag bit and group,
//   created up front and linked by the device at their first draw) and the draw paths over the
//   node draw table. render/ runs on the drawing thread only, one effect draw at a time.
// - instance/: Effect.cpp owns construction (layout, capacities from GeneratorRecord, buffers
//   through Allocation with a 64 MiB limit per instance, the node table, counters, draw lists,
//   NodeDrawTable), the step's entry points (Reset, Update, IsFinished, SetWorldMatrix,
//   WriteVertices) and tear-down. Random, Curve, Generator, PrimitiveInit and ParentTransforms
//   are the simulation's shared parts; EmitterStep.cpp is an emitter's step (generation, the
//   primitive pass with live list and counters A/B, parent transforms, finished test),
//   GroupStep.cpp a group's generator slots, Modifiers.cpp and ModifierChildren.cpp the
//   modifiers and the children they start. Quad, Particle, SimpleParticle, Stripe and Model
//   have their own records, manipulators (QuadManipulator, ...) and vertex passes; a MassParticle
//   record stands for a whole particle system simulated on the device (MassParticleManipulator
//   here, gpu/ there). An emitter keeps its primitives' life blocks (prim::Life) in an array of their own
//   beside the records, so the ageing pass of every step reads 20 bytes a primitive.
// - model/: effect models (.fxm): ModelImage validates a whole file before use, NodeTree holds
//   the node matrices beside it, M3dgModelHandle draws the command list (see model/Model.h).
// - Threads: the runtime takes no lock of its own except where it is shared between threads:
//   the name hashes are locked, the statistics counters are atomic; an instance is stepped and
//   drawn by one thread at a time (its owner serialises them).

#include "effect/runtime/DrawCall.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/HashInterface.h"
#include "effect/runtime/MemoryAllocatorInterface.h"
#include "effect/runtime/StandardHash.h"
#include "effect/runtime/Statistics.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/fxsln/HandleBase.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Inheritance.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/runtime/model/HandleBase.h"
#include "effect/runtime/model/Model.h"
#include "effect/runtime/render/RenderContext.h"
#include "effect/runtime/texture/HandleBase.h"
