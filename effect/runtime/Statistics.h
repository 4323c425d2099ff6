#pragma once

#include <atomic>
#include <cstdint>

namespace pfx {

// The runtime's eleven counters: vertices drawn (0), primitives per emitter kind (1-6),
// textures bound (7), programs bound (8), draw calls (9) and allocated payload bytes (10).
// Atomic: instances are built and freed on the loader thread while the game thread draws.
enum StatisticsCounter : int {
    kDrawnVertices = 0,
    kTexturesBound = 7,
    kProgramsBound = 8,
    kDrawCalls = 9,
    kAllocatedBytes = 10,
    kStatisticsCounterCount = 11,
};

std::atomic<std::uint32_t>& Statistic(int counter);
void ResetDrawStatistics();

}  // namespace pfx
