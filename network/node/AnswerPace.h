#pragma once

#include "network/transport/Pace.h"

#include <cstdint>
#include <mutex>

namespace Orrery {

// How often a node answers one peer's requests (the words a peer lacks after a match, a piece of
// a stream's header, a stream's words or its end): an answer can cost many times the request's
// bytes, so a peer that floods requests gets no more answers than an honest one asks for. Up to
// kSavedAnswers go at once, then one every kIntervalMs; a request met with no answer is asked
// again by the honest peer's next one. Threads: any (one lock).
class AnswerPace {
public:
    static constexpr std::uint32_t kIntervalMs = 16;
    static constexpr std::uint32_t kSavedAnswers = 4;

    // True when an answer may go at `nowMs` (a millisecond clock that may wrap), and counts it.
    bool Take(std::uint32_t nowMs);

private:
    std::mutex lock_;
    GX4::Pace pace_{kSavedAnswers, 1, kIntervalMs};
};

}  // namespace Orrery
