/*
 * Keeps the horizon highest unwrapped numbers in an ordered set; dropping the lowest raises the
 * floor behind which everything is refused.
 */
#include "network/node/DuplicateWindow.h"

namespace Orrery {

std::int64_t DuplicateWindow::Unwrap(std::uint32_t sequence) const
{
    const std::optional<std::int64_t> newest = taken_.empty() ? floor_ : std::optional(*taken_.rbegin());
    if (!newest) return sequence;
    // The signed 32-bit difference picks the nearest 64-bit number: with newest 5, sequence
    // 4294967295 unwraps to -1.
    return *newest + static_cast<std::int32_t>(sequence - static_cast<std::uint32_t>(*newest));
}

DuplicateWindow::Seen DuplicateWindow::Check(std::uint32_t sequence) const
{
    const std::int64_t number = Unwrap(sequence);
    if (floor_ && number <= *floor_) return Seen::Behind;
    return taken_.count(number) != 0 ? Seen::Copy : Seen::New;
}

void DuplicateWindow::Remember(std::uint32_t sequence)
{
    // A zero horizon remembers nothing, so every message stays New.
    if (horizon_ == 0) return;
    taken_.insert(Unwrap(sequence));
    if (taken_.size() > horizon_) {
        floor_ = *taken_.begin();
        taken_.erase(taken_.begin());
    }
}

void DuplicateWindow::Clear()
{
    taken_.clear();
    floor_.reset();
}

}  // namespace Orrery
