#pragma once

#include <cstdint>

// Milliseconds of the system's calendar clock since 1970, for values that must keep their order
// across runs of the program (a steady clock starts again with each run).
std::uint64_t WallClockMilliseconds();
