#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace Orrery {

// Script messages of one peer waiting for the game thread. It holds a bounded number, and the
// game thread takes them as the node's budget of inflated bytes a tick allows (MessageBudget),
// each at the size its table states it inflates to, so a peer that floods (or sends tables that
// inflate a thousandfold) waits its turn.
// Threads: Add on the transport's receive thread; NextCost, CostAt, TakeNext, Clear on the game
// thread.
class MessageInbox {
public:
    static constexpr std::size_t kMostHeld = 128;

    enum class Put { Taken, TakenWhileIdle, Full };

    // Whether a message would be taken now (the receive thread decides on acknowledging).
    bool HasRoom() const;
    // TakenWhileIdle: nobody is taking messages; the caller schedules a Take on the game thread.
    Put Add(std::vector<std::uint8_t> blob);
    // What the next message costs to read: the size its table states it inflates to, or its own
    // size when that is larger or the statement is past what a peer may send (such a table is
    // refused unread). Nothing when nothing is held: the inbox becomes idle.
    std::optional<std::uint64_t> NextCost();
    // The same for the message `index` places behind the next, leaving the inbox as it is.
    std::optional<std::uint64_t> CostAt(std::size_t index) const;
    // The next message; nothing when nothing is held.
    std::optional<std::vector<std::uint8_t>> TakeNext();
    void Clear();

private:
    mutable std::mutex lock_;
    std::deque<std::vector<std::uint8_t>> held_;
    bool idle_ = true;
};

}  // namespace Orrery
