#pragma once

#include "network/transport/UDP.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace Orrery {

// What became of each join request the transport asked the node about. The script may take
// longer to decide than the transport keeps the request: the transport then closes the slot and
// reports it gone, and the script's answer must start no child, nor answer a newer request that
// took the slot meanwhile. Each request of a slot gets its own number; whichever comes second,
// the report or the answer, knows what became of it, and the answer's side tells the script.
// Threads: Asked and EndedUnanswered on the transport's threads, the rest on the game thread.
class ChildRequests {
public:
    // A request of the slot is handed to the game thread; the number it is known by.
    std::uint32_t Asked(std::uint32_t childIndex);
    // The slot's peer is gone. True when that was a request the node had not answered: its
    // answer then deals with it, and no disconnect of a child is to be reported.
    bool EndedUnanswered(std::uint32_t childIndex);
    // Whether request `number` of the slot has ended (or was replaced) before its answer.
    bool Ended(std::uint32_t childIndex, std::uint32_t number) const;
    // The answer to request `number` has gone to the transport. False when the request ended
    // before or while it went (the transport may have taken it and lost the child at once).
    bool Answered(std::uint32_t childIndex, std::uint32_t number);
    // A new transport: nothing is asked.
    void Clear();

private:
    // A slot's word: the number of its last request, shifted up, and whether it awaits its answer.
    static constexpr std::uint32_t kWaiting = 1;
    std::array<std::atomic<std::uint32_t>, GX4::UDP::kMostChildren> words_{};
};

}  // namespace Orrery
