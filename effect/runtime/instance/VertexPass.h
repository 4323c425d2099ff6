#pragma once

// What every emitter's vertex pass looks up the same way: its draw record in the current
// vertex buffer's row, and the point that look-at orientation faces.

#include <cstdint>

#include "effect/runtime/math/Vector.h"

namespace pfx {
class DrawInfo;
struct NodeDrawRecord;
struct SpawnSlot;
}  // namespace pfx

namespace pfx::obj::emitter {

class Base;

// Null when the instance has no row for the current buffer or no record for the node.
NodeDrawRecord* CurrentDrawRecord(const Base& emitter);

// Mode 2 faces row 3 of the camera matrix (sub-mode 1) or the pass's point (sub-mode 2); every
// other case the translation of the instance's world matrix.
math::Vector EyePoint(std::int32_t orientationMode, std::int32_t subMode, const DrawInfo& pass,
                      const SpawnSlot& instance);

}  // namespace pfx::obj::emitter
