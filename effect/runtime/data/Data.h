#pragma once

// What the runtime's folders share (namespaces pfx, pfx::res, pfx::prim), in one include.
//
// How it works: the records (QuadRecord, ..., GeneratorRecord, ModifierRecords) are read from an
// image's record field by field, once where a pass needs them; the primitives (Primitive.h) are
// the per-target blocks an emitter steps, PrimitiveInit their birth and motion, Curve and Random
// what both draw from. An instance's tables live here too:
// the node draw table (which node draws what, where, with how many bytes), the draw lists
// sorting fills, and the spawn slots, slot 0 carrying the instance-wide data. Every block comes
// through Allocation, which counts the bytes against the instance's budget.
// Threads: none of it locks; an instance's data is used by the one thread stepping, writing or
// drawing the instance at the time. Limits: a Random is 128 bits of state; the draw table holds
// at most 64 rows.

#include "effect/runtime/data/Allocation.h"
#include "effect/runtime/data/CollisionRecord.h"
#include "effect/runtime/data/Curve.h"
#include "effect/runtime/data/DrawList.h"
#include "effect/runtime/data/EmitterAppearance.h"
#include "effect/runtime/data/GeneratorRecord.h"
#include "effect/runtime/data/MassParticleRecord.h"
#include "effect/runtime/data/MeshSurface.h"
#include "effect/runtime/data/ModelRecord.h"
#include "effect/runtime/data/ModifierRecords.h"
#include "effect/runtime/data/NodeDrawTable.h"
#include "effect/runtime/data/ParticleRecord.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/PrimitiveInit.h"
#include "effect/runtime/data/QuadRecord.h"
#include "effect/runtime/data/Random.h"
#include "effect/runtime/data/RecordFields.h"
#include "effect/runtime/data/SimpleParticleRecord.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/data/StripeRecord.h"
