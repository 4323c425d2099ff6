#pragma once

#include "network/node/NetworkLimits.h"
#include "network/transport/Pace.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace Orrery {

// What reading peers' table updates (inflating and parsing them on the receive thread) may cost
// a node, counted in the bytes an update says it inflates to, and paid before it is inflated.
// The node reads at most kNodeBytesPerSecond, and every link has an equal share of that, so a
// peer that floods updates is read at its own share while the others are read at theirs. An
// update left unread is not acknowledged: its honest sender sends it again at its next tick.
// Threads: Take on the transport's receive thread; Reset on the game thread (Init); Read any.
class TableReadBudget {
public:
    static constexpr std::uint64_t kNodeBytesPerSecond = 4 * 1024 * 1024;
    // A peer may fill its whole copy of a table at once and change it all again; two peers
    // together.
    static constexpr std::uint64_t kPeerBytesSaved = 2 * NetworkLimits::kLargestPeerTable;
    static constexpr std::uint64_t kNodeBytesSaved = 2 * kPeerBytesSaved;

    // One share for each of `links` links (the parent's, then each child's).
    void Reset(std::size_t links);
    // Whether the update of `bytes` on `link` may be read at `nowMs`; counts it when it may.
    bool Take(std::size_t link, std::uint32_t nowMs, std::uint64_t bytes);
    // A link's share, in bytes a second, and what it may save up.
    std::uint64_t PeerShare() const;
    std::uint64_t PeerBytesSaved() const { return kPeerBytesSaved; }
    // Bytes read since the node was made (tests and benchmarks count the work).
    std::uint64_t Read() const { return read_; }

private:
    mutable std::mutex lock_;
    std::vector<GX4::Pace> links_;
    GX4::Pace node_{kNodeBytesSaved, kNodeBytesPerSecond, 1000};
    std::atomic<std::uint64_t> read_{0};
};

}  // namespace Orrery
