#include "network/transport/UDP.h"

#include "host/os/Timer.h"
#include "host/udp/UdpSocket.h"

#include <algorithm>
#include <cstring>

namespace GX4 {

EndpointRecord UDP::PeerSlot::Endpoint() const
{
    std::lock_guard guard(lock);
    return endpoint;
}

void UDP::PeerSlot::AddDelaySample(std::uint16_t sample)
{
    std::lock_guard guard(lock);
    samples[sampleNext] = sample;
    sampleNext = (sampleNext + 1) % kDelaySamples;
    sampleCount = std::min<std::uint32_t>(sampleCount + 1, kDelaySamples);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < sampleCount; ++i) {
        sum += samples[i];
    }
    delay = sum / sampleCount;
}

UDP::UDP() : UDP(Options{}) {}

UDP::UDP(Options options) : options_(std::move(options))
{
    if (!options_.link) {
        options_.link = std::make_shared<Host::UdpSocket>();
    }
    if (!options_.clock) {
        options_.clock = [] { return static_cast<std::uint32_t>(timeGetTime()); };
    }
}

UDP::~UDP()
{
    Close();
    options_.link->Close();
}

std::uint32_t UDP::Now() const
{
    return options_.clock();
}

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
    return options_.link->Send(to.ToIpv4(), data, size);
}

bool UDP::Send(const EndpointRecord& to, const Datagram& datagram)
{
    return SendRaw(to, datagram.data(), datagram.size());
}

bool UDP::PauseFor(std::uint32_t milliseconds, const bool& stopFlag)
{
    std::unique_lock lock(waitLock_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return stopFlag; });
}

bool UDP::Open(std::uint32_t childCount, std::uint16_t port, const char* sessionName)
{
    if (open_ || childCount > kMostChildren) {
        return false;
    }
    const std::uint16_t bound = options_.link->Open(
        port, [this](const Host::Ipv4Endpoint& from, const std::uint8_t* data, std::size_t size) {
            Dispatch(EndpointRecord::From(from), data, size);
        });
    if (bound == 0) {
        return false;
    }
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
    sendBuffer_.assign(kBufferBytes, 0);
    open_ = true;
    if (options_.threads) {
        receiveThread_ = std::thread([this] { options_.link->RunReceive(); });
        probeThread_ = std::thread([this] { ProbeThreadMain(); });
    }
    return true;
}

void UDP::Close()
{
    if (!open_ || closed_.exchange(true)) {
        return;
    }
    DisconnectParent();
    bool joinedParent;
    {
        std::lock_guard guard(candidatesLock_);
        joinedParent = !serverEndpoint_.SameAs(ownEndpoint_);
    }
    for (std::uint32_t i = 0; i < childCount_; ++i) {
        DisconnectChild(i, joinedParent);
    }
    {
        std::lock_guard lock(waitLock_);
        stopProbe_ = true;
    }
    wake_.notify_all();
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
}

bool UDP::Connect(const char* host, std::uint16_t port, const void* data, std::uint16_t size)
{
    if (!open_ || closed_) {
        return false;
    }
    StopSessionThread();
    std::optional<Host::Ipv4Endpoint> resolved;
    if (host != nullptr) {
        parent_.state = Closed;
        resolved = Host::ResolveUdp4(host, port);
        if (!resolved) {
            return false;
        }
    }
    {
        std::lock_guard guard(parent_.lock);
        if (size != 0xFFFF) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            parent_.requestData.assign(bytes, bytes + (bytes != nullptr ? size : 0));
        }
        parent_.replyData.clear();
        parent_.replyMask = FragmentMask();
    }
    if (resolved) {
        std::lock_guard guard(candidatesLock_);
        serverEndpoint_ = EndpointRecord::From(*resolved);
    }
    Reconnect();
    return true;
}

void UDP::Reconnect()
{
    if (!open_ || closed_) {
        return;
    }
    StopSessionThread();
    {
        std::lock_guard guard(parent_.lock);
        parent_.replyData.clear();
        parent_.replyMask = FragmentMask();
    }
    parent_.index = 0;
    parent_.token = Now();
    {
        std::lock_guard guard(candidatesLock_);
        candidates_[0] = serverEndpoint_;
        candidateCount_ = 1;
        invitedEndpoint_ = serverEndpoint_;
        relayEndpoint_ = serverEndpoint_;
    }
    BeginSession();
    if (options_.threads) {
        sessionThread_ = std::thread([this] { SessionThreadMain(); });
    }
}

void UDP::StopSessionThread()
{
    {
        std::lock_guard lock(waitLock_);
        stopSession_ = true;
    }
    wake_.notify_all();
    if (sessionThread_.joinable()) {
        if (sessionThread_.get_id() == std::this_thread::get_id()) {
            // Called from the join loop's own callback: it ends on its own after the call.
            sessionThread_.detach();
        } else {
            sessionThread_.join();
        }
    }
    sessionActive_ = false;
    std::lock_guard lock(waitLock_);
    stopSession_ = false;
}

void UDP::DisconnectParent()
{
    StopSessionThread();
    EndpointRecord parentEndpoint;
    {
        std::lock_guard guard(parent_.lock);
        std::uint32_t connected = Connected;
        if (!parent_.state.compare_exchange_strong(connected, Closed)) {
            return;
        }
        parentEndpoint = parent_.endpoint;
    }
    Send(parentEndpoint, BuildLeaveNotice(parent_.token, static_cast<std::uint8_t>(parent_.index)));
}

std::uint32_t UDP::IsParentDisconnected()
{
    return parent_.state;
}

void UDP::SendToParent(const void* data, std::uint32_t size)
{
    if (parent_.state != Connected || size >= kLargestPayload + 1 || (data == nullptr && size != 0)) {
        return;
    }
    const EndpointRecord to = parent_.Endpoint();
    std::lock_guard guard(sendLock_);
    sendBuffer_[0] = static_cast<std::uint8_t>(PacketKind::ChildData);
    sendBuffer_[1] = static_cast<std::uint8_t>(parent_.index);
    if (size != 0) {
        std::memcpy(sendBuffer_.data() + 2, data, size);
    }
    // Data is unreliable anyway: a refused send is dropped like a lost datagram.
    SendRaw(to, sendBuffer_.data(), size + 2);
}

void UDP::SendToChild(std::uint32_t childIndex, const void* data, std::uint32_t size)
{
    PeerSlot* child = Child(childIndex);
    if (child == nullptr || child->state != Connected || size > kLargestPayload || (data == nullptr && size != 0)) {
        return;
    }
    const EndpointRecord to = child->Endpoint();
    std::lock_guard guard(sendLock_);
    sendBuffer_[0] = static_cast<std::uint8_t>(PacketKind::ParentData);
    if (size != 0) {
        std::memcpy(sendBuffer_.data() + 1, data, size);
    }
    SendRaw(to, sendBuffer_.data(), size + 1);
}

void UDP::SendToAllChildren(const void* data, std::uint32_t size)
{
    if (size > kLargestPayload || (data == nullptr && size != 0)) {
        return;
    }
    for (std::uint32_t i = 0; i < childCount_; ++i) {
        SendToChild(i, data, size);
    }
}

void UDP::Answer(std::uint32_t childIndex, std::uint32_t value, const void* data, std::int32_t size,
                 PeerState answeredState)
{
    PeerSlot* child = Child(childIndex);
    if (child == nullptr) {
        return;
    }
    std::vector<std::uint8_t> reply;
    EndpointRecord to;
    std::uint32_t token;
    std::uint32_t answerValue;
    {
        std::lock_guard guard(child->lock);
        const std::uint32_t state = child->state;
        if (state == Pending && size != -1) {
            if (size < 0 || static_cast<std::uint32_t>(size) > kLargestMessage || (data == nullptr && size != 0)) {
                return;
            }
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            child->value = value;
            child->replyData.assign(bytes, bytes + size);
            child->state = answeredState;
        } else if (state != answeredState || (state != Connected && state != Rejected)) {
            return;
        }
        reply = child->replyData;
        to = child->endpoint;
        token = child->token;
        answerValue = child->value;
    }
    const std::uint32_t total = static_cast<std::uint32_t>(reply.size());
    for (std::uint32_t k = 0; k < FragmentCount(total); ++k) {
        const FragmentPiece piece = FragmentAt(total, k);
        const Datagram datagram =
            answeredState == Connected
                ? BuildAcceptFragment(static_cast<std::uint8_t>(childIndex), token, to, answerValue, piece, total,
                                      reply.data())
                : BuildRejectFragment(answerValue, piece, total, reply.data());
        Send(to, datagram);
        if (options_.timing.fragmentPauseMs != 0) {
            Sleep(options_.timing.fragmentPauseMs);
        }
    }
}

void UDP::AcceptChild(std::uint32_t childIndex, std::uint32_t value, const void* data, std::int32_t size)
{
    Answer(childIndex, value, data, size, Connected);
}

void UDP::RejectChild(std::uint32_t childIndex, std::uint32_t value, const void* data, std::int32_t size)
{
    Answer(childIndex, value, data, size, Rejected);
}

void UDP::DisconnectChild(std::uint32_t childIndex, bool flag)
{
    PeerSlot* child = Child(childIndex);
    if (child == nullptr) {
        return;
    }
    EndpointRecord to;
    {
        std::lock_guard guard(child->lock);
        std::uint32_t connected = Connected;
        if (!child->state.compare_exchange_strong(connected, Closed)) {
            return;
        }
        to = child->endpoint;
    }
    bool joinedParent;
    {
        std::lock_guard guard(candidatesLock_);
        joinedParent = !serverEndpoint_.SameAs(ownEndpoint_);
    }
    Send(to, BuildDisconnectNotice(child->token, flag && joinedParent));
}

std::uint32_t UDP::GetChildState(std::uint32_t childIndex)
{
    const PeerSlot* child = Child(childIndex);
    return child != nullptr ? child->state.load() : static_cast<std::uint32_t>(Closed);
}

std::uint32_t UDP::GetParentDelay()
{
    return parent_.delay;
}

std::uint32_t UDP::GetChildDelay(std::uint32_t childIndex)
{
    const PeerSlot* child = Child(childIndex);
    return child != nullptr ? child->delay.load() : 0;
}

void UDP::SetReceiveCallback(IUDPReceiveCallback* callback)
{
    callback_ = callback;
}

std::uint8_t UDP::ChildReachable(std::uint32_t childIndex) const
{
    const PeerSlot* child = Child(childIndex);
    return child != nullptr ? child->reachable.load() : 0;
}

void UDP::ProbeThreadMain()
{
    std::uint32_t connected = 0;
    for (;;) {
        const std::uint32_t interval = options_.timing.probeBaseMs / (connected + 1) + 1;
        std::uint32_t found = 0;
        for (std::uint32_t i = 0; i < childCount_; ++i) {
            if (ProbeChild(i)) {
                ++found;
                if (!PauseFor(interval, stopProbe_)) {
                    return;
                }
            }
        }
        ProbeParent(found);
        connected = found;
        if (!PauseFor(interval, stopProbe_)) {
            return;
        }
    }
}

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

bool UDP::ProbeChild(std::uint32_t index)
{
    PeerSlot& child = *children_[index];
    const std::uint32_t state = child.state;
    if (state == Connected) {
        const std::uint32_t now = Now();
        child.probeTime = now;
        // A refused send counts as a lost probe; the misses close the link if it stays so.
        Send(child.Endpoint(), BuildParentProbe(child.token, now));
        if (child.misses.fetch_add(1) + 1 >= options_.timing.missLimit) {
            std::uint32_t expected = Connected;
            if (child.state.compare_exchange_strong(expected, Closed)) {
                if (IUDPReceiveCallback* callback = Callback()) {
                    callback->OnDisconnectChild(index);
                }
            }
        }
        return true;
    }
    if (state == Pending && child.misses.fetch_add(1) + 1 >= options_.timing.missLimit) {
        std::uint32_t expected = Pending;
        child.state.compare_exchange_strong(expected, Closed);
    }
    return false;
}

void UDP::ProbeParent(std::uint32_t connectedChildren)
{
    if (parent_.state != Connected) {
        return;
    }
    const std::uint32_t n = childCount_;
    const std::uint32_t freeSlots = n - std::min(connectedChildren, n);
    std::uint32_t subtreeFree = freeSlots;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (children_[i]->state == Connected) {
            subtreeFree += children_[i]->subtreeFree;
        }
    }
    const std::uint32_t now = Now();
    parent_.probeTime = now;
    Send(parent_.Endpoint(),
         BuildChildProbe(static_cast<std::uint8_t>(parent_.index), parent_.token, freeSlots, subtreeFree, now));
    if (parent_.misses.fetch_add(1) + 1 >= options_.timing.missLimit) {
        std::uint32_t expected = Connected;
        if (parent_.state.compare_exchange_strong(expected, Closed)) {
            if (IUDPReceiveCallback* callback = Callback()) {
                callback->OnDisconnectParent();
            }
        }
    }
}

void UDP::ResetCandidatesToServer()
{
    candidates_[0] = serverEndpoint_;
    candidateCount_ = 1;
    candidateIndex_ = 0;
    attempts_ = 0;
}

void UDP::BeginSession()
{
    std::vector<std::uint8_t> request;
    {
        std::lock_guard guard(parent_.lock);
        request = parent_.requestData;
    }
    const std::uint32_t token = parent_.token;
    const std::uint32_t total = static_cast<std::uint32_t>(std::min<std::size_t>(request.size(), kLargestMessage));
    requestFragments_.clear();
    for (std::uint32_t k = 0; k < FragmentCount(total); ++k) {
        requestFragments_.push_back(BuildRequestFragment(sessionId_, token, 0, FragmentAt(total, k), total,
                                                         request.data()));
    }
    joinProbe_ = BuildJoinProbe(sessionId_, token);
    parent_.state = Searching;
    {
        std::lock_guard guard(candidatesLock_);
        candidateIndex_ = 0;
        attempts_ = 0;
        rounds_ = 0;
    }
    sessionActive_ = true;
}

void UDP::SessionThreadMain()
{
    while (SessionStep()) {
        if (!PauseFor(options_.timing.joinPauseMs, stopSession_)) {
            return;
        }
    }
}

bool UDP::FailSession(std::uint32_t from)
{
    // The receive thread may have moved the link on (an invitation, an answer) meanwhile.
    if (from != Failed && !parent_.state.compare_exchange_strong(from, Failed)) {
        return true;
    }
    sessionActive_ = false;
    if (IUDPReceiveCallback* callback = Callback()) {
        callback->OnConnectReject(1, nullptr, 0);
    }
    return false;
}

bool UDP::SessionStep()
{
    if (!sessionActive_) {
        return false;
    }
    const std::uint32_t state = parent_.state;
    if (state == Searching) {
        EndpointRecord target;
        EndpointRecord relay;
        std::uint32_t attempt;
        bool exhausted = false;
        {
            std::lock_guard guard(candidatesLock_);
            if (++attempts_ > options_.timing.joinAttempts) {
                if (++candidateIndex_ >= candidateCount_) {
                    exhausted = ++rounds_ >= options_.timing.joinRounds;
                    if (!exhausted) {
                        ResetCandidatesToServer();
                    }
                }
                attempts_ = 0;
            }
            target = candidates_[std::min<std::uint32_t>(candidateIndex_, kCandidates - 1)];
            relay = relayEndpoint_;
            attempt = attempts_;
        }
        if (exhausted) {
            return FailSession(Searching);
        }
        // A join whose datagrams the system refuses cannot succeed: it ends as a timeout would.
        if (!Send(target, joinProbe_)) {
            return FailSession(Searching);
        }
        if (!target.SameAs(relay) && attempt > 2 && attempt % 2 == 1 &&
            !Send(relay, BuildEndpointDatagram(PacketKind::RelayRequest, 0, target))) {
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
        for (const Datagram& fragment : requestFragments_) {
            if (!Send(invited, fragment)) {
                return FailSession(Joining);
            }
            if (options_.timing.fragmentPauseMs != 0 && options_.threads &&
                !PauseFor(options_.timing.fragmentPauseMs, stopSession_)) {
                return false;
            }
        }
        std::lock_guard guard(candidatesLock_);
        if (++attempts_ > options_.timing.joinAttempts) {
            ResetCandidatesToServer();
            std::uint32_t joining = Joining;
            parent_.state.compare_exchange_strong(joining, Failed);
        }
        return true;
    }
    if (state == Failed) {
        return FailSession(Failed);
    }
    sessionActive_ = false;
    return false;
}

}  // namespace GX4
