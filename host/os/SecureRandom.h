#pragma once

#include <cstdint>

// 64 bits from the operating system's random source (getrandom), for values nobody who did not
// receive them may guess. Any thread.
std::uint64_t SecureRandom64();
