#pragma once

#include <cstdint>

namespace pfx {

// The xorshift128 state every group and emitter owns; the step itself belongs to the
// simulation code.
struct Random {
    std::uint32_t x = 123456789u;
    std::uint32_t y = 362436069u;
    std::uint32_t z = 521288629u;
    std::uint32_t w = 88675123u;
    std::uint8_t enabled = 1;
};

}  // namespace pfx
