#pragma once

// The draw of an instance: walks the node draw table of a vertex-buffer row and hands each node
// to its kind's draw (layered quads, particles and stripes, points, models through their
// handles, GPU particles), with the emitter's render states and the draw info's hooks around
// it. Drawing thread only, one effect draw at a time.

#include <cstdint>

#include "effect/runtime/fxsln/Image.h"

namespace pfx {

class DrawInfo;
class RenderContext;
struct Environment;
struct MergeList;
struct NodeDrawTable;
struct SpawnSlot;

// Both paths draw what the vertex pass wrote into the draw-buffer row, with the environment's
// hashes and vertex manager and the renderer context they are handed; drawing thread.
void DrawNodesInTreeOrder(std::int32_t row, const NodeDrawTable& table, const DrawInfo& info,
                          const fxsln::Image& image, const SpawnSlot& slot0, const Environment& environment,
                          RenderContext& context);
// The merged batches in list order (an entry's vertexPosition is a byte offset from its node's
// first vertex in the row), then every Stripe node in node order.
void DrawNodesSorted(const DrawInfo& info, const MergeList& batches, const NodeDrawTable& table, std::int32_t row,
                     const fxsln::Image& image, const SpawnSlot& slot0, const Environment& environment,
                     RenderContext& context);

}  // namespace pfx
