#pragma once

// The engine's side of effects in one include.
//
// How it works, for those who extend it:
// - FX is the one manager (made at start-up, kept by the System). It installs the engine's
//   services into the runtime's Environment (allocator, vertex manager, the three name hashes)
//   on Initialize and removes them on Finalize; the runtime must not be used outside that span.
//   The allocator alone stays: it is one for the process, so an instance ended after its
//   manager's Finalize (its effect or binary let go later) still gives its memory back.
// - Threads: the game thread initialises, loads, makes effects, sets the camera and draws.
//   LoadBinary may also run on the System's worker. In asynchronous mode the loader thread
//   wakes every 16 ms, gives requested effects their instances and updates every live effect;
//   effects write into pooled vertex buffers (64 x 65,536 bytes, handed out by index from a
//   lock-free queue) that are the device layer's CPU copies, uploaded when the game thread draws.
// - Caches of textures, models and referenced binaries by name (FXNameTable) and of binaries by
//   path are locked; each keeps resources weakly, so a resource loads again once released.
// - FXBinary holds a loaded file and a pool of instances; FXEffect (pooled) plays one instance:
//   the game thread sets the wanted frame, colour and matrix under a short lock, the loader
//   steps and writes under the effect's lock into a freshly taken FXVertexBuffer (one of the
//   64), the game thread draws under the same lock.
// - Device loss: the manager's hooks stop the loader, release and rebuild the vertex buffers,
//   tell live effects, and restart the loader; pending requests stay queued meanwhile.
// - Limits: paths of names from effect files are at most 259 bytes of code page 932; a longer
//   or unconvertible name is a missing file.

#include "effect/manager/FX.h"
#include "effect/manager/FXAllocator.h"
#include "effect/manager/FXBinary.h"
#include "effect/manager/FXEffect.h"
#include "effect/manager/FXNameTable.h"
#include "effect/manager/FXVertex.h"
#include "effect/manager/FXVertexBuffer.h"
#include "effect/manager/IFX.h"
#include "effect/manager/IFXBinary.h"
#include "effect/manager/IFXEffect.h"
#include "effect/manager/Texture.h"
