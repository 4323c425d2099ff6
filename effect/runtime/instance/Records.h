#pragma once

// Per-target records of the simulation and their sizes by node kind.

#include <cstdint>

#include "effect/runtime/instance/Generator.h"
#include "effect/runtime/math/Matrix.h"

namespace pfx {
struct SpawnTransform;
}

namespace pfx::obj {

// A parent transform kept per primitive.
struct MatrixEntry {
    math::Matrix matrix;
    math::Vector scale;
};

}  // namespace pfx::obj

namespace pfx::prim {

// Primitive record sizes by node kind (2-7) and a group's per-slot state (kind 0).
std::int64_t PrimitiveBytes(std::int32_t kind);
// Bytes of one target's state block for a modifier kind (9-15), 0 for others.
std::int64_t ModifierStateBytes(std::int32_t kind);

}  // namespace pfx::prim
