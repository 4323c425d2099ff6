#pragma once

#include "network/node/AnswerPace.h"
#include "network/node/DuplicateWindow.h"
#include "network/node/MessageInbox.h"
#include "network/node/NetworkLimits.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace Orrery {

class NetworkTableDst;

// What a node holds and believes of the peer at the other end of one link: which peer it is
// (the link generation, counting the resets), the peer's recent sequence numbers, its script
// messages waiting for the game thread, the node's sends waiting for its acknowledgement, the
// copy of its table, the version of the node's table it acknowledged and whether the update it
// lacks is too large to send, and what was said once about it. The bounds on what the peer
// makes the node hold are the inbox's, the window's and the replica's. It all ends with the
// peer: Reset drops it when a new peer takes the link, and once a leaving peer's callback ran;
// only the last sequence number the link took stays, until the next link begins and its join
// says whether it continues that link or another (BeginLink).
// Threads: the transport's receive thread files messages and acknowledgements; the game thread
// takes messages, awaits acknowledgements, numbers its sends, marks table updates and fixes the
// table floor; Reset, BeginLink and EndWaits from either.
class PeerLink {
public:
    // Settles a send that awaits the peer: true when the peer acknowledged it, false when the
    // link ended first. Called once, on the thread that acknowledged or ended, outside the lock.
    using Settle = std::function<void(bool acknowledged)>;
    // Ended: a message of a link that has ended, late; neither delivered nor acknowledged.
    enum class Filed { Taken, TakenWhileIdle, Copy, NoRoom, Ended };

    PeerLink() = default;
    PeerLink(const PeerLink&) = delete;
    PeerLink& operator=(const PeerLink&) = delete;

    // The copy of the peer's table (a server's parent link has none) and the version of the
    // node's own table the peer acknowledged.
    std::shared_ptr<NetworkTableDst> replica;
    std::atomic<std::uint32_t> acknowledgedVersion{0};
    // How often the node answers the requests that come on this link, whichever peer holds it:
    // every answer a peer can ask for goes through it (NetworkNode::TakeAnswer).
    AnswerPace answers;

    // The link generation: an event of a peer gone compares it, so it finds a newer peer.
    std::uint32_t Peer() const;
    // Forgets everything of the peer and ends the sends awaiting it. With `onlyPeer`, only while
    // the link still serves that peer: an event of a peer that left must not clear what a newer
    // peer already sent. Whether it reset the link.
    bool Reset(std::optional<std::uint32_t> onlyPeer = std::nullopt);
    // A link begins after its Reset. When its join says it continues an ended link of the same
    // two programs (both ends read that from the handshake), the peer moves its numbers past the
    // ended link's, and so does this node: while the link lasts, a sequence number within half of
    // kRejoinSequenceGap of `endedHighest` (the last number the continued link took, on whichever
    // slot it ran) is that link's, and the node's own sends on this link first move its numbers
    // past the gap and its table past every version sent before. A new link forgets the ended
    // link's numbers; so does its peer.
    void BeginLink(bool continues, std::optional<std::uint32_t> endedHighest);
    // The last sequence number the link took before its Reset, if it took any.
    std::optional<std::uint32_t> EndedHighest() const;
    // True once per rejoined link: the node moves its sequence numbers on before its first
    // sequenced send on it (game thread).
    bool TakeRenumbering();
    // The oldest version of the node's table whose acknowledgement counts on this link, fixed by
    // the table sync's first pass over it; until then no acknowledgement counts.
    bool TableFloorSet() const;
    bool Rejoined() const;
    void SetTableFloor(std::uint32_t version);
    // The node sent `version` of its table on this link (game thread).
    void NoteTableSent(std::uint32_t version);
    // The peer acknowledged `version` of the node's table. Only a version this link sent counts:
    // an earlier link's acknowledgement names one below the floor, another program's one this
    // link never sent.
    void AcknowledgeTable(std::uint32_t version);

    // Drops the messages `peer` sent that the scripts have not been given yet, so none reaches
    // them after its leave callback (game thread).
    void DropWaitingMessages(std::uint32_t peer);

    // Files a script message of the peer; sequence 0 is never a copy. A message the inbox cannot
    // hold is not taken (and must not be acknowledged), nor one behind the horizon (Ended: its
    // sender no longer sends it, and may have given it up).
    Filed File(std::uint32_t sequence, const std::uint8_t* body, const std::uint8_t* end);
    MessageInbox& Inbox() { return inbox_; }

    // The node numbers a sequenced send on this link (game thread). A link numbers at most
    // kMessageHorizon sends from the oldest that still awaits the peer's answer on: numbering one
    // more could let the peer forget that one while its copies still go (a copy would then be
    // neither taken nor acknowledged, and its send answer false though the peer took it), so the
    // link numbers nothing then and answers false: the send must not go.
    bool NumberSend();
    std::uint64_t SendsNumbered() const { return sendsNumbered_; }

    // The send of `sequence` the link numbered last awaits the peer's acknowledgement. Only this
    // link's present peer can settle it, so another peer's acknowledgement or a newer peer's
    // counts for nothing.
    void Await(std::uint32_t sequence, Settle settle);
    // The send gave up: its entry goes unsettled.
    void StopAwaiting(std::uint32_t sequence);
    // The peer acknowledged `sequence`: its send, if one awaits, is settled true.
    void Acknowledge(std::uint32_t sequence);
    // The link ended: every send awaiting the peer is settled false.
    void EndWaits();
    // The peer has gone: the sends awaiting it are settled false and the generation moves on at
    // once, so whatever was begun with that peer no longer counts as the link's. What the peer
    // left (its table, its waiting messages) stays for the scripts until Reset names the
    // generation returned.
    std::uint32_t End();

    // True the first time the peer's table would have grown past its bound (said once a peer).
    bool FirstReplicaRefusal() { return !replicaFullTold_.exchange(true); }

    // The table sync (game thread). An update carries the node's table from the version the
    // peer acknowledged (`since`) to `version` and must fit one message; one that does not is
    // marked so it is not written again each tick, and the mark holds only while both versions
    // stay (an acknowledgement or a change may make the update fit).
    bool UpdateMarkedTooLarge(std::uint32_t version, std::uint32_t since) const;
    // Marks it; true the first time for this peer (said once a peer).
    bool MarkUpdateTooLarge(std::uint32_t version, std::uint32_t since);

private:
    struct Awaited;
    // The settling of an awaited send, which no longer awaits; nothing when none awaits (under
    // the lock).
    std::optional<Settle> TakeAwaited(std::uint32_t sequence);

    // Taken by the receive thread while it files a message or an acknowledgement, by the game
    // thread while it awaits one, and by Reset on either; guards everything below but the inbox.
    mutable std::mutex lock_;
    std::uint32_t peer_ = 0;
    std::optional<std::uint32_t> highest_;  // of the sequence numbers this link took
    // The last sequence number an ended link to the same peer took.
    std::optional<std::uint32_t> endedHighest_;
    bool rejoined_ = false;
    bool renumber_ = false;
    std::optional<std::uint32_t> tableFloor_;
    std::optional<std::uint32_t> tableSent_;  // the newest version sent on this link
    DuplicateWindow recentSequences_{NetworkLimits::kMessageHorizon};
    std::uint64_t sendsNumbered_ = 0;  // written on the game thread, under the lock
    struct Awaited {
        Settle settle;
        std::uint64_t numbered;  // the link's count of sends when the send was numbered
    };
    std::map<std::uint32_t, Awaited> awaited_;
    std::multiset<std::uint64_t> awaitedNumbers_;  // of the sends in awaited_, the oldest first
    MessageInbox inbox_;
    std::atomic<bool> replicaFullTold_{false};
    struct UpdateSpan {
        std::uint32_t version;
        std::uint32_t since;
    };
    std::optional<UpdateSpan> updateTooLarge_;
    bool updateTooLargeTold_ = false;
};

}  // namespace Orrery
