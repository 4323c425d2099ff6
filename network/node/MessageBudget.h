#pragma once

#include "network/node/NetworkLimits.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orrery {

// The inflated bytes of peers' script messages the game thread is handed in one tick, for the
// node as a whole, shared fairly: each peer with messages waiting earns an equal part of the
// tick's budget and saves it up while it waits (up to the whole budget, which holds the largest
// table a peer may send), and a message goes once its peer has saved what it costs and the tick
// has that much left. So peers whose messages inflate a thousandfold wait their turns, taking
// together no more than the budget a tick, while a small message of another peer passes at once.
// Threads: game thread only.
class MessageBudget {
public:
    static constexpr std::uint64_t kBytesPerTick = 1024 * 1024;
    static_assert(kBytesPerTick >= NetworkLimits::kLargestPeerTable, "every message a peer may send must fit a tick");

    // One account for each of `links` links; nothing saved.
    void Reset(std::size_t links);
    // A new tick: the budget is whole again and shared among the `waiting` peers.
    void BeginTick(std::size_t waiting);
    // Whether a message costing `cost` may be handed over on `link` now; spends it when it may.
    bool Spend(std::size_t link, std::uint64_t cost);
    // The link has nothing waiting, so it saves nothing.
    void Idle(std::size_t link);

private:
    struct Account {
        std::uint64_t saved = 0;
        std::uint64_t tick = 0;  // the last tick it earned its part in
    };
    std::vector<Account> accounts_;
    std::uint64_t tick_ = 0;
    std::uint64_t left_ = 0;
    std::uint64_t part_ = kBytesPerTick;
};

}  // namespace Orrery
