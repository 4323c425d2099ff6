#pragma once

#include "host/udp/DatagramLink.h"
#include "network/transport/AddressProof.h"
#include "network/transport/EndpointRecord.h"
#include "network/transport/FragmentMask.h"
#include "network/transport/IUDP.h"
#include "network/transport/Pace.h"
#include "network/transport/RecentRecords.h"
#include "network/transport/FragmentAssembly.h"
#include "network/transport/SessionId.h"
#include "network/transport/TransportDatagrams.h"
#include "network/transport/TransportTiming.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace GX4 {

// The datagram transport of one node of a tree of peers (see network/transport/Transport.h).
class UDP final : public IUDP {
public:
    using PacketKind = GX4::PacketKind;
    using EndpointRecord = GX4::EndpointRecord;
    using FragmentMask = GX4::FragmentMask;
    using SessionId = GX4::SessionId;

    enum PeerState : std::uint32_t {
        Connected = 0,
        Closed = 1,
        Pending = 2,
        Searching = 3,
        Joining = 4,
        Failed = 7,
        Rejected = 10,
    };

    static constexpr std::uint32_t kDelayUnknown = 0x0FFFFFFF;
    static constexpr std::uint32_t kMostChildren = 256;  // a slot index travels as one byte
    static constexpr std::size_t kBufferBytes = 65537;
    static constexpr std::size_t kCandidates = 4;
    static constexpr std::size_t kDelaySamples = 32;
    // Probe times of a link still waiting for their answer: a round trip longer than this many
    // probe rounds is not timed.
    static constexpr std::size_t kProbesAwaitingAnswer = 8;

    // What the transport knows of one link: a child slot, or the parent link. Its life is `state`
    // alone. A child slot: Closed (free), Pending (its request is with the owner), Connected,
    // Rejected (free, keeping its answer for the rejected joiner's repeats). A slot is only ever
    // taken by a request that echoed a proof ticket sent to its address, so every slot that is
    // not free belongs to a program that hears at its endpoint. The parent link: Closed,
    // Searching, Joining, Connected, Failed, Rejected.
    struct PeerFields {
        EndpointRecord endpoint;
        std::uint32_t state = Closed;
        std::uint32_t index = 0xFFFFFFFF;
        std::uint32_t token = 0;
        std::uint32_t misses = 0;
        std::uint32_t freeSlots = 0;
        std::uint32_t subtreeFree = 0;
        std::uint32_t value = 0;
        std::uint32_t delay = kDelayUnknown;
        // The slowest of the round trips `delay` averages: a path that slows shows in it at its
        // first timed round trip, while the average lags it for many rounds.
        std::uint32_t slowest = kDelayUnknown;
        // A child link's: a newcomer's greeting reached the child, as its report carrying the
        // link's secret said. Kept for the link's life, however long: only a new link forgets it.
        std::uint8_t reachable = 0;
        // The newest probe time the peer's probes on this link carried (its clock), and the most
        // its clock was seen ahead of this node's (the probe time less the arrival time).
        std::optional<std::uint32_t> peerProbeTime;
        std::uint32_t peerAhead = 0;
        // Whether the other end was heard on this link (a datagram carrying the link's secret
        // came, or for the parent link its acceptance): only probes sent since are timed. One sent
        // before may reach a peer that did not hold the link yet and be answered, seconds late, by
        // a copy; its answer says nothing of the path.
        bool heard = false;
        std::optional<std::uint32_t> lastProbeTime;
        // The times of this link's latest probes since it was heard whose answers have not been
        // timed, oldest first.
        std::array<std::uint32_t, kProbesAwaitingAnswer> awaitedProbeTimes{};
        std::uint32_t awaitedProbeCount = 0;
        // How often the peer's probes on this link are answered (made at the first).
        std::optional<Pace> probeAnswers;
        // The link as its join made it: whether the present token's link reached Connected, and
        // whether it continues an ended link of the same two programs (both ends take this from
        // the handshake: the parent decides, its acceptance says it). The parent link also keeps
        // the secret of the last link it had, which the next join names.
        bool linked = false;
        bool continues = false;
        std::uint32_t continuedSlot = 0;  // a child slot's: where the continued link ran
        std::uint64_t lastLinkSecret = 0;
        // The join attempt's secret: the parent link's is the attempt's key (two random words
        // drawn for each attempt: attemptSecret and attemptKey), a child slot's the secret its
        // joiner showed this node. Every answer to the attempt carries back what was shown.
        std::uint64_t attemptSecret = 0;
        std::uint64_t attemptKey = 0;
        // The link's secret, drawn by the parent when it accepts and told the joiner in the
        // acceptance alone: every datagram of the link carries it.
        std::uint64_t linkSecret = 0;
        std::vector<std::uint8_t> requestData;
        std::vector<std::uint8_t> replyData;  // a child's answer
        // A child slot's: the owner was asked about its request and has not answered yet, and
        // when its answer last went again for a repeated request.
        bool asked = false;
        bool answerRepeated = false;
        std::uint32_t answerRepeatedAt = 0;
        // The parent link's answer while joining. A rejection is put together apart from an
        // acceptance, so pieces of the two never mix.
        FragmentAssembly acceptance;
        FragmentAssembly rejection;
        std::array<std::uint16_t, kDelaySamples> samples{};
        std::uint32_t sampleCount = 0;
        std::uint32_t sampleNext = 0;
        // The round trip of the join that made the link, as this end saw it: the joining node's
        // from its first request to the node that accepted it until the acceptance came; the
        // accepting node's the age of the youngest proof ticket the joiner echoed (it went out in
        // an address check and came back). Set when the link is made; none when the join showed
        // none.
        std::optional<std::uint32_t> joinRoundTrip;
        // The joining node's: when its request first went to the node it now asks.
        std::optional<std::uint32_t> joinAskedAt;

        void AddDelaySample(std::uint16_t sample);
        // A new link knows nothing of the delay of the one before it.
        void ForgetDelay();
        // Drops the pieces of an answer taken so far, and when the request that asked for it
        // first went.
        void ForgetAnswer();
        // The link has reached Connected with the present token; `continuesEnded`: as its join
        // said.
        void Linked(bool continuesEnded);
        // Whether a probe of the peer carrying `time`, arriving at `now`, is newer than every one
        // before it on this link: only such a probe is a sign of life (a late copy of an older one
        // says nothing of the peer now). Clock values are serial numbers, compared within half
        // their range; a time that ran further ahead of this node's clock than `slackMs` is none,
        // so no one time can hold back the probes after it for longer than that.
        bool TakeProbeTime(std::uint32_t time, std::uint32_t now, std::uint32_t slackMs);
        // A probe of this link goes out at `now`: the time it carries (`now`, or one past the
        // last when that was not before `now`), awaited when the other end was heard.
        std::uint32_t SendProbe(std::uint32_t now);
        // The other end was heard on the link; whether for the first time.
        bool Heard();
        // The round trip of an answer that echoes `echoed`, received at `now`, added to the
        // samples only when `echoed` is the time of a probe this node sent on the link and has
        // not timed yet: an echo of a time never sent (forged, or made up from an earlier echo)
        // is no sample, and each probe is timed once, so a late copy of its answer is none either.
        // The probes sent before it are no longer awaited (their late answers say nothing of the
        // path now).
        void TakeProbeAnswer(std::uint32_t echoed, std::uint32_t now);
        // Whether a datagram of `sender` naming `linkToken` and carrying `secret` is of this link:
        // it is Connected, to `sender`, and both name it. The secret is what proves it: the
        // endpoint and the token are known to, or guessed by, anyone.
        bool IsLink(const EndpointRecord& sender, std::uint32_t linkToken, std::uint64_t secret) const;
        // How long the link has shown an answer may take to come back, never more than `longest`:
        // the slowest of its timed round trips, or before one is timed its join's round trip.
        // None while the other end was never heard on the link: it has shown no way back.
        std::optional<std::uint32_t> RoundTripShown(std::uint32_t longest) const;
    };

    // One link's fields under the link's lock. The receive, probe, session and caller threads
    // each hold it once for a whole pass over the link (a datagram, a probe, an answer), copy
    // what they send, and send and call back after letting it go; no path holds two locks.
    class PeerSlot {
    public:
        class Held {
        public:
            explicit Held(PeerSlot& slot) : guard_(slot.lock_), fields_(slot.fields_) {}
            PeerFields* operator->() const { return &fields_; }
            PeerFields& operator*() const { return fields_; }

        private:
            std::unique_lock<std::mutex> guard_;
            PeerFields& fields_;
        };

        Held Hold() { return Held(*this); }

    private:
        std::mutex lock_;
        PeerFields fields_;
    };

    // Remote endpoints the receive thread has counted or introduced. Bounded in number and age.
    struct JoinRecord {
        std::uint32_t joinProbeCount = 0;
        std::uint8_t introduced = 0;
        std::uint8_t probed = 0;  // sent a proven join probe of this session
        std::uint64_t probedSecret = 0;  // the secret that probe's attempt showed this node
        std::uint32_t lastSeen = 0;
        // The age of the youngest proof ticket a proven join probe of the attempt `provenToken`
        // echoed: the attempt's round trip as far as this node saw it.
        std::uint32_t provenToken = 0;
        std::optional<std::uint32_t> proofRoundTrip;
        // How often this sender's join probes are answered (made at its first probe).
        std::optional<Pace> probeAnswers;
        // Whole requests of this endpoint handed to the owner.
        Pace requests{0, 1, 0};
        // How often this sender's relay requests are passed on (made at its first).
        std::optional<Pace> relays;
    };

    // The join attempts of one endpoint that took a slot of this node, kept apart from the join
    // records (only a request the owner was handed makes one, so strangers' other datagrams never
    // push them out). A request whose token was handed over before is refused, and so is one
    // older than the newest attempt taken whose proof ticket was issued before that one was taken
    // (a late copy; a later run of the program proves its address anew).
    struct TakenAttempts {
        static constexpr std::size_t kKept = 4;
        bool anyTaken = false;
        std::uint32_t newest = 0;
        std::uint32_t newestAt = 0;
        bool refusalSaid = false;
        std::array<std::uint32_t, kKept> recent{};
        std::uint32_t recentNext = 0;
        std::uint32_t recentCount = 0;

        bool Refuses(std::uint32_t token, std::uint32_t ticketIssuedAt) const;
        // Whether a token is refused only for being older than the newest.
        bool RefusesAsOlder(std::uint32_t token, std::uint32_t ticketIssuedAt) const;
        void Handed(std::uint32_t token);
        void Took(std::uint32_t token, std::uint32_t now);
    };

    // A connect request some of whose pieces have not come yet, of a sender that proved its
    // address (receive thread only).
    struct HalfOpenJoin {
        std::uint32_t started = 0;
        FragmentAssembly request;
    };

    struct Options {
        // Null: a UDP socket of the system.
        std::shared_ptr<Host::DatagramLink> link;
        TransportTiming timing;
        // Null: milliseconds of the process clock.
        std::function<std::uint32_t()> clock;
        // Null: join tokens are read from the calendar clock (wallClock), each newer than the last.
        // Tests that craft a parent's answer give their own (growing, as the parent expects).
        std::function<std::uint32_t()> tokens;
        // Null: milliseconds of the system's calendar clock.
        std::function<std::uint64_t()> wallClock;
        // False: no threads; the owner feeds Dispatch and calls ProbeRound and SessionStep.
        bool threads = true;
    };

    UDP();
    explicit UDP(Options options);
    ~UDP() override;
    UDP(const UDP&) = delete;
    UDP& operator=(const UDP&) = delete;

    bool Open(std::uint32_t childCount, std::uint16_t port, const char* sessionName) override;
    void Close() override;
    bool Connect(const char* host, std::uint16_t port, const void* data, std::uint16_t size) override;
    void Reconnect() override;
    void DisconnectParent() override;
    std::uint32_t IsParentDisconnected() override;
    void SendToParent(const void* data, std::uint32_t size) override;
    void AcceptChild(std::uint32_t childIndex, std::uint32_t value, const void* data, std::int32_t size) override;
    void RejectChild(std::uint32_t childIndex, std::uint32_t value, const void* data, std::int32_t size) override;
    void DisconnectChild(std::uint32_t childIndex, bool flag) override;
    void SendToChild(std::uint32_t childIndex, const void* data, std::uint32_t size) override;
    void SendToAllChildren(const void* data, std::uint32_t size) override;
    std::uint32_t GetChildState(std::uint32_t childIndex) override;
    std::uint32_t GetParentDelay() override;
    std::uint32_t GetChildDelay(std::uint32_t childIndex) override;
    std::optional<std::uint32_t> ParentRoundTripShown() override;
    std::optional<std::uint32_t> ChildRoundTripShown(std::uint32_t childIndex) override;
    void SetReceiveCallback(IUDPReceiveCallback* callback) override;
    bool ParentContinues() override;
    std::optional<std::uint32_t> ChildContinues(std::uint32_t childIndex) override;

    // The protocol core. The receive thread (or a test) hands every datagram to Dispatch.
    void Dispatch(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    // One keep-alive round without pauses; returns the children found connected.
    std::uint32_t ProbeRound();
    // One pass of the join loop without its pause; false once the loop has ended.
    bool SessionStep();

    EndpointRecord OwnEndpoint() const { return ownEndpoint_; }
    const SessionId& GetSessionId() const { return sessionId_; }
    std::uint32_t ChildCount() const { return childCount_.load(); }
    std::uint8_t ChildReachable(std::uint32_t childIndex) const;
    std::size_t JoinRecordCount() const { return joinRecords_.Size(); }
    std::size_t HalfOpenCount() const { return halfOpen_.size(); }

private:
    std::uint32_t Now() const;
    IUDPReceiveCallback* Callback() const { return callback_.load(); }
    PeerSlot* Child(std::uint32_t index) const;
    bool Send(const EndpointRecord& to, const Datagram& datagram);
    bool SendRaw(const EndpointRecord& to, const std::uint8_t* data, std::size_t size);
    bool PauseFor(std::uint32_t milliseconds, const bool& stopFlag);
    // The owner's answer (`size` -1: the answer given before, again). The pieces of an answer
    // the owner gives are paced; an answer sent again from the receive thread is not, since that
    // thread never waits for a peer.
    void Answer(std::uint32_t childIndex, std::uint32_t value, const void* data, std::int32_t size,
                PeerState answeredState, bool pacePieces = true);
    // Sends the answer of the slot again for a repeated request, when neither the slot's nor the
    // node's allowance of repeats is spent (receive thread).
    void RepeatAnswer(std::uint32_t childIndex, PeerState answeredState);
    void ResetCandidatesToServer();

    // Join loop.
    // One run of the join loop on its own thread. `stop` ends its pauses; `abandoned` is set
    // when another thread is about to join it, so an operation the loop's callback makes gives
    // up instead of waiting for that thread. Both guarded by waitLock_.
    struct SessionRun {
        std::thread thread;
        bool stop = false;
        bool abandoned = false;
    };

    // Connect, Reconnect, DisconnectParent and Close run one at a time. False: the caller is a
    // callback that must give up (Close has begun, or its own join loop is being joined).
    class ControlScope;
    bool AcquireControl(bool closing);
    void ReleaseControl();
    const SessionRun* RunOfThisThread() const;  // under waitLock_
    bool ConnectUnderControl(const char* host, std::uint16_t port, const void* data, std::uint16_t size);
    void ReconnectUnderControl();
    void DisconnectParentUnderControl();
    // A joined node tells its parent it leaves, so the parent frees its slot at once (a rejoin
    // would otherwise be turned away until the parent's probes give up on the old one).
    void LeaveParent();
    void BeginSession();
    void SessionThreadMain(SessionRun& run);
    bool SessionPass(const bool& stopFlag);
    // The proof to send `target`: the secret shown to it, and the ticket it issued for this
    // attempt, or none yet.
    JoinProof ProofFor(const EndpointRecord& target);
    // The secret this node's present attempt shows `asked` (under the parent link's lock).
    static std::uint64_t ShownTo(const PeerFields& parent, const EndpointRecord& asked);
    // Under control. A loop stopped from its own callback ends by itself once the callback
    // returns; it waits in endedSessions_ until a stop on another thread (or Close) joins it.
    void StopSessionThread();
    bool FailSession(std::uint32_t from);

    // Keep-alive.
    void ProbeThreadMain();
    bool ProbeChild(std::uint32_t index);
    void ProbeParent(std::uint32_t connectedChildren);

    // Receive thread.
    JoinRecord* FindJoinRecord(const EndpointRecord& endpoint);
    JoinRecord& TouchJoinRecord(const EndpointRecord& endpoint);
    bool IsCandidate(const EndpointRecord& endpoint);
    // The secret of the Connected child link at `endpoint`, if there is one.
    std::optional<std::uint64_t> ConnectedChildSecret(const EndpointRecord& endpoint) const;
    bool HoldsChildLink(const EndpointRecord& endpoint, std::uint32_t token) const;
    // A report of a greeting carrying `secret` from `endpoint`: when it is of a Connected child
    // link (its secret), that link reaches newcomers from now on; whether it was.
    bool MarkChildReachable(const EndpointRecord& endpoint, std::uint64_t secret);
    // The one check of a data datagram: it counts for the slot's link when the link is
    // Connected, the sender is its endpoint and the datagram names the link's token and carries
    // its secret. An ended link's datagram never reaches the link that took its place: that one
    // has another secret. Data is no sign of life: it carries no time, so a copy the network
    // delivers again late cannot be told from new data, and a dead peer's copies would keep its
    // link; the peer's probes, whose times tell, keep a link. It shows the peer holds the link:
    // `first` says whether it is the first datagram heard on it.
    static bool TakesData(PeerSlot& slot, const EndpointRecord& sender, std::uint32_t dataToken, std::uint64_t secret,
                          bool& first);
    // A join token of this program: newer than every one before it, also of an earlier run of the
    // program (a calendar clock's milliseconds), never 0 in its low 14 bits (under control).
    std::uint32_t NewToken();
    // Sends a join invitation carrying what the invited attempt showed (or a relay passed on); a
    // request that comes from an endpoint invited lately is served from an allowance of its own,
    // which strangers that never answered an invitation cannot spend.
    void Invite(const EndpointRecord& to, std::uint64_t attemptSecret);
    bool WasInvited(const EndpointRecord& sender);
    // Whether a request of `sender` for the attempt `token` was handed over before, or is a late
    // copy of one older than the newest taken from that endpoint, whatever ended that one's slot
    // since; a refusal for age is said on standard error (receive thread).
    bool IsOlderAttempt(const EndpointRecord& sender, std::uint32_t token, std::uint32_t ticketIssuedAt);
    // Whether `proof` echoes a ticket this node issued to `sender` for the attempt lately; when
    // it does not, the sender is sent a new ticket (smaller than what it sent) and nothing else.
    bool AddressProven(const EndpointRecord& sender, std::uint32_t token, const JoinProof& proof);
    // The round trip a proven datagram of `sender`'s attempt `token` shows: the age of the ticket
    // it echoed, or of a younger one an earlier proven probe of the attempt echoed (receive thread).
    std::uint32_t ProofRoundTrip(JoinRecord& record, std::uint32_t token, const ProofTicket& ticket);
    // A datagram of an earlier version's join: refused, said once on standard error.
    void RefuseEarlierJoin(const EndpointRecord& sender);
    void HandleJoinProbe(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void HandleAddressCheck(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    // Whether a join probe of this sender is answered now, at its pace and the node's.
    bool TakeProbeAnswer(JoinRecord& prober);
    // Whether a relay request of this sender is passed on now, at its pace and the node's.
    bool TakeRelay(JoinRecord& asker);
    // Whether the peer's probe on this link is answered now, at the link's pace (under its lock).
    bool ProbeAnswerDue(PeerFields& link);
    // Whether a probe of a link this node does not hold, from `sender` carrying `secret`, is told
    // the link's end now, at that link's pace.
    bool EndNoticeDue(const EndpointRecord& sender, std::uint64_t secret);
    // An introduction from `introducer` named `from`: its greeting is reported once, to the
    // introducer, if it comes soon. Taking it gives the introducer.
    void ExpectGreeting(const EndpointRecord& from, const EndpointRecord& introducer);
    std::optional<EndpointRecord> TakeExpectedGreeting(const EndpointRecord& from);
    void HandleRequestFragment(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    HalfOpenJoin* HalfOpenFor(const EndpointRecord& sender, const FragmentFields& f);
    bool ClaimSlot(const EndpointRecord& sender, const HalfOpenJoin& join, const JoinClaim& claim);
    // One program, one slot: a whole request of `sender` that proved its address ends every other
    // slot the endpoint holds (only a program that hears there could send it), and the owner hears
    // of it.
    void EndHeldSlot(const EndpointRecord& sender, std::uint32_t token);
    // Probes the link of slot `index` now, when it is Connected, so its delay is known soon.
    void ProbeLinkNow(std::uint32_t index);
    // Closes a slot whose request the owner was asked about and has not answered: true when the
    // owner must hear that it ended (under the slot's lock).
    static bool CloseUnanswered(PeerFields& slot);
    // The slot whose link the request of `sender` claiming `claim` continues, closed if it still
    // runs (the program has one link to this node: it has left that one); whether it ran.
    std::optional<std::uint32_t> ContinuedSlot(const EndpointRecord& sender, const JoinClaim& claim, bool& wasConnected);
    void HandleAcceptFragment(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void HandleJoinRedirect(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void HandleDisconnectNotice(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void HandleLeaveNotice(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void OnChildProbeAnswer(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void OnParentProbeAnswer(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void OnRelayRequest(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void OnRelayNotice(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void OnJoinInvite(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void OnParentProbe(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void OnChildProbe(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void OnIntroduction(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void OnParentData(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    void OnChildData(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size);
    // The slot named by the byte at `at`; null past the last one.
    PeerSlot* SlotNamedAt(const std::uint8_t* data, std::size_t at) const;

    // How Dispatch reads each datagram kind: the size it must have, whom it must come from (the
    // parent link's endpoint; a node the join loop asks: invited or the present candidate; either
    // or the relay; any candidate), and the handler that reads the kind's own fields.
    enum class SizeRule : std::uint8_t { None, Exact, AtLeast, Fragment };
    enum class FromRule : std::uint8_t { Anyone, Parent, Invited, Asked, JoinTarget, Candidate };
    using Handler = void (UDP::*)(const EndpointRecord&, const std::uint8_t*, std::size_t);
    struct KindRule {
        SizeRule size = SizeRule::None;
        std::size_t bytes = 0;
        FromRule from = FromRule::Anyone;
        Handler handle = nullptr;
    };
    static constexpr std::size_t kKindCount = static_cast<std::size_t>(PacketKind::AddressCheck) + 1;
    static const std::array<KindRule, kKindCount> kKindRules;
    bool ComesFrom(FromRule rule, const EndpointRecord& sender);

    Options options_;
    std::atomic<IUDPReceiveCallback*> callback_{nullptr};
    SessionId sessionId_{};
    EndpointRecord ownEndpoint_;
    std::atomic<bool> open_{false};
    std::atomic<bool> closed_{false};

    PeerSlot parent_;
    std::vector<std::unique_ptr<PeerSlot>> children_;
    std::atomic<std::uint32_t> childCount_{0};

    // The join loop's state. Guarded by candidatesLock_.
    std::mutex candidatesLock_;
    EndpointRecord serverEndpoint_;
    EndpointRecord relayEndpoint_;
    EndpointRecord invitedEndpoint_;
    std::array<EndpointRecord, kCandidates> candidates_{};
    std::uint32_t candidateCount_ = 0;
    std::uint32_t candidateIndex_ = 0;
    std::uint32_t attempts_ = 0;
    std::uint32_t rounds_ = 0;
    std::uint32_t passes_ = 0;  // of the join loop since Connect; redirects do not reset it
    // The passes the join loop may make: an invitation gives the join its own attempts on top
    // of those the search used.
    std::uint32_t passLimit_ = 0;
    // The most passLimit_ may grow to: the search's passes and one join's attempts.
    std::uint32_t passCeiling_ = 0;

    // Data datagrams are built here, one at a time.
    std::mutex sendLock_;
    std::vector<std::uint8_t> sendBuffer_;

    // Receive thread only.
    RecentRecords<EndpointRecord, JoinRecord> joinRecords_;
    RecentRecords<EndpointRecord, TakenAttempts> takenAttempts_;
    // When each endpoint was last sent an invitation. Receive thread only.
    RecentRecords<EndpointRecord, std::uint32_t> invitations_;
    // How often join probes are answered by this node, whoever sends them (receive thread).
    std::optional<Pace> probeAnswers_;
    std::map<EndpointRecord, HalfOpenJoin> halfOpen_;  // one join attempt a sender
    Pace requestAllowance_;
    Pace invitedRequestAllowance_;
    Pace answerRepeatAllowance_;
    // Answers that pass on or introduce, for all senders together (receive thread).
    Pace relayNotices_;
    Pace relayedInvites_;
    Pace greetings_;
    Pace reports_;
    // Notices to probes of links this node does not hold, paced for each link probed (its
    // endpoint and the secret the probe carried) and for each endpoint (receive thread).
    RecentRecords<std::pair<EndpointRecord, std::uint64_t>, std::optional<Pace>> endNotices_;
    RecentRecords<EndpointRecord, std::optional<Pace>> endNoticesTo_;
    // Endpoints an introduction named, when, and who introduced them (receive thread).
    struct ExpectedGreeting {
        std::uint32_t at = 0;
        EndpointRecord introducer;
    };
    std::map<EndpointRecord, ExpectedGreeting> expectedGreetings_;
    // Issues and checks the tickets that prove a joiner's address (any thread).
    AddressProof addressProof_;
    std::atomic<bool> earlierJoinSaid_{false};

    // Join tokens, drawn under control.
    bool tokenDrawn_ = false;
    std::uint32_t lastToken_ = 0;
    std::mt19937 tokenBits_{std::random_device{}()};

    // Set by Connect before the join loop runs; read by the join loop only. The datagrams are
    // built for each pass: they carry the newest proof ticket.
    std::vector<std::uint8_t> requestMessage_;
    JoinClaim requestClaim_;  // its proof's secret is set for each node asked
    std::uint64_t attemptKey0_ = 0;
    std::uint64_t attemptKey1_ = 0;
    std::uint32_t attemptToken_ = 0;
    // The newest proof ticket of this attempt and who issued it. Guarded by candidatesLock_.
    JoinProof heldProof_;
    EndpointRecord proofIssuer_;
    // Guarded by candidatesLock_.
    bool sessionActive_ = false;

    // Guards the stop flags, the join-loop runs and the control flag; wake_ tells of any change.
    std::mutex waitLock_;
    std::condition_variable wake_;
    bool stopProbe_ = false;
    bool controlBusy_ = false;
    std::unique_ptr<SessionRun> session_;
    std::vector<std::unique_ptr<SessionRun>> endedSessions_;
    std::vector<const SessionRun*> runsBeingJoined_;
    std::thread receiveThread_;
    std::thread probeThread_;
};

}  // namespace GX4
