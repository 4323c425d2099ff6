#pragma once

#include <cstdint>

namespace GX4 {

// A budget of events that refills with time: up to `saved` at once, then one every `intervalMs`.
// It bounds what a datagram may make the receiving node do (answers, requests handed over) per
// sender and per node, without the receive thread ever waiting. Not locked: each owner keeps it
// on one thread (the transport's receive thread) or under its own lock.
class Allowance {
public:
    Allowance(std::uint32_t saved, std::uint32_t intervalMs) : saved_(saved), intervalMs_(intervalMs) {}

    // True when an event may happen at `nowMs` (a millisecond clock that may wrap), and counts it.
    bool Take(std::uint32_t nowMs);

private:
    std::uint32_t saved_;
    std::uint32_t intervalMs_;
    bool started_ = false;
    std::uint32_t lastMs_ = 0;
    // Events saved up, in milliseconds of intervalMs_ each.
    std::uint64_t savedMs_ = 0;
};

}  // namespace GX4
