#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace Orrery {

// Script messages of one peer waiting for the game thread. It holds a bounded number, and the
// game thread takes them within a budget of inflated bytes per tick, so a peer that floods
// (or sends tables that inflate a thousandfold) delays only its own messages.
// Threads: Put on the transport's receive thread; Take, Clear on the game thread.
class MessageInbox {
public:
    static constexpr std::size_t kMostHeld = 128;
    static constexpr std::uint64_t kInflatedBytesPerTick = 2 * 1024 * 1024;

    enum class Put { Taken, TakenWhileIdle, Full };

    // Whether a message would be taken now (the receive thread decides on acknowledging).
    bool HasRoom() const;
    // TakenWhileIdle: nobody is taking messages; the caller schedules a Take on the game thread.
    Put Add(std::vector<std::uint8_t> blob);
    // The next message while `budget` lasts; each pays the size its table states it inflates to.
    // Nothing when the budget is spent or nothing is held; an empty inbox becomes idle.
    std::optional<std::vector<std::uint8_t>> Take(std::uint64_t& budget);
    // True while messages wait for a later Take.
    bool Waiting() const;
    void Clear();

private:
    mutable std::mutex lock_;
    std::deque<std::vector<std::uint8_t>> held_;
    bool idle_ = true;
};

}  // namespace Orrery
