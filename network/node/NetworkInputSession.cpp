#include "network/node/NetworkInputSession.h"

#include "core/files/LittleEndian.h"
#include "core/files/ByteCursor.h"
#include "core/script/bind/Sqrat.h"
#include "engine/input/InputDeviceOfValue.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "network/node/NetworkLimits.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace Orrery {

namespace {

using Frames = NodeMessages::FramesFields;
using SessionStart = NodeMessages::SessionStartFields;

// lo of a frame that ends at hi.
std::uint32_t FirstOf(std::uint32_t hi)
{
    return hi >= NetworkInputSession::kFrameWords ? hi - NetworkInputSession::kFrameWords : 0;
}

// What a peer that holds acknowledged words can take next (never wraps).
std::uint32_t Capped(std::uint32_t hi, std::uint32_t acknowledged)
{
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(hi, std::uint64_t{acknowledged} + NetworkInputSession::kFrameWords));
}

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void NetworkInputSession::SetLocalDevice(HSQUIRRELVM v, const HSQOBJECT& deviceObject)
{
    localDevice = GetInputDevice(v, deviceObject);
}

void NetworkInputSession::Init(HSQUIRRELVM v, std::uint32_t count, bool keptFlag, const HSQOBJECT& deviceObject,
                               Sqrat::Object& deviceArray)
{
    SetLocalDevice(v, deviceObject);
    flag = keptFlag;
    deviceCount = static_cast<std::uint8_t>(count);
    peerOfDevice.assign(count, 0);
    recorder = Sqrat::SharedPoolAllocator<InputRecorder>::Make(v);
    devices.clear();
    sq_newarray(v, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto device = Sqrat::SharedPoolAllocator<InputSingle>::Make(v);
        devices.push_back(device);
        recorder->SetDevice(i, device);
        recorder->ClearDevice(i);
        recorder->BeginPlay(i);
        Sqrat::PushVar(v, device);
        sq_arrayappend(v, -2);
    }
    deviceArray = Sqrat::Object::FromStack(v, -1);
    sq_pop(v, 1);
    frameBuffer.assign(FrameBytes(), 0);
    resendBuffer.assign(FrameBytes(), 0);
    relayBuffer_.assign(FrameBytes(), 0);
    receiveRelayBuffer_.assign(FrameBytes(), 0);
}

NetworkInputSession::Peer& NetworkInputSession::AddPeer(std::function<void(const std::uint8_t*, std::uint32_t)> send,
                                                        std::function<std::uint32_t()> delay)
{
    auto peer = std::make_unique<Peer>();
    peer->send = std::move(send);
    peer->delay = std::move(delay);
    peers.push_back(std::move(peer));
    return *peers.back();
}

void NetworkInputSession::Start(std::uint8_t index, std::uint32_t sessionId, std::uint32_t startedOn)
{
    localIndex = index;
    parentPeer = startedOn;
    id = sessionId;  // last: the game thread exchanges once it sees an id
}

void NetworkInputSession::Leave()
{
    left_ = true;
    playEnded_ = true;
    EndDevices();
}

bool NetworkInputSession::AnnounceStart()
{
    bool none = true;
    const std::uint32_t current = id;
    for (std::size_t k = 0; k < peers.size(); ++k) {
        if (peers[k]->sessionId == current) continue;
        std::uint8_t message[SessionStart::kBytes] = {NodeMessages::InputSessionStart};
        message[SessionStart::kDeviceCountAt] = deviceCount;
        message[SessionStart::kReceiverIndexAt] = static_cast<std::uint8_t>(k + 1);
        GX4::StoreU32(message + SessionStart::kIdAt, current);
        peers[k]->send(message, sizeof message);
        none = false;
    }
    return none;
}

std::uint32_t NetworkInputSession::Lead() const
{
    std::uint32_t lead = 0;
    for (const auto& peer : peers) lead = std::max(lead, ((peer->delay() >> 1) + 15) >> 4);
    return lead;
}

std::uint32_t NetworkInputSession::Written(std::uint32_t device) const
{
    const auto record = recorder ? recorder->GetDeviceRecord(device) : nullptr;
    return record ? record->wordCount.load(std::memory_order_acquire) : 0;
}

std::uint32_t NetworkInputSession::Played(std::uint32_t device) const
{
    const auto record = recorder ? recorder->GetDeviceRecord(device) : nullptr;
    return record ? record->playPosition.load(std::memory_order_acquire) : 0;
}

std::uint32_t NetworkInputSession::FramesAvailable()
{
    std::uint32_t available = kFrameWords;
    for (std::uint32_t i = 0; i < deviceCount; ++i) available = std::min(available, Written(i) - Played(i));
    return available;
}

void NetworkInputSession::WriteFrames(std::vector<std::uint8_t>& buffer, std::uint32_t device, std::uint32_t hi)
{
    buffer[NodeMessages::kKindAt] = NodeMessages::InputFrames;
    buffer[Frames::kSenderAt] = static_cast<std::uint8_t>(device);
    GX4::StoreU32(buffer.data() + Frames::kIdAt, id);
    for (std::uint32_t i = 0; i < deviceCount; ++i) GX4::StoreU32(buffer.data() + Frames::CountAt(i), Written(i));
    std::array<std::uint16_t, kFrameWords> words{};
    recorder->ReadWords(device, words, FirstOf(hi), hi);
    for (std::uint32_t w = 0; w < kFrameWords; ++w) GX4::StoreU16(buffer.data() + Frames::WordAt(w), words[w]);
    GX4::StoreU32(buffer.data() + Frames::CountAt(device), hi);
}

void NetworkInputSession::Exchange()
{
    if (id == 0 || !recorder) return;
    lastExchangeMs_ = std::max<std::int64_t>(NowMs(), 1);
    const std::uint8_t local = localIndex;
    const std::uint32_t written = Written(local);
    bool record = written - Played(local) <= Lead() + 1;
    for (const auto& peer : peers) {
        if (std::uint64_t{peer->acknowledged} + kFrameWords <= written) record = false;
    }
    if (record) recorder->PushWord(local, localDevice ? GX4::InputRecorder::PackState(*localDevice->GetState()) : 0);

    // Each peer is offered at most what the earlier ones were.
    std::uint32_t hi = Written(local);
    for (std::size_t k = 0; k < peers.size(); ++k) {
        Peer& peer = *peers[k];
        hi = Capped(hi, peer.acknowledged);
        WriteFrames(frameBuffer, local, hi);
        // A client's words reach the other children through the server.
        if (deviceCount > 2 && peer.held.empty()) {
            SendOnTwoHopPath(peer, frameBuffer);
        } else {
            peer.send(frameBuffer.data(), FrameBytes());
        }
        if (!peer.held.empty()) Relay(peer, static_cast<std::uint32_t>(k + 1), relayBuffer_);
    }
}

void NetworkInputSession::Relay(Peer& peer, std::uint32_t peerDevice, std::vector<std::uint8_t>& buffer)
{
    for (std::uint32_t d = 0; d < deviceCount; ++d) {
        if (d == localIndex || d == peerDevice) continue;
        const std::uint32_t written = Written(d);
        const std::uint32_t held = peer.held[d];
        if (held >= written) continue;
        WriteFrames(buffer, d, Capped(written, held));
        peer.send(buffer.data(), FrameBytes());
    }
}

void NetworkInputSession::ResendToPeer(std::uint32_t senderIndex)
{
    if (id == 0 || senderIndex >= peerOfDevice.size() || peerOfDevice[senderIndex] >= peers.size()) return;
    Peer& peer = *peers[peerOfDevice[senderIndex]];
    const std::uint32_t acknowledged = peer.acknowledged;
    const std::uint32_t written = Written(localIndex);
    if (acknowledged >= written) return;
    WriteFrames(resendBuffer, localIndex, Capped(written, acknowledged));
    peer.send(resendBuffer.data(), FrameBytes());
}

bool NetworkInputSession::FramesFit(const std::uint8_t* data, std::uint32_t size, int fromChild) const
{
    if (size < FrameBytes()) return false;
    const std::uint8_t sender = data[Frames::kSenderAt];
    if (sender >= deviceCount || peerOfDevice[sender] >= peers.size()) return false;
    // This node records its own device's words; a peer never speaks for them.
    if (fromChild < 0) return sender != localIndex;
    return sender == static_cast<std::uint32_t>(fromChild) + 1;
}

bool NetworkInputSession::ReceiveFrames(const std::uint8_t* data, std::uint32_t size, int fromChild,
                                       const std::function<bool()>& takeAnswer)
{
    if (!FramesFit(data, size, fromChild)) return false;
    const std::uint8_t sender = data[Frames::kSenderAt];
    Peer& peer = *peers[peerOfDevice[sender]];
    const auto countOf = [data](std::uint32_t device) { return GX4::LoadU32(data + Frames::CountAt(device)); };
    // What the peer holds is kept current in a match left too: the answers go by it.
    peer.sessionId = GX4::LoadU32(data + Frames::kIdAt);
    peer.acknowledged = countOf(localIndex);
    for (std::uint32_t i = 0; i < peer.held.size() && i < deviceCount; ++i) peer.held[i] = countOf(i);
    if (left_) {
        // The game plays no more of this match, so the peer's words are not kept; a peer still
        // finishing it gets the words it lacks.
        AnswerAfterPlay(peer, sender, takeAnswer);
        return true;
    }
    const std::uint32_t hi = countOf(sender);
    // However far ahead a peer sends, the node holds at most so many words a device beyond its
    // play; an honest peer sends them again (from what the node says it holds) as play goes on.
    if (hi > std::uint64_t{Played(sender)} + NetworkLimits::kMostWordsAhead) {
        if (!peer.refusedAhead.exchange(true)) {
            std::fprintf(stderr,
                         "network: lockstep input more than %u words ahead of play refused (match %u, device %u, "
                         "words to %u, played %u)\n",
                         NetworkLimits::kMostWordsAhead, id.load(), sender, hi, Played(sender));
        }
        AnswerAfterPlay(peer, sender, takeAnswer);
        return true;
    }
    std::array<std::uint16_t, kFrameWords> words{};
    for (std::uint32_t w = 0; w < kFrameWords; ++w) words[w] = GX4::LoadU16(data + Frames::WordAt(w));
    const std::uint32_t lo = FirstOf(hi);
    const std::uint32_t before = Written(sender);
    recorder->AppendWords(sender, std::span<const std::uint16_t>(words.data(), hi - lo), lo, hi);
    // Waiting for the next exchange would add up to a tick to the two-hop path, and a local word
    // only runs lead + 2 steps ahead of its playback: the other children get new words at once.
    if (fromChild >= 0 && !peer.held.empty() && Written(sender) != before) RelayReceived(sender);
    AnswerAfterPlay(peer, sender, takeAnswer);
    return true;
}

bool NetworkInputSession::PlayStopped(std::int64_t now) const
{
    if (playEnded_) return true;
    // A match the game never exchanged in has not begun for it: nothing of it is owed yet.
    const std::int64_t last = lastExchangeMs_;
    return last != 0 && now - last > kStoppedAfterMs;
}

void NetworkInputSession::AnswerAfterPlay(Peer& peer, std::uint8_t sender, const std::function<bool()>& takeAnswer)
{
    // Frames go out only inside SyncInput: once the game has played its last step and stopped
    // calling it, a peer still short of the last words would wait for ever. Its frames keep
    // coming while it waits, and each is answered with what it lacks, at a bounded rate.
    if (!PlayStopped(NowMs()) || !takeAnswer()) return;
    ResendToPeer(sender);
    if (!peer.held.empty()) Relay(peer, sender, receiveRelayBuffer_);
}

void NetworkInputSession::RelayReceived(std::uint32_t device)
{
    const std::uint32_t written = Written(device);
    const std::uint32_t current = id;
    for (std::size_t k = 0; k < peers.size(); ++k) {
        Peer& other = *peers[k];
        if (k + 1 == device || other.held.empty() || other.sessionId != current) continue;
        const std::uint32_t held = other.held[device];
        if (held >= written) continue;
        WriteFrames(receiveRelayBuffer_, device, Capped(written, held));
        SendOnTwoHopPath(other, receiveRelayBuffer_);
    }
}

void NetworkInputSession::SendOnTwoHopPath(Peer& peer, const std::vector<std::uint8_t>& buffer)
{
    // A two-hop path has no step to spare at the delay the lead is measured for, so one lost
    // datagram on it would cost every player a step; a second copy makes that rare. The
    // receiver stores nothing twice.
    peer.send(buffer.data(), FrameBytes());
    peer.send(buffer.data(), FrameBytes());
}

void NetworkInputSession::EndDevices()
{
    if (!recorder) return;
    for (std::uint32_t i = 0; i < deviceCount; ++i) recorder->EndDevice(i);
}

}  // namespace Orrery
