#include "network/node/PeerLink.h"

#include "network/node/NetworkTableDst.h"

#include <utility>

namespace Orrery {

std::uint32_t PeerLink::Peer() const
{
    std::lock_guard guard(lock_);
    return peer_;
}

bool PeerLink::Reset(std::optional<std::uint32_t> onlyPeer)
{
    std::map<std::uint32_t, Settle> ended;
    {
        std::lock_guard guard(lock_);
        if (onlyPeer && *onlyPeer != peer_) return false;
        ++peer_;
        acknowledgedVersion = 0;
        replicaFullTold_ = false;
        updateTooLarge_.reset();
        updateTooLargeTold_ = false;
        if (replica) replica->Clear();
        // A new peer numbers its messages afresh: the old peer's numbers would hide them.
        recentSequences_.Clear();
        inbox_.Clear();
        ended.swap(awaited_);
    }
    for (auto& [sequence, settle] : ended) settle(false);
    return true;
}

void PeerLink::DropWaitingMessages(std::uint32_t peer)
{
    std::lock_guard guard(lock_);
    if (peer == peer_) inbox_.Clear();
}

PeerLink::Filed PeerLink::File(std::uint32_t sequence, std::uint32_t now, const std::uint8_t* body, const std::uint8_t* end)
{
    // The window and the inbox change together, so a reset on the game thread finds both of one
    // peer.
    std::lock_guard guard(lock_);
    recentSequences_.Expire(now);
    if (sequence != 0 && recentSequences_.Contains(sequence)) return Filed::Copy;
    if (!inbox_.HasRoom()) return Filed::NoRoom;
    if (sequence != 0) recentSequences_.Remember(sequence, now);
    return inbox_.Add(std::vector<std::uint8_t>(body, end)) == MessageInbox::Put::TakenWhileIdle ? Filed::TakenWhileIdle
                                                                                                 : Filed::Taken;
}

void PeerLink::Await(std::uint32_t sequence, Settle settle)
{
    std::lock_guard guard(lock_);
    awaited_[sequence] = std::move(settle);
}

void PeerLink::StopAwaiting(std::uint32_t sequence)
{
    std::lock_guard guard(lock_);
    awaited_.erase(sequence);
}

void PeerLink::Acknowledge(std::uint32_t sequence)
{
    Settle settle;
    {
        std::lock_guard guard(lock_);
        const auto found = awaited_.find(sequence);
        // A second acknowledgement (of a resend) finds nothing: the entry goes with the first.
        if (found == awaited_.end()) return;
        settle = std::move(found->second);
        awaited_.erase(found);
    }
    settle(true);
}

bool PeerLink::UpdateMarkedTooLarge(std::uint32_t version, std::uint32_t since) const
{
    std::lock_guard guard(lock_);
    return updateTooLarge_ && updateTooLarge_->version == version && updateTooLarge_->since == since;
}

bool PeerLink::MarkUpdateTooLarge(std::uint32_t version, std::uint32_t since)
{
    std::lock_guard guard(lock_);
    updateTooLarge_ = UpdateSpan{version, since};
    return !std::exchange(updateTooLargeTold_, true);
}

void PeerLink::EndWaits()
{
    std::map<std::uint32_t, Settle> ended;
    {
        std::lock_guard guard(lock_);
        ended.swap(awaited_);
    }
    for (auto& [sequence, settle] : ended) settle(false);
}

std::uint32_t PeerLink::End()
{
    std::uint32_t ended = 0;
    {
        std::lock_guard guard(lock_);
        ended = ++peer_;
    }
    EndWaits();
    return ended;
}

}  // namespace Orrery
