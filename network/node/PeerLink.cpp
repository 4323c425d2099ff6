/*
 * Keeps one link's view of its peer under a single mutex. The generation counter peer_ moves on at
 * Reset and End, so an event stamped with an older generation finds a newer peer and does nothing.
 * Filing on the receive thread checks the rejoin gap, then the duplicate window, then inbox room,
 * and remembers a sequence only once its message is taken. Sends are numbered, awaited by sequence
 * and settled once, by Acknowledge, EndWaits, End or Reset. Settle callbacks run only after the
 * lock is released, so a callback may call into the link again.
 */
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
    std::map<std::uint32_t, Awaited> ended;
    {
        std::lock_guard guard(lock_);
        // A stale onlyPeer, from an event of a peer already replaced, leaves the link untouched
        // and answers false.
        if (onlyPeer && *onlyPeer != peer_) return false;
        ++peer_;
        // Kept until the next link begins: only its join says whether it continues this one (a
        // new link forgets it, so what stays is always the last link's of the same program).
        if (highest_) endedHighest_ = highest_;
        highest_.reset();
        rejoined_ = false;
        renumber_ = false;
        tableFloor_.reset();
        tableSent_.reset();
        acknowledgedVersion = 0;
        replicaFullTold_ = false;
        updateTooLarge_.reset();
        updateTooLargeTold_ = false;
        if (replica) replica->Clear();
        // A new peer numbers its messages afresh: the old peer's numbers would hide them.
        recentSequences_.Clear();
        inbox_.Clear();
        // The awaited sends are moved out under the lock and settled after it, so no settle
        // callback runs with the lock held.
        ended.swap(awaited_);
        awaitedNumbers_.clear();
    }
    for (auto& [sequence, awaited] : ended) awaited.settle(false);
    return true;
}

void PeerLink::BeginLink(bool continues, std::optional<std::uint32_t> endedHighest)
{
    std::lock_guard guard(lock_);
    rejoined_ = continues;
    renumber_ = continues;
    endedHighest_ = continues ? endedHighest : std::nullopt;
}

std::optional<std::uint32_t> PeerLink::EndedHighest() const
{
    std::lock_guard guard(lock_);
    return endedHighest_;
}

bool PeerLink::TakeRenumbering()
{
    std::lock_guard guard(lock_);
    return std::exchange(renumber_, false);
}

bool PeerLink::TableFloorSet() const
{
    std::lock_guard guard(lock_);
    return tableFloor_.has_value();
}

bool PeerLink::Rejoined() const
{
    std::lock_guard guard(lock_);
    return rejoined_;
}

void PeerLink::SetTableFloor(std::uint32_t version)
{
    std::lock_guard guard(lock_);
    tableFloor_ = version;
}

void PeerLink::NoteTableSent(std::uint32_t version)
{
    std::lock_guard guard(lock_);
    // Serial comparison: with tableSent_ at 0xFFFFFFFE, version 1 gives a difference of 3 > 0, so
    // a wrapped version still counts as newer, and an older one never lowers it.
    if (!tableSent_ || static_cast<std::int32_t>(version - *tableSent_) > 0) tableSent_ = version;
}

void PeerLink::AcknowledgeTable(std::uint32_t version)
{
    std::lock_guard guard(lock_);
    // Versions are serial numbers, as the replica compares them.
    if (tableFloor_ && tableSent_ && static_cast<std::int32_t>(version - *tableFloor_) >= 0 &&
        static_cast<std::int32_t>(*tableSent_ - version) >= 0) {
        // Accepted only between the floor and the newest version sent, in serial order: with floor
        // 10 and sent 14, acknowledging 12 counts, while 9 or 15 is ignored.
        acknowledgedVersion = version;
    }
}

void PeerLink::DropWaitingMessages(std::uint32_t peer)
{
    std::lock_guard guard(lock_);
    // A peer number other than the present generation means a newer peer already holds the link,
    // so its messages stay.
    if (peer == peer_) inbox_.Clear();
}

PeerLink::Filed PeerLink::File(std::uint32_t sequence, const std::uint8_t* body, const std::uint8_t* end)
{
    // The window and the inbox change together, so a reset on the game thread finds both of one
    // peer.
    std::lock_guard guard(lock_);
    // Sequence 0 skips this test. On a rejoined link, a number within half of kRejoinSequenceGap
    // on either side of the ended link's highest is refused as Ended before the window sees it.
    if (sequence != 0 && rejoined_ && endedHighest_) {
        if (const std::int32_t ahead = static_cast<std::int32_t>(sequence - *endedHighest_);
            ahead > -static_cast<std::int32_t>(NetworkLimits::kRejoinSequenceGap / 2) &&
            ahead < static_cast<std::int32_t>(NetworkLimits::kRejoinSequenceGap / 2)) {
            return Filed::Ended;
        }
    }
    if (sequence != 0) {
        switch (recentSequences_.Check(sequence)) {
        case DuplicateWindow::Seen::Copy: return Filed::Copy;
        case DuplicateWindow::Seen::Behind: return Filed::Ended;
        case DuplicateWindow::Seen::New: break;
        }
    }
    // Room is checked before the sequence is remembered, so a refused message stays New in the
    // window and its resend can still be taken.
    if (!inbox_.HasRoom()) return Filed::NoRoom;
    if (sequence != 0) {
        recentSequences_.Remember(sequence);
        // highest_ follows serial order, so it survives wraparound; Reset keeps it as
        // endedHighest_.
        if (!highest_ || static_cast<std::int32_t>(sequence - *highest_) > 0) highest_ = sequence;
    }
    return inbox_.Add(std::vector<std::uint8_t>(body, end)) == MessageInbox::Put::TakenWhileIdle ? Filed::TakenWhileIdle
                                                                                                 : Filed::Taken;
}

bool PeerLink::NumberSend()
{
    std::lock_guard guard(lock_);
    // The count is measured from the oldest awaited send: with a horizon of 64, an oldest of 10
    // and sendsNumbered_ at 73, 74 - 10 = 64 refuses the send.
    if (!awaitedNumbers_.empty() && sendsNumbered_ + 1 - *awaitedNumbers_.begin() >= NetworkLimits::kMessageHorizon)
        return false;
    ++sendsNumbered_;
    return true;
}

void PeerLink::Await(std::uint32_t sequence, Settle settle)
{
    std::lock_guard guard(lock_);
    // A sequence already awaited is replaced without settling its old callback, so awaitedNumbers_
    // keeps one entry per awaited send.
    TakeAwaited(sequence);
    // Tagged with the current count, so Await must follow the NumberSend that numbered this send.
    awaited_[sequence] = Awaited{std::move(settle), sendsNumbered_};
    awaitedNumbers_.insert(sendsNumbered_);
}

std::optional<PeerLink::Settle> PeerLink::TakeAwaited(std::uint32_t sequence)
{
    const auto found = awaited_.find(sequence);
    if (found == awaited_.end()) return std::nullopt;
    Settle settle = std::move(found->second.settle);
    // Erasing through find removes one entry only; erasing by value would drop every awaited send
    // sharing that count.
    awaitedNumbers_.erase(awaitedNumbers_.find(found->second.numbered));
    awaited_.erase(found);
    return settle;
}

void PeerLink::StopAwaiting(std::uint32_t sequence)
{
    std::lock_guard guard(lock_);
    TakeAwaited(sequence);
}

void PeerLink::Acknowledge(std::uint32_t sequence)
{
    std::optional<Settle> settle;
    {
        std::lock_guard guard(lock_);
        // A second acknowledgement (of a resend) finds nothing: the entry goes with the first.
        settle = TakeAwaited(sequence);
    }
    if (settle) (*settle)(true);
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
    // True only on the first mark since the last Reset, which clears updateTooLargeTold_.
    return !std::exchange(updateTooLargeTold_, true);
}

void PeerLink::EndWaits()
{
    std::map<std::uint32_t, Awaited> ended;
    {
        std::lock_guard guard(lock_);
        ended.swap(awaited_);
        awaitedNumbers_.clear();
    }
    for (auto& [sequence, awaited] : ended) awaited.settle(false);
}

std::uint32_t PeerLink::End()
{
    std::uint32_t ended = 0;
    {
        std::lock_guard guard(lock_);
        // The generation moves on before the waits end, so a settle callback reading Peer()
        // already sees the new generation. The inbox and replica are not touched here.
        ended = ++peer_;
    }
    EndWaits();
    return ended;
}

}  // namespace Orrery
