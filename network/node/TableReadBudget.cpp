#include "network/node/TableReadBudget.h"

#include <algorithm>

namespace Orrery {

void TableReadBudget::Reset(std::size_t links)
{
    std::lock_guard guard(lock_);
    const std::uint64_t share = kNodeBytesPerSecond / std::max<std::size_t>(links, 1);
    links_.assign(links, GX4::Pace(kPeerBytesSaved, share, 1000));
}

std::uint64_t TableReadBudget::PeerShare() const
{
    std::lock_guard guard(lock_);
    return kNodeBytesPerSecond / std::max<std::size_t>(links_.size(), 1);
}

bool TableReadBudget::Take(std::size_t link, std::uint32_t nowMs, std::uint64_t bytes)
{
    std::lock_guard guard(lock_);
    if (link >= links_.size() || !links_[link].Take(nowMs, bytes)) return false;
    // The link's share is spent even when the node's refuses: its sender tries again, as with any
    // unread update.
    if (!node_.Take(nowMs, bytes)) return false;
    read_ += bytes;
    return true;
}

}  // namespace Orrery
