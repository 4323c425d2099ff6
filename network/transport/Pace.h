#pragma once

#include <cstdint>

namespace GX4 {

// How much of some work (answers, bytes read) may be done, earned with time: up to `saved`
// units are kept, and `earned` more come every `everyMs` milliseconds. It starts full, so the
// first demands of an honest peer never wait. Threads: one at a time (the owner locks).
class Pace {
public:
    Pace(std::uint64_t saved, std::uint64_t earned, std::uint32_t everyMs);

    // True when `units` may be spent at `nowMs` (a millisecond clock that may wrap), and spends
    // them; false spends nothing. A clock that stepped back earns nothing.
    bool Take(std::uint32_t nowMs, std::uint64_t units);
    // Whether `units` could be spent at `nowMs`, spending nothing.
    bool Has(std::uint32_t nowMs, std::uint64_t units);

private:
    void Earn(std::uint32_t nowMs);

    // Kept in units times everyMs, so that rates of less than a unit a millisecond stay exact.
    std::uint64_t most_;
    std::uint64_t earnedPerMs_;
    std::uint32_t everyMs_;
    std::uint64_t saved_;
    bool started_ = false;
    std::uint32_t lastMs_ = 0;
};

}  // namespace GX4
