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

std::optional<std::uint64_t> MessageInbox::NextCost()
{
    std::lock_guard guard(lock_);
    if (held_.empty()) {
        idle_ = true;
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& blob = held_.front();
    const std::uint64_t stated = blob.size() >= 4 ? GX4::LoadU32(blob.data()) : 0;
    return stated <= NetworkLimits::kLargestPeerTable ? std::max<std::uint64_t>(blob.size(), stated) : blob.size();
}

std::optional<std::vector<std::uint8_t>> MessageInbox::TakeNext()
{
    std::lock_guard guard(lock_);
    if (held_.empty()) return std::nullopt;
    std::vector<std::uint8_t> blob = std::move(held_.front());
    held_.pop_front();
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
