#pragma once

#include "network/node/NetworkLimits.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Orrery {

// The inflated bytes of peers' script messages the game thread is handed in one tick, for the
// node as a whole, shared fairly among the peers with messages waiting. It counts what each
// waiting peer has been handed against the others: a peer begins to wait as their equal (one that
// took more than they did just before keeps that debt a while), and a message handed over puts
// its peer behind them by its cost. At a tick's start the budget is given out message by message,
// each time to the peer that would be least ahead once its next message is paid, skipping a
// message that no longer fits (what it cannot use goes to the others). So a small message passes
// in the tick it came beside peers whose messages inflate a thousandfold, those take their turns,
// and a large message whose peer has waited while others were handed theirs goes first in a whole
// tick (the largest table a peer may send fits one).
// Threads: game thread only.
class MessageBudget {
public:
    static constexpr std::uint64_t kBytesPerTick = 1024 * 1024;
    static_assert(kBytesPerTick >= NetworkLimits::kLargestPeerTable, "every message a peer may send must fit a tick");

    // The cost of the `index`th message waiting on `link` (0 the next), nothing past the last.
    using Costs = std::function<std::optional<std::uint64_t>(std::size_t link, std::size_t index)>;

    // One account for each of `links` links, all even.
    void Reset(std::size_t links);
    // A new tick: shares the budget among the links with messages waiting, as `costs` says.
    void BeginTick(const Costs& costs);
    // Whether a message costing `cost` may be handed over on `link` in this tick; spends it when
    // it may.
    bool Spend(std::size_t link, std::uint64_t cost);
    // True the first time in a tick a delivery on `link` is put off: only that one waits for the
    // next tick, so put-off deliveries never pile up while messages keep coming.
    bool FirstPutOff(std::size_t link);

private:
    struct Account {
        // Above 0 the link is owed, below it has taken more than the others.
        std::int64_t credit = 0;
        std::uint64_t granted = 0;  // what this tick gave the link and it has not spent
        bool putOff = false;        // a delivery on the link waits for the next tick
    };
    std::vector<Account> accounts_;
};

}  // namespace Orrery
