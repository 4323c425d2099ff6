// Spectator streaming of a node: broadcasting a match, playing one from the parent and passing
// it on to the node's own children.

#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkNode.h"
#include "network/node/NetworkStreamingSession.h"

#include "core/files/LittleEndian.h"
#include "core/files/ByteCursor.h"
#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/Sqrat.h"
#include "core/system/ISystem.h"
#include "engine/input/InputRecorder.h"
#include "network/node/PeerTableBody.h"
#include "network/node/ScriptInstance.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace Orrery {

namespace {

using Request = NodeMessages::StreamRequestFields;
using Input = NodeMessages::StreamInputFields;
using End = NodeMessages::StreamEndFields;

constexpr std::uint32_t kStreamWords = 24;
constexpr std::uint32_t kStreamInputHeader = Input::kFixedBytes;
constexpr std::uint32_t kRangeBytes = Input::kRangeBytes;
constexpr std::uint32_t kStreamInputRoom = NetworkNode::kLargestMessage - kStreamInputHeader;
// Words a device in a match too large for one StreamInput gets in each of its messages.
constexpr std::uint32_t kSharedMessageWords = 8;

// Words per device in a StreamInput of `devices` devices: 24, fewer when many devices would not
// fit a datagram, 0 when not even one word each would.
std::uint32_t StreamWordsPerDevice(std::uint32_t devices)
{
    const std::uint32_t room = kStreamInputRoom / devices;
    return room < kRangeBytes ? 0 : std::min(kStreamWords, (room - kRangeBytes) / 2);
}

// How an answer cuts a match's devices into StreamInput messages: up to 127 devices all go in
// one message (its first device 0), more in several of about equal size, each naming its first
// device in the u16 at offset 2.
struct StreamBlocks {
    std::uint32_t devicesPerMessage;
    std::uint32_t wordsPerDevice;
};

StreamBlocks BlocksOf(std::uint32_t deviceCount)
{
    if (const std::uint32_t words = StreamWordsPerDevice(deviceCount); words > 0) return {deviceCount, words};
    const std::uint32_t most = kStreamInputRoom / (kRangeBytes + 2 * kSharedMessageWords);
    const std::uint32_t messages = (deviceCount + most - 1) / most;
    const std::uint32_t devices = (deviceCount + messages - 1) / messages;
    return {devices, StreamWordsPerDevice(devices)};
}

// Steps a spectator holds and has not played: the fewest words waiting on any device.
std::uint32_t Buffered(NetworkInputSession& session)
{
    std::uint32_t buffered = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t i = 0; i < session.deviceCount; ++i) {
        buffered = std::min(buffered, session.Written(i) - session.Played(i));
    }
    return buffered;
}

bool AnyDeviceEnded(NetworkInputSession& session)
{
    for (std::uint32_t i = 0; i < session.deviceCount; ++i) {
        const auto record = session.recorder ? session.recorder->GetDeviceRecord(i) : nullptr;
        if (record && record->finished.load(std::memory_order_acquire)) return true;
    }
    return false;
}

// The answer to a spectator's request for words of session (data holds one count per device):
// StreamInput messages of the words it lacks, a StreamEnd once it holds every streamable word of
// a finished match, or nothing. A broadcaster streams its own match's words once played; a
// spectator passes on all it holds, since its parent sent only words that were played.
std::vector<std::vector<std::uint8_t>> StreamAnswer(const std::uint8_t* data, NetworkInputSession& session,
                                                    bool ownMatch, bool ended)
{
    const std::uint32_t devices = session.deviceCount;
    const std::uint32_t sessionId = session.id;
    const auto held = [data](std::uint32_t i) { return GX4::LoadU32(data + Request::CountAt(i)); };
    const auto streamable = [&](std::uint32_t i) { return ownMatch ? session.Played(i) : session.Written(i); };
    bool everything = true;
    for (std::uint32_t i = 0; i < devices && everything; ++i) {
        const auto record = session.recorder->GetDeviceRecord(i);
        everything = record && held(i) >= streamable(i) && (record->finished.load(std::memory_order_acquire) || ended);
    }
    if (everything) {
        std::vector<std::uint8_t> end(End::kBytes, 0);
        end[NodeMessages::kKindAt] = NodeMessages::StreamEnd;
        GX4::StoreU32(end.data() + End::kIdAt, sessionId);
        return {end};
    }
    const StreamBlocks blocks = BlocksOf(devices);
    std::vector<std::vector<std::uint8_t>> answer;
    std::vector<std::uint16_t> words(blocks.wordsPerDevice);
    for (std::uint32_t first = 0; first < devices; first += blocks.devicesPerMessage) {
        const std::uint32_t count = std::min(blocks.devicesPerMessage, devices - first);
        std::vector<std::uint8_t> message(kStreamInputHeader + (kRangeBytes + 2 * blocks.wordsPerDevice) * count, 0);
        message[NodeMessages::kKindAt] = NodeMessages::StreamInput;
        message[Input::kDeviceCountAt] = static_cast<std::uint8_t>(count);
        GX4::StoreU16(message.data() + Input::kFirstDeviceAt, static_cast<std::uint16_t>(first));
        GX4::StoreU32(message.data() + Input::kIdAt, sessionId);
        std::uint32_t at = kStreamInputHeader;
        std::uint32_t total = 0;
        for (std::uint32_t i = first; i < first + count; ++i) {
            const std::uint32_t from = held(i);
            const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{from} + blocks.wordsPerDevice, streamable(i));
            const std::uint32_t n = session.recorder->ReadWords(i, words, from, static_cast<std::uint32_t>(end));
            GX4::StoreU32(message.data() + at, from);
            GX4::StoreU32(message.data() + at + 4, from + n);
            for (std::uint32_t w = 0; w < n; ++w) GX4::StoreU16(message.data() + at + kRangeBytes + 2 * w, words[w]);
            at += kRangeBytes + 2 * n;
            total += n;
        }
        if (total == 0) continue;
        message.resize(at);
        answer.push_back(std::move(message));
    }
    return answer;
}

}  // namespace

bool NetworkNode::BeginStreaming()
{
    const auto session = currentInput.load();
    if (!session) return false;
    auto fresh = std::make_shared<NetworkStreamingSession>();
    fresh->ownMatch = true;
    // The match may be streamed again with other userdata: a spectator must not take pieces of
    // both headers for one.
    const auto old = stream.load();
    fresh->edition = NetworkStreamingSession::NextEdition(old ? old->edition : 0);
    std::string refusal;
    if (!NetworkStreamingSession::BuildHeader(*fresh, session, *system->GetVM(), &refusal)) {
        // Streamed anyway, the spectators would never start, or start without the userdata.
        ReportScriptError("network BeginStreaming", "the match is not streamed: " + refusal);
        return false;
    }
    KeepPreviousMatch(*fresh, session);
    stream = fresh;
    return true;
}

void NetworkNode::EndStreaming()
{
    const auto current = stream.load();
    if (const auto session = current ? current->input.load() : nullptr) session->EndDevices();
}

void NetworkNode::SendStreamEnd(std::uint32_t childIndex, std::uint32_t id)
{
    std::uint8_t message[End::kBytes] = {StreamEnd};
    GX4::StoreU32(message + End::kIdAt, id);
    Transmit(static_cast<int>(childIndex), message, sizeof message);
}

void NetworkNode::HandleStreamRequest(std::uint32_t childIndex, const std::uint8_t* data, std::uint32_t size)
{
    const auto current = stream.load();
    if (size < Request::kFixedBytes || !current) return;
    const std::uint32_t id = GX4::LoadU32(data + Request::kIdAt);
    const auto session = current->input.load();
    const int from = static_cast<int>(childIndex);
    // Each answer (a header piece, words or an end) is paced per spectator before it is built:
    // a piece of the header costs some 38 times the request's bytes.
    const auto send = [this, from](const std::vector<std::vector<std::uint8_t>>& answer) {
        for (const auto& message : answer) {
            Transmit(from, message.data(), static_cast<std::uint32_t>(message.size()));
        }
    };
    // A spectator still behind in the match streamed before gets the rest of it: nothing more
    // comes to that match, so it ends once the spectator holds all of it.
    if (const auto before = current->previousMatch.load();
        id != 0 && before && before->id == id && !(session && session->id == id)) {
        if (size < Request::Bytes(before->deviceCount) || !TakeAnswer(from)) return;
        send(StreamAnswer(data, *before, current->previousOwn, true));
        return;
    }
    if (const std::uint32_t previousId = current->PreviousId(parentLink_.Peer()); previousId != 0 && previousId == id) {
        if (TakeAnswer(from)) SendStreamEnd(childIndex, id);
        return;
    }
    if (!session || session->id == 0) return;
    const std::uint32_t sessionId = session->id;
    if (id == 0) {
        if (current->FragmentCount() == 0 || !TakeAnswer(from)) return;
        std::vector<std::uint8_t> fragment = current->Fragment(GX4::LoadU32(data + Request::kFragmentAt));
        if (fragment.empty()) return;
        GX4::StoreU32(fragment.data() + NodeMessages::StreamHeaderFields::kIdAt, sessionId);
        Transmit(from, fragment.data(), static_cast<std::uint32_t>(fragment.size()));
        return;
    }
    if (id != sessionId) {
        if (TakeAnswer(from)) SendStreamEnd(childIndex, id);
        return;
    }
    if (size < Request::Bytes(session->deviceCount) || !TakeAnswer(from)) return;
    send(StreamAnswer(data, *session, current->ownMatch, current->ended));
}

bool NetworkNode::BeginStreamingPlay(const Sqrat::Object& start, const Sqrat::Object& end)
{
    {
        std::lock_guard guard(streamJobMutex_);
        streamPlayJob_.disconnect();
    }
    auto fresh = std::make_shared<NetworkStreamingSession>();
    // Only a match watched to its end is not taken again: one left part-way (a spectator that
    // lost its parent and joined again, say) is watched afresh from its header.
    if (const auto old = stream.load()) {
        const auto played = old->input.load();
        if (played && old->ended && WatchedOnPresentLink(*old, *played)) {
            fresh->previousPeer = played->parentPeer.load();
            fresh->previousId = played->id.load();
        }
    }
    KeepPreviousMatch(*fresh, nullptr);
    stream = fresh;
    StepCounter() = 0;
    streamStart_ = start;
    streamEnd_ = end;
    UpdateSignal* signal = system ? system->GetUpdateSignal() : nullptr;
    if (signal == nullptr) return false;
    std::lock_guard guard(streamJobMutex_);
    streamPlayJob_ = signal->connect_extended(
        [weak = GetWeak(), ticks = std::uint32_t{0}](const boost::signals2::connection& self) mutable {
            const auto node = weak.lock();
            if (!node) {
                self.disconnect();
                return;
            }
            if (++ticks % 4 == 0) node->SendStreamRequest();
        });
    return true;
}

void NetworkNode::SendStreamRequest()
{
    const auto current = stream.load();
    if (!current || !transport_ || sendBuffer_.size() != kSendBufferBytes) return;
    const auto session = current->input.load();
    // Nothing more is asked for a match of a parent link that has ended.
    if (session && !WatchedOnPresentLink(*current, *session)) return;
    std::memset(sendBuffer_.data(), 0, Request::kFixedBytes);
    sendBuffer_[NodeMessages::kKindAt] = StreamRequest;
    std::uint32_t length = Request::kFixedBytes;
    if (session && session->id != 0) {
        GX4::StoreU32(sendBuffer_.data() + Request::kIdAt, session->id);
        for (std::uint32_t i = 0; i < session->deviceCount; ++i) {
            GX4::StoreU32(sendBuffer_.data() + Request::CountAt(i), session->Written(i));
        }
        length = Request::Bytes(session->deviceCount);
    } else {
        GX4::StoreU32(sendBuffer_.data() + Request::kFragmentAt, current->FragmentCount());
    }
    Transmit(kParent, sendBuffer_.data(), length);
}

void NetworkNode::ReceiveStreamHeader(const std::uint8_t* data, std::uint32_t size)
{
    const auto current = stream.load();
    const std::uint32_t peer = parentLink_.Peer();
    if (size < NetworkStreamingSession::kHeaderBytes || !current || current->input.load() ||
        GX4::LoadU32(data + NodeMessages::StreamHeaderFields::kIdAt) == current->PreviousId(peer)) {
        return;
    }
    bool complete = false;
    if (current->AddFragment(data, size, complete, peer) && complete) {
        PostToGameThread([](NetworkNode& node) { node.CompleteStreamHeader(); });
    }
}

void NetworkNode::CompleteStreamHeader()
{
    const auto current = stream.load();
    std::vector<std::uint8_t> blob;
    std::uint8_t devices = 0;
    std::uint32_t id = 0;
    std::uint32_t peer = 0;
    if (!current || current->input.load() || !current->Assemble(blob, devices, id, peer)) return;
    // A header of a parent link that ended meanwhile is the new parent's to send again.
    if (peer != parentLink_.Peer()) {
        current->ForgetFragments();
        return;
    }
    HSQUIRRELVM v = *system->GetVM();
    // A header the reader refuses is said so and asked for again (the requests go on while the
    // stream has no match): the match never plays with userdata it did not get whole.
    const std::optional<Sqrat::Object> userdata = PeerTableBody::NewTable(v, blob, "network stream header");
    if (!userdata) {
        current->ForgetFragments();
        return;
    }
    auto session = std::make_shared<NetworkInputSession>();
    sq_pushnull(v);
    const Sqrat::Object none = Sqrat::Object::FromStack(v, -1);
    sq_pop(v, 1);
    session->Init(v, devices, false, none.GetObject(), device);
    recorder = ScriptInstance(v, session->recorder);
    session->recorder->userdata = *userdata;
    session->Start(0, id, peer);
    current->input = session;
    CallScript("StreamStart", streamStart_);
}

void NetworkNode::ReceiveStreamInput(const std::uint8_t* data, std::uint32_t size)
{
    const auto current = stream.load();
    const auto session = current ? current->input.load() : nullptr;
    if (size < kStreamInputHeader || !session || session->id != GX4::LoadU32(data + Input::kIdAt)) return;
    // After its end a stream takes no more words: its devices end once they played what they
    // hold, and words appended to ended devices would never play.
    if (current->ended || !WatchedOnPresentLink(*current, *session)) return;
    // The message carries the devices first .. first + devices - 1.
    const std::uint32_t devices = data[Input::kDeviceCountAt];
    const std::uint32_t first = GX4::LoadU16(data + Input::kFirstDeviceAt);
    if (devices == 0 || first + devices > session->deviceCount) return;
    // Checked whole before anything is stored.
    std::uint32_t at = kStreamInputHeader;
    for (std::uint32_t i = first; i < first + devices; ++i) {
        if (size - at < kRangeBytes) return;
        const std::uint32_t from = GX4::LoadU32(data + at);
        const std::uint32_t end = GX4::LoadU32(data + at + 4);
        if (from > end || end - from > kStreamWords || size - at - kRangeBytes < 2 * (end - from)) return;
        if (end > std::uint64_t{session->Played(i)} + NetworkStreamingSession::kMostWordsAhead) {
            if (!current->refusedAhead.exchange(true)) {
                std::fprintf(stderr,
                             "network: stream input more than %u words ahead of playback refused (device %u, "
                             "words to %u, played %u)\n",
                             NetworkStreamingSession::kMostWordsAhead, i, end, session->Played(i));
            }
            return;
        }
        at += kRangeBytes + 2 * (end - from);
    }
    at = kStreamInputHeader;
    std::uint16_t words[kStreamWords];
    for (std::uint32_t i = first; i < first + devices; ++i) {
        const std::uint32_t from = GX4::LoadU32(data + at);
        const std::uint32_t end = GX4::LoadU32(data + at + 4);
        for (std::uint32_t w = 0; w < end - from; ++w) words[w] = GX4::LoadU16(data + at + kRangeBytes + 2 * w);
        session->recorder->AppendWords(i, std::span<const std::uint16_t>(words, end - from), from, end);
        at += kRangeBytes + 2 * (end - from);
    }
}

void NetworkNode::ReceiveStreamEnd(const std::uint8_t* data, std::uint32_t size)
{
    if (size < End::kBytes) return;
    // Only the end of the match being played stops the requests: the end of another one (an
    // answer to a request of the match before, say) must leave this one running.
    const std::uint32_t id = GX4::LoadU32(data + End::kIdAt);
    const auto current = stream.load();
    const auto played = current ? current->input.load() : nullptr;
    if (!played || played->id != id || !WatchedOnPresentLink(*current, *played)) return;
    current->ended = true;
    {
        std::lock_guard guard(streamJobMutex_);
        if (!streamPlayJob_.connected()) return;
        streamPlayJob_.disconnect();
    }
    PostToGameThread([id](NetworkNode& node) {
        const auto current = node.stream.load();
        const auto session = current ? current->input.load() : nullptr;
        if (!session || session->id != id) return;
        // Ending a device unhooks it: words still buffered are played first (StreamingPlay ends
        // the devices once they have), or they would never play and the steps would go on.
        current->ended = true;
        if (Buffered(*session) == 0) session->EndDevices();
        node.CallScript("StreamEnd", node.streamEnd_);
    });
}

void NetworkNode::KeepPreviousMatch(NetworkStreamingSession& fresh, const std::shared_ptr<NetworkInputSession>& next)
{
    const auto old = stream.load();
    if (!old) return;
    const auto oldMatch = old->input.load();
    if (oldMatch && oldMatch->id != 0 && oldMatch != next) {
        fresh.previousMatch = oldMatch;
        fresh.previousOwn = old->ownMatch;
    } else {
        // The same match streamed again: the one before it stays the one before.
        fresh.previousMatch = old->previousMatch.load();
        fresh.previousOwn = old->previousOwn;
    }
}

bool NetworkNode::WatchedOnPresentLink(const NetworkStreamingSession& watched, const NetworkInputSession& match)
{
    return watched.ownMatch || OfPresentParent(match);
}

bool NetworkNode::StreamingPlay()
{
    const auto current = stream.load();
    const auto session = current ? current->input.load() : nullptr;
    // An ended device plays nothing: a step granted for its words would go on for ever.
    if (!session || session->id == 0 || AnyDeviceEnded(*session)) return false;
    int& steps = StepCounter();
    if (steps > 0) {
        --steps;
        return steps > 0;
    }
    const std::uint32_t buffered = Buffered(*session);
    if (buffered == 0) {
        if (current->ended) session->EndDevices();
        return false;
    }
    steps = buffered <= 16 ? 1 : static_cast<int>(std::min<std::uint32_t>(buffered - 2, 16));
    return true;
}

}  // namespace Orrery
