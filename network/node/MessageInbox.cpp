#include "network/node/MessageInbox.h"

#include "core/files/LittleEndian.h"

#include <algorithm>

namespace Orrery {

bool MessageInbox::HasRoom() const
{
    std::lock_guard guard(lock_);
    return held_.size() < kMostHeld;
}

MessageInbox::Put MessageInbox::Add(std::vector<std::uint8_t> blob)
{
    std::lock_guard guard(lock_);
    if (held_.size() >= kMostHeld) return Put::Full;
    held_.push_back(std::move(blob));
    const bool wasIdle = idle_;
    idle_ = false;
    return wasIdle ? Put::TakenWhileIdle : Put::Taken;
}

std::optional<std::vector<std::uint8_t>> MessageInbox::Take(std::uint64_t& budget)
{
    std::lock_guard guard(lock_);
    if (held_.empty()) {
        idle_ = true;
        return std::nullopt;
    }
    if (budget == 0) return std::nullopt;
    std::vector<std::uint8_t> blob = std::move(held_.front());
    held_.pop_front();
    // A table blob starts with the size it inflates to; the blob's own size is a floor.
    const std::uint64_t cost = std::max<std::uint64_t>(blob.size(), blob.size() >= 4 ? GX4::LoadU32(blob.data()) : 0);
    budget -= std::min(budget, cost);
    return blob;
}

bool MessageInbox::Waiting() const
{
    std::lock_guard guard(lock_);
    return !idle_;
}

void MessageInbox::Clear()
{
    std::lock_guard guard(lock_);
    held_.clear();
    idle_ = true;
}

}  // namespace Orrery
