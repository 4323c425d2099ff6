/*
 * Runs one node of a tree of UDP links, with one parent link and a fixed set of child slots over a
 * single socket. Open binds the socket, builds the slots and may start a receive thread, which
 * hands each datagram to Dispatch, and a probe thread that keeps links alive. Connect and
 * Reconnect start a join session; SessionPass drives it one pass at a time, either on a session
 * thread or through SessionStep, and ProbeRound does one probe round without pauses. Calls that
 * change the join take the control through ControlScope, so only one runs at a time; Close takes
 * it last, and before it does, the other waiters give up. Each slot's fields are read and written
 * under its Hold(). The candidate and session fields sit under candidatesLock_, the run records
 * and stop flags under waitLock_, and the shared send buffer under sendLock_.
 */
#include "network/transport/UDP.h"

#include "core/files/ByteCursor.h"
#include "host/os/SecureRandom.h"
#include "host/os/Timer.h"
#include "host/os/WallClock.h"
#include "host/udp/UdpSocket.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace GX4 {

// Stores the sample in a ring of kDelaySamples entries, overwriting the oldest once the ring is
// full, then recomputes the mean (delay) and the largest (slowest) of the samples held.
void UDP::PeerFields::AddDelaySample(std::uint16_t sample)
{
    samples[sampleNext] = sample;
    sampleNext = (sampleNext + 1) % kDelaySamples;
    sampleCount = std::min<std::uint32_t>(sampleCount + 1, kDelaySamples);
    std::uint32_t sum = 0;
    slowest = 0;
    // Rebuilt from every stored entry each time, so the ring order does not matter: samples 10, 20
    // and 30 give a delay of 20 and a slowest of 30.
    for (std::uint32_t i = 0; i < sampleCount; ++i) {
        sum += samples[i];
        slowest = std::max<std::uint32_t>(slowest, samples[i]);
    }
    // sampleCount is at least 1 after the increment above, so this never divides by zero.
    delay = sum / sampleCount;
}

// Returns the link to an unknown delay, and drops the probes still awaiting answers, so a late
// answer to one of them adds no sample.
void UDP::PeerFields::ForgetDelay()
{
    samples.fill(0);
    sampleCount = 0;
    sampleNext = 0;
    delay = kDelayUnknown;
    slowest = kDelayUnknown;
    awaitedProbeCount = 0;
}

// Clears the stored acceptance and rejection, and the start time of the join round trip that
// RoundTripShown falls back on.
void UDP::PeerFields::ForgetAnswer()
{
    acceptance.Clear();
    rejection.Clear();
    joinAskedAt.reset();
}

// Starts the probe bookkeeping of a new link from nothing: not yet heard, no probe times either
// way, no samples and no probe answers saved.
void UDP::PeerFields::Linked(bool continuesEnded)
{
    linked = true;
    heard = false;
    lastProbeTime.reset();
    reachable = 0;
    peerProbeTime.reset();
    ForgetDelay();
    probeAnswers.reset();
    continues = continuesEnded;
}

// Accepts a peer's probe time only if it is newer than the last one accepted and its offset from
// this node's clock has not grown more than slackMs past the largest offset seen. With a slack of
// 5000, a largest offset of 500 and a new offset of 6000, the growth is 5500 and the probe is
// refused.
bool UDP::PeerFields::TakeProbeTime(std::uint32_t time, std::uint32_t now, std::uint32_t slackMs)
{
    // The peer's clock less this node's: a probe that travelled longer shows less, never more,
    // than the largest seen, unless the peer's time is not its clock.
    const std::uint32_t ahead = time - now;
    if (peerProbeTime) {
        // The wrapped difference of the two offsets, read as signed, so clocks that wrapped
        // between probes still compare as neighbours.
        const auto further = static_cast<std::int64_t>(static_cast<std::int32_t>(ahead - peerAhead));
        // A refused time leaves the saved probe time and offset as they were, so one bad probe
        // does not move what later probes are judged by.
        if (static_cast<std::int32_t>(time - *peerProbeTime) <= 0 || further > static_cast<std::int64_t>(slackMs)) {
            return false;
        }
        // peerAhead only ever grows here, so it holds the offset of the probe that travelled
        // fastest.
        if (further > 0) {
            peerAhead = ahead;
        }
    } else {
        peerAhead = ahead;
    }
    peerProbeTime = time;
    return true;
}

std::uint32_t UDP::PeerFields::SendProbe(std::uint32_t now)
{
    // Never a time this link's probes carried before: the peer answers only a probe newer than
    // every one it had, and the probe sent when the peer is first heard may go out in the same
    // millisecond as the one before.
    const std::uint32_t time = lastProbeTime && static_cast<std::int32_t>(now - *lastProbeTime) <= 0 ? *lastProbeTime + 1 : now;
    lastProbeTime = time;
    // Until the peer is heard, the probe is not kept as awaiting an answer, so no delay sample
    // comes from the time before the link showed life.
    if (!heard) return time;
    // When the queue is full, the oldest awaited time is shifted out to make room for the new one.
    if (awaitedProbeCount == kProbesAwaitingAnswer) {
        std::copy(awaitedProbeTimes.begin() + 1, awaitedProbeTimes.end(), awaitedProbeTimes.begin());
        --awaitedProbeCount;
    }
    awaitedProbeTimes[awaitedProbeCount++] = time;
    return time;
}

bool UDP::PeerFields::Heard()
{
    if (heard) return false;
    heard = true;
    return true;
}

// Matches the echoed time against the probes awaiting answers. An echo of a time never sent, or
// one already dropped, is ignored.
void UDP::PeerFields::TakeProbeAnswer(std::uint32_t echoed, std::uint32_t now)
{
    const auto awaited = awaitedProbeTimes.begin() + awaitedProbeCount;
    const auto sent = std::find(awaitedProbeTimes.begin(), awaited, echoed);
    if (sent == awaited) {
        return;
    }
    // Drops the matched probe and every earlier one, so answers that arrive late for older probes
    // no longer count, and keeps the later ones at the front.
    const auto later = std::copy(sent + 1, awaited, awaitedProbeTimes.begin());
    awaitedProbeCount = static_cast<std::uint32_t>(later - awaitedProbeTimes.begin());
    // A time moved past the clock (above) is answered within its millisecond: a trip of 0.
    const std::uint32_t sample = static_cast<std::int32_t>(now - echoed) < 0 ? 0 : now - echoed;
    // A probe sent at 1000 and answered at 1042 gives a sample of 42. Trips above 65535 ms are not
    // recorded, because a sample is 16 bits.
    if (sample <= 0xFFFF) {
        AddDelaySample(static_cast<std::uint16_t>(sample));
    }
}

// A datagram belongs to this link only if the slot is Connected and the sender, the token and the
// secret all match.
bool UDP::PeerFields::IsLink(const EndpointRecord& sender, std::uint32_t linkToken, std::uint64_t secret) const
{
    return state == Connected && endpoint.SameAs(sender) && linkToken == token && secret == linkSecret;
}

// Shows nothing until the peer is heard. After that it shows the slowest delay sample or, with no
// samples yet, the join's round trip, capped at longest: a slowest of 5000 with a cap of 4096
// shows 4096.
std::optional<std::uint32_t> UDP::PeerFields::RoundTripShown(std::uint32_t longest) const
{
    if (!heard) return std::nullopt;
    const std::optional<std::uint32_t> shown = sampleCount > 0 ? std::optional(slowest) : joinRoundTrip;
    if (!shown) return std::nullopt;
    return std::min(*shown, longest);
}

UDP::UDP() : UDP(Options{}) {}

// Each allowance takes its saved count and interval from the timing. The record tables are sized
// by joinRecordLimit or endNoticeLinksKept.
UDP::UDP(Options options)
    : options_(std::move(options)),
      joinRecords_(options_.timing.joinRecordLimit),
      takenAttempts_(options_.timing.joinRecordLimit),
      invitations_(options_.timing.joinRecordLimit),
      requestAllowance_(options_.timing.requestsSavedPerNode, 1, options_.timing.RequestIntervalPerNodeMs()),
      invitedRequestAllowance_(options_.timing.requestsSavedPerNode, 1, options_.timing.RequestIntervalPerNodeMs()),
      answerRepeatAllowance_(options_.timing.answerRepeatsSavedPerNode, 1, options_.timing.answerRepeatIntervalPerNodeMs),
      relayNotices_(options_.timing.relayAnswersSavedByNode, 1, options_.timing.relayAnswerNodeIntervalMs),
      relayedInvites_(options_.timing.relayAnswersSavedByNode, 1, options_.timing.relayAnswerNodeIntervalMs),
      greetings_(options_.timing.relayAnswersSavedByNode, 1, options_.timing.relayAnswerNodeIntervalMs),
      reports_(options_.timing.relayAnswersSavedByNode, 1, options_.timing.relayAnswerNodeIntervalMs),
      endNotices_(options_.timing.endNoticeLinksKept),
      endNoticesTo_(options_.timing.endNoticeLinksKept)
{
    // Any socket, clock or wall clock the options leave empty is filled with the host's own.
    if (!options_.link) {
        options_.link = std::make_shared<Host::UdpSocket>();
    }
    if (!options_.clock) {
        // A 32-bit millisecond count that wraps, which is why the times elsewhere are compared
        // through signed differences.
        options_.clock = [] { return static_cast<std::uint32_t>(timeGetTime()); };
    }
    if (!options_.wallClock) {
        options_.wallClock = [] { return WallClockMilliseconds(); };
    }
}

// Close returns at once on an object that never opened or already closed; the socket is closed in
// every case.
UDP::~UDP()
{
    Close();
    options_.link->Close();
}

std::uint32_t UDP::Now() const
{
    return options_.clock();
}

std::uint32_t UDP::NewToken()
{
    // A token source in the options takes the place of the calendar-based token.
    if (options_.tokens) {
        lastToken_ = options_.tokens();
        return lastToken_;
    }
    // From a calendar clock, not the process's: a program restarted on the same port joins with
    // tokens newer than its old self's, so the old link's late datagrams never pass as its own.
    lastToken_ = NextJoinToken(options_.wallClock(), tokenBits_(), tokenDrawn_, lastToken_);
    tokenDrawn_ = true;
    return lastToken_;
}

// Bounded by childCount_, so an index past the slots, or any index once Close has set the count to
// 0, gives null.
UDP::PeerSlot* UDP::Child(std::uint32_t index) const
{
    return index < childCount_.load() ? children_[index].get() : nullptr;
}

bool UDP::SendRaw(const EndpointRecord& to, const std::uint8_t* data, std::size_t size)
{
    // The transport only ever builds IPv4 records; any other family cannot be reached here.
    if (!to.IsIpv4()) {
        return false;
    }
    // Returns the socket's own result, which the join session treats as fatal and data sends
    // ignore.
    return options_.link->Send(to.ToIpv4(), data, size);
}

bool UDP::Send(const EndpointRecord& to, const Datagram& datagram)
{
    return SendRaw(to, datagram.data(), datagram.size());
}

// Returns true once the time has passed, and false as soon as stopFlag is set. The flag is read
// under waitLock_, so it must be set under that lock and followed by a notify, as
// StopSessionThread does.
bool UDP::PauseFor(std::uint32_t milliseconds, const bool& stopFlag)
{
    std::unique_lock lock(waitLock_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return stopFlag; });
}

bool UDP::Open(std::uint32_t childCount, std::uint16_t port, const char* sessionName)
{
    // Close leaves open_ set, so a closed object cannot be opened again.
    if (open_ || childCount > kMostChildren) {
        return false;
    }
    // Every datagram the socket receives goes to Dispatch on whichever thread runs the socket's
    // receive loop.
    const std::uint16_t bound = options_.link->Open(
        port, [this](const Host::Ipv4Endpoint& from, const std::uint8_t* data, std::size_t size) {
            Dispatch(EndpointRecord::From(from), data, size);
        });
    // A bound port of 0 means the socket could not open.
    if (bound == 0) {
        return false;
    }
    // serverEndpoint_ starts equal to this node's own endpoint; Close and DisconnectChild read any
    // other value as having joined a parent.
    ownEndpoint_ = EndpointRecord::Ipv4(Host::kLoopbackAddress, bound);
    {
        std::lock_guard guard(candidatesLock_);
        serverEndpoint_ = ownEndpoint_;
    }
    sessionId_ = MakeSessionId(ProgramNamespace(), sessionName);
    children_.clear();
    for (std::uint32_t i = 0; i < childCount; ++i) {
        children_.push_back(std::make_unique<PeerSlot>());
    }
    childCount_ = childCount;
    // One buffer for all data sends, filled and sent under sendLock_.
    sendBuffer_.assign(kBufferBytes, 0);
    open_ = true;
    // Without threads, nothing probes or joins by itself: ProbeRound and SessionStep do that work
    // one step at a time.
    if (options_.threads) {
        receiveThread_ = std::thread([this] { options_.link->RunReceive(); });
        probeThread_ = std::thread([this] { ProbeThreadMain(); });
    }
    return true;
}

// Holds the control for one operation; `held` is false when the caller had to give up.
class UDP::ControlScope {
public:
    // Takes the control on construction. With closing set, it waits for the holder instead of
    // giving up.
    ControlScope(UDP& udp, bool closing) : udp_(udp), held(udp.AcquireControl(closing)) {}
    ~ControlScope()
    {
        if (held) {
            udp_.ReleaseControl();
        }
    }
    ControlScope(const ControlScope&) = delete;
    ControlScope& operator=(const ControlScope&) = delete;

private:
    UDP& udp_;

public:
    const bool held;
};

// Waits until the control is free. A caller that is not closing gives up once Close has begun, or
// once its own session run has been abandoned, because the holder may be joining that very thread.
bool UDP::AcquireControl(bool closing)
{
    std::unique_lock lock(waitLock_);
    // The holder may be joining the caller's thread (a join loop it stops, or the receive and
    // probe threads once Close has begun): such a caller gives up rather than wait for it.
    const auto mustGiveUp = [&] {
        if (closing) {
            return false;
        }
        const SessionRun* own = RunOfThisThread();
        return closed_.load() || (own != nullptr && own->abandoned);
    };
    wake_.wait(lock, [&] { return !controlBusy_ || mustGiveUp(); });
    // Checked again after the wait, because the wait also ends on a give-up condition while the
    // control is still busy.
    if (mustGiveUp()) {
        return false;
    }
    controlBusy_ = true;
    return true;
}

void UDP::ReleaseControl()
{
    {
        std::lock_guard lock(waitLock_);
        controlBusy_ = false;
    }
    // Notifies after the lock is released, so the woken waiters can take waitLock_ at once.
    wake_.notify_all();
}

// Finds the run whose thread is the caller: the current one, one that ended inside its own
// callback, or one being joined. It must be called with waitLock_ held, since those lists change
// only under it.
const UDP::SessionRun* UDP::RunOfThisThread() const
{
    const std::thread::id self = std::this_thread::get_id();
    if (session_ && session_->thread.get_id() == self) {
        return session_.get();
    }
    for (const auto& run : endedSessions_) {
        if (run->thread.get_id() == self) {
            return run.get();
        }
    }
    for (const SessionRun* run : runsBeingJoined_) {
        if (run->thread.get_id() == self) {
            return run;
        }
    }
    return nullptr;
}

void UDP::Close()
{
    // The exchange lets only the first call go on, even if calls race.
    if (!open_ || closed_.exchange(true)) {
        return;
    }
    {
        // Wakes callbacks waiting for the control, so they give up.
        std::lock_guard lock(waitLock_);
    }
    wake_.notify_all();
    // Waits for any operation in progress to finish before the links are taken down.
    ControlScope control(*this, true);
    DisconnectParentUnderControl();
    bool joinedParent;
    {
        std::lock_guard guard(candidatesLock_);
        // Read once, before any child is told, so every child gets the same flag.
        joinedParent = !serverEndpoint_.SameAs(ownEndpoint_);
    }
    for (std::uint32_t i = 0; i < childCount_; ++i) {
        DisconnectChild(i, joinedParent);
    }
    {
        std::lock_guard lock(waitLock_);
        // Set under waitLock_, so the probe thread's wait sees it.
        stopProbe_ = true;
    }
    wake_.notify_all();
    // The probe and session threads are stopped before the receive thread, and every thread is
    // joined before the slots are freed, so no thread still holds a slot when children_ is
    // cleared.
    if (probeThread_.joinable()) {
        probeThread_.join();
    }
    StopSessionThread();
    options_.link->StopReceive();
    if (receiveThread_.joinable()) {
        receiveThread_.join();
    }
    childCount_ = 0;
    children_.clear();
    halfOpen_.clear();
}

bool UDP::Connect(const char* host, std::uint16_t port, const void* data, std::uint16_t size)
{
    // Refused before waiting for the control, once Close has begun or on an object that never
    // opened.
    if (!open_ || closed_) {
        return false;
    }
    ControlScope control(*this, false);
    return control.held && ConnectUnderControl(host, port, data, size);
}

// A null host keeps the current server. A size of 0xFFFF keeps the last request data, and null
// data with any other size sends an empty request. When the host cannot be resolved, the old
// session is already stopped and the parent closed, and nothing new starts.
bool UDP::ConnectUnderControl(const char* host, std::uint16_t port, const void* data, std::uint16_t size)
{
    StopSessionThread();
    LeaveParent();
    std::optional<Host::Ipv4Endpoint> resolved;
    if (host != nullptr) {
        // The state is set to Closed before name resolution, which may take time, so a session or
        // probe reading the parent meanwhile sees no link.
        parent_.Hold()->state = Closed;
        resolved = Host::ResolveUdp4(host, port);
        if (!resolved) {
            return false;
        }
    }
    {
        const PeerSlot::Held parent = parent_.Hold();
        if (size != 0xFFFF) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            parent->requestData.assign(bytes, bytes + (bytes != nullptr ? size : 0));
        }
        parent->ForgetAnswer();
    }
    if (resolved) {
        std::lock_guard guard(candidatesLock_);
        serverEndpoint_ = EndpointRecord::From(*resolved);
    }
    ReconnectUnderControl();
    return true;
}

void UDP::Reconnect()
{
    if (!open_ || closed_) {
        return;
    }
    ControlScope control(*this, false);
    if (control.held) {
        ReconnectUnderControl();
    }
}

// Each join gets a new token and new attempt secrets, and starts again from the server as its only
// candidate, invited endpoint and relay.
void UDP::ReconnectUnderControl()
{
    StopSessionThread();
    LeaveParent();
    {
        const PeerSlot::Held parent = parent_.Hold();
        parent->ForgetAnswer();
        parent->index = 0;
        parent->token = NewToken();
        parent->attemptSecret = SecureRandom64();
        parent->attemptKey = SecureRandom64();
    }
    {
        std::lock_guard guard(candidatesLock_);
        candidates_[0] = serverEndpoint_;
        candidateCount_ = 1;
        invitedEndpoint_ = serverEndpoint_;
        relayEndpoint_ = serverEndpoint_;
    }
    BeginSession();
    if (options_.threads) {
        std::lock_guard lock(waitLock_);
        // Built under the lock, so the new loop finds its own run when it looks for it.
        session_ = std::make_unique<SessionRun>();
        SessionRun& run = *session_;
        // The reference stays valid while the thread runs, because the SessionRun moves between
        // session_, endedSessions_ and toJoin only as a unique_ptr, and the object itself never
        // moves.
        run.thread = std::thread([this, &run] { SessionThreadMain(run); });
    }
}

// Stops the current run and every earlier one that can be joined. A run asked to stop from its own
// thread is only marked and kept in endedSessions_, because it cannot join itself; a later call
// from another thread joins it.
void UDP::StopSessionThread()
{
    std::vector<std::unique_ptr<SessionRun>> toJoin;
    {
        std::lock_guard lock(waitLock_);
        const std::thread::id self = std::this_thread::get_id();
        if (session_) {
            // Set under waitLock_, so PauseFor sees it at its next check.
            session_->stop = true;
            // Called from the loop's own callback: it ends by itself once the callback returns.
            (session_->thread.get_id() == self ? endedSessions_ : toJoin).push_back(std::move(session_));
        }
        for (auto it = endedSessions_.begin(); it != endedSessions_.end();) {
            if ((*it)->thread.get_id() != self) {
                toJoin.push_back(std::move(*it));
                it = endedSessions_.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& run : toJoin) {
            // Marked abandoned and listed, so that the run, if it is blocked in AcquireControl
            // while the caller holds the control, finds itself through RunOfThisThread and gives
            // up instead of deadlocking the join.
            run->abandoned = true;
            runsBeingJoined_.push_back(run.get());
        }
    }
    wake_.notify_all();
    for (const auto& run : toJoin) {
        run->thread.join();
    }
    if (!toJoin.empty()) {
        std::lock_guard lock(waitLock_);
        runsBeingJoined_.clear();
    }
    std::lock_guard guard(candidatesLock_);
    // Any SessionPass already running, including the one on an ended run's own thread, returns
    // false at its next check.
    sessionActive_ = false;
}

void UDP::DisconnectParent()
{
    ControlScope control(*this, false);
    if (control.held) {
        DisconnectParentUnderControl();
    }
}

void UDP::DisconnectParentUnderControl()
{
    StopSessionThread();
    LeaveParent();
}

// Does nothing unless the parent link is Connected. The state is set to Closed under the slot lock
// before the leave notice goes out, so probes and sends stop using the link at once.
void UDP::LeaveParent()
{
    EndpointRecord parentEndpoint;
    std::uint32_t token;
    std::uint32_t ownIndex;
    std::uint64_t secret;
    {
        const PeerSlot::Held parent = parent_.Hold();
        if (parent->state != Connected) {
            return;
        }
        parent->state = Closed;
        parentEndpoint = parent->endpoint;
        token = parent->token;
        ownIndex = parent->index;
        secret = parent->linkSecret;
    }
    Send(parentEndpoint, BuildLeaveNotice(token, static_cast<std::uint8_t>(ownIndex), secret));
}

// Returns the parent slot's raw state value.
std::uint32_t UDP::IsParentDisconnected()
{
    return parent_.Hold()->state;
}

void UDP::SendToParent(const void* data, std::uint32_t size)
{
    // Refuses payloads above kLargestPayload, and a null pointer with a non-zero size.
    if (size >= kLargestPayload + 1 || (data == nullptr && size != 0)) {
        return;
    }
    EndpointRecord to;
    std::uint32_t ownIndex;
    std::uint32_t token;
    std::uint64_t secret;
    {
        // The link's fields are copied under the slot lock, which is released before the shared
        // buffer is taken, so a send never holds both locks.
        const PeerSlot::Held parent = parent_.Hold();
        if (parent->state != Connected) {
            return;
        }
        to = parent->endpoint;
        ownIndex = parent->index;
        token = parent->token;
        secret = parent->linkSecret;
    }
    std::lock_guard guard(sendLock_);
    PutChildLinkDataHeader(sendBuffer_.data(), static_cast<std::uint8_t>(ownIndex), token, secret);
    const std::size_t header = kChildLinkDataHeader;
    if (size != 0) {
        std::memcpy(sendBuffer_.data() + header, data, size);
    }
    // Data is unreliable anyway: a refused send is dropped like a lost datagram.
    SendRaw(to, sendBuffer_.data(), size + header);
}

void UDP::SendToChild(std::uint32_t childIndex, const void* data, std::uint32_t size)
{
    PeerSlot* child = Child(childIndex);
    // An unknown child index, an oversized payload or a null pointer with a size sends nothing.
    if (child == nullptr || size > kLargestPayload || (data == nullptr && size != 0)) {
        return;
    }
    EndpointRecord to;
    std::uint32_t token;
    std::uint64_t secret;
    {
        const PeerSlot::Held held = child->Hold();
        if (held->state != Connected) {
            return;
        }
        to = held->endpoint;
        token = held->token;
        secret = held->linkSecret;
    }
    std::lock_guard guard(sendLock_);
    PutParentLinkDataHeader(sendBuffer_.data(), token, secret);
    const std::size_t header = kParentLinkDataHeader;
    if (size != 0) {
        std::memcpy(sendBuffer_.data() + header, data, size);
    }
    SendRaw(to, sendBuffer_.data(), size + header);
}

void UDP::SendToAllChildren(const void* data, std::uint32_t size)
{
    if (size > kLargestPayload || (data == nullptr && size != 0)) {
        return;
    }
    // Each slot checks its own state, so unconnected slots are skipped.
    for (std::uint32_t i = 0; i < childCount_; ++i) {
        SendToChild(i, data, size);
    }
}

// With a real size, this answers a Pending request: it stores the value and reply, moves the slot
// to answeredState and, for an acceptance, links it with a new secret. A size of -1 resends the
// stored answer, but only when the slot already holds that answer and is Connected or Rejected.
void UDP::Answer(std::uint32_t childIndex, std::uint32_t value, const void* data, std::int32_t size,
                 PeerState answeredState, bool pacePieces)
{
    PeerSlot* child = Child(childIndex);
    if (child == nullptr) {
        return;
    }
    std::vector<std::uint8_t> reply;
    EndpointRecord to;
    std::uint32_t token;
    std::uint32_t answerValue;
    std::uint64_t attemptSecret;
    std::uint64_t linkSecret;
    bool continues;
    {
        const PeerSlot::Held held = child->Hold();
        const std::uint32_t state = held->state;
        if (size != -1) {
            // The request ended before its answer (the owner heard so): the answer starts nothing.
            held->asked = false;
        }
        if (state == Pending && size != -1) {
            // An answer with a bad size or data leaves the slot Pending, with its request no
            // longer marked as asked.
            if (size < 0 || static_cast<std::uint32_t>(size) > kLargestMessage || (data == nullptr && size != 0)) {
                return;
            }
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            held->value = value;
            held->replyData.assign(bytes, bytes + size);
            // Counts as the first repeat, so a repeated request gets no second copy until
            // AnswerRepeatSpacingMs has passed.
            held->answerRepeated = true;
            held->answerRepeatedAt = Now();
            held->state = answeredState;
            if (answeredState == Connected) {
                held->Linked(held->continues);
                // A fresh secret for each link means that datagrams carrying an earlier link's
                // secret in this slot no longer match IsLink.
                held->linkSecret = SecureRandom64();
            }
        } else if (state != answeredState || (state != Connected && state != Rejected)) {
            return;
        }
        reply = held->replyData;
        to = held->endpoint;
        token = held->token;
        answerValue = held->value;
        attemptSecret = held->attemptSecret;
        linkSecret = held->linkSecret;
        continues = held->continues;
    }
    const std::uint32_t total = static_cast<std::uint32_t>(reply.size());
    // The stored reply goes out piece by piece, all built from one copy taken under the lock. With
    // pacePieces, the sender sleeps after each piece.
    for (std::uint32_t k = 0; k < FragmentCount(total); ++k) {
        const FragmentPiece piece = FragmentAt(total, k);
        const Datagram datagram =
            answeredState == Connected
                ? BuildAcceptFragment(static_cast<std::uint8_t>(childIndex), token, to, answerValue, piece, total,
                                      reply.data(), continues, attemptSecret, linkSecret)
                : BuildRejectFragment(answerValue, piece, total, reply.data(), attemptSecret);
        Send(to, datagram);
        if (pacePieces && options_.timing.fragmentPauseMs != 0) {
            Sleep(options_.timing.fragmentPauseMs);
        }
    }
    // Probed with the acceptance: the answer shows the child holds the link, and the probe sent
    // then is timed, so the new link's delay is known before the next round.
    if (answeredState == Connected && size != -1) {
        ProbeLinkNow(childIndex);
    }
}

// Sends one extra probe to a connected child outside the probe round, timed like any other probe.
void UDP::ProbeLinkNow(std::uint32_t index)
{
    PeerSlot* child = Child(index);
    if (child == nullptr) {
        return;
    }
    EndpointRecord to;
    std::uint32_t token;
    std::uint32_t now;
    std::uint64_t secret;
    {
        const PeerSlot::Held held = child->Hold();
        if (held->state != Connected) {
            return;
        }
        // As a probe of the round, whose time the answer must echo.
        now = held->SendProbe(Now());
        to = held->endpoint;
        token = held->token;
        secret = held->linkSecret;
    }
    Send(to, BuildParentProbe(token, now, secret));
}

// childIndex is not bounds-checked here, so it must name an existing slot. With the default join
// pause of 128, one slot resends at most every 64 ms, and the node-wide allowance caps all slots
// together.
void UDP::RepeatAnswer(std::uint32_t childIndex, PeerState answeredState)
{
    const std::uint32_t now = Now();
    {
        const PeerSlot::Held held = children_[childIndex]->Hold();
        // The unsigned difference stays correct across a wrap of the clock.
        if (held->answerRepeated && now - held->answerRepeatedAt < options_.timing.AnswerRepeatSpacingMs()) {
            return;
        }
        held->answerRepeated = true;
        // The time is saved even when the allowance below refuses, so a refused repeat still waits
        // out its spacing.
        held->answerRepeatedAt = now;
    }
    if (answerRepeatAllowance_.Take(now, 1)) {
        Answer(childIndex, 0, nullptr, -1, answeredState, false);
    }
}

// Closes a request still waiting for the owner's answer, and returns whether the owner was asked
// about it and so must hear that it ended.
bool UDP::CloseUnanswered(PeerFields& slot)
{
    if (slot.state != Pending) {
        return false;
    }
    slot.state = Closed;
    const bool asked = slot.asked;
    slot.asked = false;
    return asked;
}

void UDP::AcceptChild(std::uint32_t childIndex, std::uint32_t value, const void* data, std::int32_t size)
{
    Answer(childIndex, value, data, size, Connected);
}

void UDP::RejectChild(std::uint32_t childIndex, std::uint32_t value, const void* data, std::int32_t size)
{
    Answer(childIndex, value, data, size, Rejected);
}

// The flag reaches the child only if this node has joined a parent itself.
void UDP::DisconnectChild(std::uint32_t childIndex, bool flag)
{
    PeerSlot* child = Child(childIndex);
    if (child == nullptr) {
        return;
    }
    EndpointRecord to;
    std::uint32_t token;
    std::uint64_t secret;
    {
        const PeerSlot::Held held = child->Hold();
        if (held->state != Connected) {
            return;
        }
        held->state = Closed;
        to = held->endpoint;
        token = held->token;
        secret = held->linkSecret;
    }
    bool joinedParent;
    {
        std::lock_guard guard(candidatesLock_);
        joinedParent = !serverEndpoint_.SameAs(ownEndpoint_);
    }
    Send(to, BuildDisconnectNotice(token, flag && joinedParent, secret));
}

// An unknown index reads as Closed.
std::uint32_t UDP::GetChildState(std::uint32_t childIndex)
{
    PeerSlot* child = Child(childIndex);
    return child != nullptr ? child->Hold()->state : static_cast<std::uint32_t>(Closed);
}

std::uint32_t UDP::GetParentDelay()
{
    return parent_.Hold()->delay;
}

std::uint32_t UDP::GetChildDelay(std::uint32_t childIndex)
{
    PeerSlot* child = Child(childIndex);
    // An unknown index gives 0, not the unknown-delay value.
    return child != nullptr ? child->Hold()->delay : 0;
}

std::optional<std::uint32_t> UDP::ParentRoundTripShown()
{
    return parent_.Hold()->RoundTripShown(options_.timing.LongestJoinRoundTripMs());
}

std::optional<std::uint32_t> UDP::ChildRoundTripShown(std::uint32_t childIndex)
{
    PeerSlot* child = Child(childIndex);
    if (child == nullptr) return std::nullopt;
    return child->Hold()->RoundTripShown(options_.timing.LongestJoinRoundTripMs());
}

bool UDP::ParentContinues()
{
    return parent_.Hold()->continues;
}

// Shows the slot it continues only while the child is marked as continuing.
std::optional<std::uint32_t> UDP::ChildContinues(std::uint32_t childIndex)
{
    PeerSlot* child = Child(childIndex);
    if (child == nullptr) {
        return std::nullopt;
    }
    const PeerSlot::Held held = child->Hold();
    return held->continues ? std::optional(held->continuedSlot) : std::nullopt;
}

void UDP::SetReceiveCallback(IUDPReceiveCallback* callback)
{
    callback_ = callback;
}

// Shows 0 for an unknown index and for any slot that is not Connected.
std::uint8_t UDP::ChildReachable(std::uint32_t childIndex) const
{
    PeerSlot* child = Child(childIndex);
    if (child == nullptr) return 0;
    const PeerSlot::Held held = child->Hold();
    return held->state == Connected ? held->reachable : 0;
}

void UDP::ProbeThreadMain()
{
    using Clock = std::chrono::steady_clock;
    // Waits until `until`; false once the thread is to stop.
    const auto pauseUntil = [this](Clock::time_point until) {
        std::unique_lock lock(waitLock_);
        return !wake_.wait_until(lock, until, [&] { return stopProbe_; });
    };
    for (;;) {
        // A round is paced by the links there are as it begins, and never runs past its length:
        // children that join during a round are probed within it, without pauses of their own
        // once its time is spent. Paced by the count of an earlier round, a crowd that joined
        // at once would stretch the round to a pause each, and the links probed first would go
        // unprobed for about that many rounds, long enough to end them.
        std::uint32_t counted = 0;
        for (std::uint32_t i = 0; i < childCount_; ++i) {
            counted += children_[i]->Hold()->state == Connected ? 1 : 0;
        }
        // With a probeBaseMs of 1000 and 3 connected children, the interval is 1000 / 4 + 1 = 251
        // ms and the round ends 1004 ms after it began. The extra 1 keeps the interval above zero.
        const std::chrono::milliseconds interval(options_.timing.probeBaseMs / (counted + 1) + 1);
        const Clock::time_point roundEnd = Clock::now() + interval * (counted + 1);
        std::uint32_t found = 0;
        for (std::uint32_t i = 0; i < childCount_; ++i) {
            if (ProbeChild(i)) {
                ++found;
                // Pauses only after a child that was probed, and never past the end of the round.
                if (!pauseUntil(std::min(Clock::now() + interval, roundEnd))) {
                    return;
                }
            }
        }
        ProbeParent(found);
        // Waits out whatever remains of the round after the parent's probe. A round already past
        // its end goes straight on to the next.
        if (!pauseUntil(std::max(roundEnd, Clock::now()))) {
            return;
        }
    }
}

// One round without pauses, for use without threads; it returns how many children were connected.
std::uint32_t UDP::ProbeRound()
{
    std::uint32_t found = 0;
    for (std::uint32_t i = 0; i < childCount_; ++i) {
        if (ProbeChild(i)) {
            ++found;
        }
    }
    ProbeParent(found);
    return found;
}

// Returns whether the child was connected when this probe began. A Pending request also counts
// misses, and one unanswered for missLimit rounds closes.
bool UDP::ProbeChild(std::uint32_t index)
{
    const std::uint32_t missLimit = options_.timing.missLimit;
    EndpointRecord to;
    std::uint32_t token = 0;
    std::uint32_t now = 0;
    std::uint64_t secret = 0;
    bool connected = false;
    bool lost = false;
    bool unanswered = false;
    {
        const PeerSlot::Held child = children_[index]->Hold();
        if (child->state == Pending && ++child->misses >= missLimit) {
            unanswered = CloseUnanswered(*child);
        }
        connected = child->state == Connected;
        if (connected) {
            now = child->SendProbe(Now());
            to = child->endpoint;
            token = child->token;
            secret = child->linkSecret;
            // Each probe raises the miss count; when it reaches missLimit the link closes, but the
            // probe that closed it has already been built and still goes out.
            lost = ++child->misses >= missLimit;
            if (lost) {
                child->state = Closed;
            }
        }
    }
    if (connected) {
        // A refused send counts as a lost probe; the misses close the link if it stays so.
        Send(to, BuildParentProbe(token, now, secret));
    }
    // A request the owner is still deciding about has ended: it hears so, and its answer then
    // starts no child.
    if (lost || unanswered) {
        if (IUDPReceiveCallback* callback = Callback()) {
            callback->OnDisconnectChild(index);
        }
    }
    return connected;
}

// With 4 slots, 3 children connected and those children reporting 2, 0 and 1 free, it tells the
// parent 1 free slot here and 4 in the subtree.
void UDP::ProbeParent(std::uint32_t connectedChildren)
{
    // Checked first, so the child loop is skipped without a parent. The state is checked again
    // under the lock below, because it may change in between.
    if (parent_.Hold()->state != Connected) {
        return;
    }
    const std::uint32_t n = childCount_;
    // The count passed in comes from the probe round, so it is clamped to the slot count before
    // the subtraction.
    const std::uint32_t freeSlots = n - std::min(connectedChildren, n);
    std::uint32_t subtreeFree = freeSlots;
    for (std::uint32_t i = 0; i < n; ++i) {
        const PeerSlot::Held child = children_[i]->Hold();
        if (child->state == Connected) {
            subtreeFree += child->subtreeFree;
        }
    }
    EndpointRecord to;
    std::uint32_t ownIndex;
    std::uint32_t token;
    std::uint32_t now;
    std::uint64_t secret;
    bool lost;
    {
        const PeerSlot::Held parent = parent_.Hold();
        if (parent->state != Connected) {
            return;
        }
        now = parent->SendProbe(Now());
        to = parent->endpoint;
        ownIndex = parent->index;
        token = parent->token;
        secret = parent->linkSecret;
        lost = ++parent->misses >= options_.timing.missLimit;
        if (lost) {
            parent->state = Closed;
        }
    }
    Send(to, BuildChildProbe(static_cast<std::uint8_t>(ownIndex), token, freeSlots, subtreeFree, now, secret));
    if (lost) {
        if (IUDPReceiveCallback* callback = Callback()) {
            callback->OnDisconnectParent();
        }
    }
}

// Callers hold candidatesLock_.
void UDP::ResetCandidatesToServer()
{
    candidates_[0] = serverEndpoint_;
    candidateCount_ = 1;
    candidateIndex_ = 0;
    attempts_ = 0;
}

// Copies the parent's request and secrets into session fields, so passes can use them without the
// parent's lock; the request is cut to kLargestMessage. With the default timings, passLimit_ is
// (32 + 1) * 8 = 264.
void UDP::BeginSession()
{
    {
        const PeerSlot::Held parent = parent_.Hold();
        requestMessage_ = parent->requestData;
        requestMessage_.resize(std::min<std::size_t>(requestMessage_.size(), kLargestMessage));
        attemptToken_ = parent->token;
        requestClaim_ = JoinClaim{{}, parent->lastLinkSecret};
        attemptKey0_ = parent->attemptSecret;
        attemptKey1_ = parent->attemptKey;
        parent->state = Searching;
    }
    std::lock_guard guard(candidatesLock_);
    heldProof_ = {};
    proofIssuer_ = EndpointRecord{};
    candidateIndex_ = 0;
    attempts_ = 0;
    rounds_ = 0;
    passes_ = 0;
    passLimit_ = (options_.timing.joinAttempts + 1) * options_.timing.joinRounds;
    passCeiling_ = passLimit_ + options_.timing.joinAttempts + 1;
    sessionActive_ = true;
}

void UDP::SessionThreadMain(SessionRun& run)
{
    // Runs one pass per join pause until a pass returns false or the run is told to stop.
    while (SessionPass(run.stop)) {
        if (!PauseFor(options_.timing.joinPauseMs, run.stop)) {
            return;
        }
    }
}

// from names the state the session expected. If the receive thread has moved the parent on, the
// failure is dropped and the session goes on; otherwise the parent is marked Failed and the owner
// hears a rejection with value 1 and no data.
bool UDP::FailSession(std::uint32_t from)
{
    // The receive thread may have moved the link on (an invitation, an answer) meanwhile.
    if (from != Failed) {
        const PeerSlot::Held parent = parent_.Hold();
        if (parent->state != from) {
            return true;
        }
        parent->state = Failed;
    }
    {
        std::lock_guard guard(candidatesLock_);
        sessionActive_ = false;
    }
    if (IUDPReceiveCallback* callback = Callback()) {
        callback->OnConnectReject(1, nullptr, 0);
    }
    return false;
}

bool UDP::SessionStep()
{
    // SessionStep has no stop flag, and without threads the pauses between fragments are skipped.
    const bool neverStopped = false;
    return SessionPass(neverStopped);
}

// The proof issued by the target itself is used when the target is the one that issued it; any
// other target gets a secret derived from this attempt's keys and that target.
JoinProof UDP::ProofFor(const EndpointRecord& target)
{
    {
        std::lock_guard guard(candidatesLock_);
        if (proofIssuer_.SameAs(target)) return heldProof_;
    }
    return JoinProof{SecretShownTo(attemptKey0_, attemptKey1_, target), {}};
}

std::uint64_t UDP::ShownTo(const PeerFields& parent, const EndpointRecord& asked)
{
    return SecretShownTo(parent.attemptSecret, parent.attemptKey, asked);
}

// Returns whether the session needs more passes. Passes in Searching and Joining together count
// against passLimit_.
bool UDP::SessionPass(const bool& stopFlag)
{
    {
        std::lock_guard guard(candidatesLock_);
        if (!sessionActive_) {
            return false;
        }
    }
    const std::uint32_t state = parent_.Hold()->state;
    if (state == Searching || state == Joining) {
        // A join takes no more passes than the probes a silent server gets, whatever the
        // redirects and invitations on the way.
        bool spent;
        {
            std::lock_guard guard(candidatesLock_);
            spent = ++passes_ > passLimit_;
        }
        if (spent) {
            return FailSession(state);
        }
    }
    if (state == Searching) {
        EndpointRecord target;
        EndpointRecord relay;
        std::uint32_t attempt;
        bool exhausted = false;
        {
            std::lock_guard guard(candidatesLock_);
            // With the default 32 attempts, the 33rd pass moves on to the next candidate. Once
            // every candidate has had its attempts, a new round starts from the server alone, and
            // after joinRounds rounds the join fails.
            if (++attempts_ > options_.timing.joinAttempts) {
                if (++candidateIndex_ >= candidateCount_) {
                    exhausted = ++rounds_ >= options_.timing.joinRounds;
                    if (!exhausted) {
                        ResetCandidatesToServer();
                    }
                }
                attempts_ = 0;
            }
            // Clamped, so the index never reads past the candidate array.
            target = candidates_[std::min<std::uint32_t>(candidateIndex_, kCandidates - 1)];
            relay = relayEndpoint_;
            attempt = attempts_;
        }
        if (exhausted) {
            return FailSession(Searching);
        }
        // A join whose datagrams the system refuses cannot succeed: it ends as a timeout would.
        if (!Send(target, BuildJoinProbe(sessionId_, attemptToken_, ProofFor(target)))) {
            return FailSession(Searching);
        }
        // The relay is asked only after the target had time to hear two proven probes (the first
        // draws its address check): a full target redirects such a prober before its relay's
        // invitation could move the join to it.
        if (!target.SameAs(relay) && attempt > 4 && attempt % 2 == 1 &&
            !Send(relay, BuildRelayRequest(target, SecretShownTo(attemptKey0_, attemptKey1_, relay),
                                           InvitationValueFor(attemptKey0_, attemptKey1_, target)))) {
            return FailSession(Searching);
        }
        return true;
    }
    if (state == Joining) {
        EndpointRecord invited;
        {
            std::lock_guard guard(candidatesLock_);
            invited = invitedEndpoint_;
        }
        JoinClaim claim = requestClaim_;
        claim.proof = ProofFor(invited);
        {
            // The join's round trip is timed from here to the acceptance.
            const PeerSlot::Held parent = parent_.Hold();
            // Set on the first Joining pass only, so the round trip is timed from the first
            // request sent.
            if (!parent->joinAskedAt) parent->joinAskedAt = Now();
        }
        const std::uint32_t total = static_cast<std::uint32_t>(requestMessage_.size());
        for (std::uint32_t k = 0; k < FragmentCount(total); ++k) {
            const Datagram fragment =
                BuildRequestFragment(sessionId_, attemptToken_, 0, FragmentAt(total, k), total, requestMessage_.data(), claim);
            if (!Send(invited, fragment)) {
                return FailSession(Joining);
            }
            if (options_.timing.fragmentPauseMs != 0 && options_.threads &&
                !PauseFor(options_.timing.fragmentPauseMs, stopFlag)) {
                return false;
            }
        }
        bool givenUp = false;
        {
            std::lock_guard guard(candidatesLock_);
            // After joinAttempts passes without an answer, the parent is marked Failed, and the
            // next pass ends the session through FailSession(Failed).
            if (++attempts_ > options_.timing.joinAttempts) {
                ResetCandidatesToServer();
                givenUp = true;
            }
        }
        if (givenUp) {
            const PeerSlot::Held parent = parent_.Hold();
            if (parent->state == Joining) {
                parent->state = Failed;
            }
        }
        return true;
    }
    if (state == Failed) {
        return FailSession(Failed);
    }
    // Any other state, such as Connected or Closed, ends the session without telling the owner.
    std::lock_guard guard(candidatesLock_);
    sessionActive_ = false;
    return false;
}

}  // namespace GX4
