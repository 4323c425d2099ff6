#pragma once

// Effect models (.fxm) in one include.
//
// How it works:
// - ModelImage::Create takes the whole file and validates it before anything reads it (offsets,
//   the command list's end, mesh data inside the data area with indices below the count, the
//   node tree, names, curve chain, animation words, the palette); an invalid file gives null,
//   which the engine's CreateModel returns as "no model".
// - The file's pointer slots (curve key pointers, animation curve words, tag-7 buffer slots)
//   cannot hold 64-bit addresses: curves and animations are side records of the image holding
//   offsets and indices, the tag-7 buffers live in the image's mesh records, and the node
//   matrices live in NodeTree beside the image.
// - M3dgModelHandle::Draw animates (frame / 60 s), updates the world matrices, and walks the
//   command list (CommandList.cpp): materials, per mesh the program flags, constants and the
//   table or skinned program of the renderer, then the draw from memory (tag 6) or from the
//   device buffers (tag 7). Statistics count drawn indices and draw calls.
// - Threads: a handle's draws rewrite its matrices, so they run on the drawing thread one at a
//   time; device buffers are made and released where the engine creates handles and handles
//   device loss, never while the model draws. GetMeshData only reads the image.

#include "effect/runtime/HandleBase.h"
#include "effect/runtime/data/MeshSurface.h"
#include "effect/runtime/model/CommandList.h"
#include "effect/runtime/model/DrawState.h"
#include "effect/runtime/model/M3dgModelHandle.h"
#include "effect/runtime/model/ModelCurve.h"
#include "effect/runtime/model/ModelImage.h"
#include "effect/runtime/model/NodeTree.h"
