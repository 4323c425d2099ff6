/*
 * Keeps the eleven counters in one static array; callers pass an index from 0 to 10.
 */
#include "effect/runtime/Statistics.h"

namespace pfx {
namespace {
std::atomic<std::uint32_t> counters[kStatisticsCounterCount];
}

std::atomic<std::uint32_t>& Statistic(int counter) { return counters[counter]; }

void ResetDrawStatistics()
{
    for (auto& counter : counters) {
        counter.store(0);
    }
}

}  // namespace pfx
