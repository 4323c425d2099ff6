#include "network/node/MessageInbox.h"

#include "core/files/LittleEndian.h"
#include "network/node/NetworkLimits.h"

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

namespace {

// The size a message's table states it inflates to, or its own size when that is larger or the
// statement is past what a peer may send (such a table is refused unread).
std::uint64_t CostOf(const std::vector<std::uint8_t>& blob)
{
    const std::uint64_t stated = blob.size() >= 4 ? GX4::LoadU32(blob.data()) : 0;
    return stated <= NetworkLimits::kLargestPeerTable ? std::max<std::uint64_t>(blob.size(), stated) : blob.size();
}

}  // namespace

std::optional<std::uint64_t> MessageInbox::NextCost()
{
    std::lock_guard guard(lock_);
    if (held_.empty()) {
        idle_ = true;
        return std::nullopt;
    }
    return CostOf(held_.front());
}

std::optional<std::uint64_t> MessageInbox::CostAt(std::size_t index) const
{
    std::lock_guard guard(lock_);
    if (index >= held_.size()) return std::nullopt;
    return CostOf(held_[index]);
}

std::optional<std::vector<std::uint8_t>> MessageInbox::TakeNext()
{
    std::lock_guard guard(lock_);
    if (held_.empty()) return std::nullopt;
    std::vector<std::uint8_t> blob = std::move(held_.front());
    held_.pop_front();
    return blob;
}

void MessageInbox::Clear()
{
    std::lock_guard guard(lock_);
    held_.clear();
    idle_ = true;
}

}  // namespace Orrery
