#pragma once

// Per-target records whose layouts belong to the emitter-simulation code; sized here so that
// instances can be built. The simulation issues replace these stand-ins with the real records.

#include <cstdint>

#include "effect/runtime/math/Matrix.h"

namespace pfx {
struct SpawnTransform;
}

namespace pfx::obj {

// The generator timing block of groups and emitters.
struct Generator {
    float accumulator = 0.0f;
    std::int32_t emitted = 0;
    std::int32_t total = 0;
    std::int32_t wait = 0;
    float burstRate = 0.0f;
    std::int32_t loopsLeft = 0;
    float curveOrigin = 0.0f;
    std::int32_t life = 0;
    std::int32_t age = 0;
    float remaining = 0.0f;
    float inverseLife = 0.0f;
    std::uint8_t noAgeing = 0;
    std::uint8_t newborn = 0;
};

struct EmitterGenerator {
    Generator timing;
    SpawnTransform* parentSlot = nullptr;
    std::int32_t rangeBegin = 0;
    std::int32_t rangeEnd = 0;
};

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
