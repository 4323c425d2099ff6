#include "network/node/NetworkNode.h"

#include "core/files/LittleEndian.h"
#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/Sqrat.h"
#include "core/system/ISystem.h"
#include "host/os/Timer.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkStreamingSession.h"
#include "network/node/NetworkTableDst.h"
#include "network/node/NetworkTableSrc.h"
#include "network/node/PeerTableBody.h"
#include "network/node/ScriptInstance.h"
#include "network/transport/UDP.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace Orrery {

namespace {

constexpr std::uint32_t kSyncResendMs = 128;
constexpr std::uint32_t kSyncTransmissions = 16;  // the send stops once it has sent more
constexpr std::uint32_t kAsyncResendTicks = 8;
constexpr std::uint32_t kAsyncGiveUpTicks = 256;
// After the last copy of a sequenced send, its acknowledgement is awaited two of the round trips
// the link has shown and a resend interval, and at least this long.
constexpr std::uint64_t kLastCopyShortestWaitMs = 256;

std::uint32_t ClockMs()
{
    return static_cast<std::uint32_t>(timeGetTime());
}

// The peer at the other end of a link, as the logs name it (a negative link is the parent's).
std::string PeerName(int target)
{
    return target < 0 ? "the parent" : "child " + std::to_string(target);
}

}  // namespace

struct NetworkNode::AsyncSend {
    std::atomic<bool> completed{false};
    std::uint32_t lastCopyMs = 0;  // game thread
    Sqrat::Object function;
    std::uint32_t sequence = 0;
    std::vector<std::uint8_t> message;
    boost::signals2::connection resendJob;
};

NetworkNode::NetworkNode(HSQUIRRELVM v, bool hasParent) : hasParent_(hasParent)
{
    AttachSystem(v);
}

void NetworkNode::CloseTransport()
{
    if (transport_) {
        transport_->Close();
        transport_->SetReceiveCallback(nullptr);
    }
}

NetworkNode::~NetworkNode()
{
    // The transport's threads end first, so no callback runs into a node being taken apart.
    CloseTransport();
    tableSyncJob_.disconnect();
    streamPlayJob_.disconnect();
    messageTickJob_.disconnect();
    if (system) {
        for (Sqrat::Object* member : {&table_parent, &table_this, &table_child, &device, &recorder, &ConnectRequest,
                                      &DisconnectChild, &ReceiveFromChild, &ConnectComplete, &ConnectReject,
                                      &DisconnectParent, &ReceiveFromParent, &streamStart_, &streamEnd_}) {
            system->DetachScriptObject(*member);
        }
    }
}

NetworkNode::PeerLink* NetworkNode::ChildLink(std::uint32_t childIndex)
{
    return childIndex < childLinks_.size() ? childLinks_[childIndex].get() : nullptr;
}

NetworkNode::PeerLink* NetworkNode::LinkOf(int from)
{
    return from == kParent ? &parentLink_ : ChildLink(static_cast<std::uint32_t>(from));
}

bool NetworkNode::Init(int port, int childSlots)
{
    if (port < 0 || port > 0xFFFF) {
        std::fprintf(stderr, "network: Init refused: port %d is not 0 to 65535\n", port);
        return false;
    }
    // Checked before a transport is made: InitWith checks the count again.
    if (childSlots > static_cast<int>(GX4::UDP::kMostChildren)) {
        std::fprintf(stderr, "network: Init refused: %d child slots, at most %u\n", childSlots, GX4::UDP::kMostChildren);
        return false;
    }
    return InitWith(transportFactory_ ? transportFactory_() : std::make_shared<GX4::UDP>(), static_cast<std::uint16_t>(port),
                    childSlots < 0 ? 0u : static_cast<std::uint32_t>(childSlots));
}

bool NetworkNode::InitWith(std::shared_ptr<GX4::IUDP> transport, std::uint16_t port, std::uint32_t childSlots)
{
    // A count the transport refuses leaves the node as it was; no replica is made for it.
    if (!transport || childSlots > GX4::UDP::kMostChildren) {
        std::fprintf(stderr, "network: Init refused: %u child slots, at most %u\n", childSlots, GX4::UDP::kMostChildren);
        return false;
    }
    if (transport_) {
        transport_->Close();
        transport_->SetReceiveCallback(nullptr);
    }
    // The old transport's threads have ended: what they queued for the game thread is stale.
    ++generation_;
    childRequests_.Clear();
    transport_ = std::move(transport);
    transport_->SetReceiveCallback(this);
    HSQUIRRELVM v = table_this.GetVM() != nullptr ? table_this.GetVM() : *system->GetVM();

    tableSource_ = Sqrat::SharedPoolAllocator<NetworkTableSrc>::Make(v);
    table_this = ScriptInstance(v, tableSource_);
    if (hasParent_) {
        parentLink_.replica = Sqrat::SharedPoolAllocator<NetworkTableDst>::Make(v);
        table_parent = ScriptInstance(v, parentLink_.replica);
    }
    // Nothing of the old transport's peers stays: their messages, and the sends awaiting them.
    parentLink_.Reset();
    for (const auto& link : childLinks_) link->EndWaits();
    const std::weak_ptr<NetworkNode> weak = GetWeak();
    tableSource_->Changed = [weak] {
        if (const auto node = weak.lock()) node->ScheduleTableSync();
    };
    childLinks_.clear();
    sq_newarray(v, 0);
    for (std::uint32_t i = 0; i < childSlots; ++i) {
        auto link = std::make_unique<PeerLink>();
        link->replica = Sqrat::SharedPoolAllocator<NetworkTableDst>::Make(v);
        Sqrat::PushVar(v, link->replica);
        sq_arrayappend(v, -2);
        childLinks_.push_back(std::move(link));
    }
    table_child = Sqrat::Object::FromStack(v, -1);
    sq_pop(v, 1);
    sendBuffer_.assign(kSendBufferBytes, 0);
    messageBudget_.Reset(childSlots + 1);
    tableReads_.Reset(childSlots + 1);
    if (!messageTickJob_.connected()) {
        if (UpdateSignal* signal = system ? system->GetUpdateSignal() : nullptr) {
            messageTickJob_ = ConnectTracked(*signal, GetWeak(), [](NetworkNode& node) { node.BeginMessageTick(); });
        }
    }
    return transport_->Open(childSlots, port, nullptr);
}

bool NetworkNode::Connect(const std::string& host, int port, const Sqrat::Object& request)
{
    if (port < 0 || port > 0xFFFF) {
        std::fprintf(stderr, "network: Connect refused: port %d is not 0 to 65535\n", port);
        return false;
    }
    if (host.find('\0') != std::string::npos) {
        // The transport reads the name up to its first NUL: it would join another host than asked.
        std::fprintf(stderr, "network: Connect refused: the host name holds a NUL byte\n");
        return false;
    }
    if (!transport_) return false;
    std::vector<std::uint8_t> bytes;
    // At most 0xFFFE bytes can be asked for in one request.
    const PeerTableBody::Packed packed =
        PeerTableBody::PackToVector(request.GetVM() != nullptr ? request.GetVM() : *system->GetVM(), request.GetObject(),
                                    bytes, 0xFFFE, "the request table", "a join request holds");
    if (packed.cannotCarry) throw Sqrat::Exception("the join request is not sent: " + packed.refusal);
    if (!packed.refusal.empty()) {
        ReportScriptError("network Connect", "the join request is not sent: " + packed.refusal);
        return false;
    }
    const bool started = transport_->Connect(host.c_str(), static_cast<std::uint16_t>(port),
                                             bytes.empty() ? nullptr : bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    // The transport has left the parent it had, even when the new host is not found: nothing of
    // that parent stays. (The new parent's acceptance cannot come yet: the join loop sends its
    // request only after its first pause.)
    parentLink_.Reset();
    return started;
}

void NetworkNode::Reconnect()
{
    if (!transport_) return;
    transport_->Reconnect();
    parentLink_.Reset();
}

int NetworkNode::GetConnectState()
{
    return transport_ ? static_cast<int>(transport_->IsParentDisconnected()) : 1;
}

int NetworkNode::GetParentDelay()
{
    return transport_ ? static_cast<int>(transport_->GetParentDelay()) : 0;
}

int NetworkNode::GetChildDelay(int childIndex)
{
    return transport_ && childIndex >= 0 ? static_cast<int>(transport_->GetChildDelay(static_cast<std::uint32_t>(childIndex)))
                                         : 0;
}

int NetworkNode::GetInputDelay(int deviceIndex)
{
    if (!transport_ || deviceIndex < 0) return 0;
    if (hasParent_) return deviceIndex == 0 ? static_cast<int>(transport_->GetParentDelay()) : 0;
    return deviceIndex == 0 ? 0 : static_cast<int>(transport_->GetChildDelay(static_cast<std::uint32_t>(deviceIndex - 1)));
}

void NetworkNode::PostToGameThread(std::function<void(NetworkNode&)> work)
{
    UpdateSignal* signal = system ? system->GetUpdateSignal() : nullptr;
    if (signal == nullptr) return;
    ConnectOnce(*signal, [weak = GetWeak(), work = std::move(work)] {
        if (const auto node = weak.lock()) work(*node);
    });
}

void NetworkNode::PostTransportEvent(std::function<void(NetworkNode&)> work)
{
    PostToGameThread([generation = generation_.load(), work = std::move(work)](NetworkNode& node) {
        if (node.generation_ == generation) work(node);
    });
}

NetworkNode::PeerLink* NetworkNode::ChildLinkAfterCallback(std::uint32_t childIndex, std::uint32_t generation)
{
    return generation_ == generation ? ChildLink(childIndex) : nullptr;
}

template <class... A>
bool NetworkNode::CallScript(const char* name, const Sqrat::Object& closure, const A&... args)
{
    if (closure.GetType() != OT_CLOSURE || !system || system->GetScriptTable() == nullptr) return false;
    try {
        Sqrat::Function(*system->GetScriptTable(), closure).Execute(args...);
    } catch (const std::exception& error) {
        ReportScriptError(std::string("network callback ") + name, error);
    }
    return true;
}

template bool NetworkNode::CallScript<>(const char*, const Sqrat::Object&);

Sqrat::Object NetworkNode::NewTable(const std::vector<std::uint8_t>& blob, const std::string& where)
{
    HSQUIRRELVM v = *system->GetVM();
    return PeerTableBody::NewTable(v, blob, where).value_or(PeerTableBody::EmptyTable(v));
}

void NetworkNode::AnswerRequest(std::uint32_t childIndex, std::uint32_t number, std::uint32_t value,
                                const std::vector<std::uint8_t>& request)
{
    if (!transport_) return;
    if (childRequests_.Ended(childIndex, number)) {
        // Gone before anyone looked at it: its table is not even built.
        std::fprintf(stderr, "network: the join request of child %u ended before it was answered\n", childIndex);
        return;
    }
    if (ConnectRequest.GetType() != OT_CLOSURE || system->GetScriptTable() == nullptr) {
        // Without a decision of the scripts every request is accepted; say so, since anyone
        // running the program can join.
        std::fprintf(stderr, "network: child %u accepted without a ConnectRequest check\n", childIndex);
        Accept(childIndex, number, value, {});
        return;
    }
    // The script may call Init, which replaces the transport and the links: nothing of them is
    // held across the call, and the answer goes only to the transport that asked.
    const std::uint32_t generation = generation_;
    HSQUIRRELVM v = *system->GetVM();
    const Sqrat::Object requestTable = NewTable(request, "network ConnectRequest (child " + std::to_string(childIndex) + ")");
    const Sqrat::Object reply = PeerTableBody::EmptyTable(v);
    bool accept = false;
    try {
        accept = Sqrat::Function(*system->GetScriptTable(), ConnectRequest)
                     .Evaluate<bool>(static_cast<SQInteger>(childIndex), static_cast<SQInteger>(value), requestTable, reply);
    } catch (const std::exception& error) {
        ReportScriptError("network callback ConnectRequest (child " + std::to_string(childIndex) + " rejected)", error);
        accept = false;
    }
    if (generation_ != generation || !transport_) {
        std::fprintf(stderr, "network: Init ran inside ConnectRequest; child %u of the old transport is not answered\n",
                     childIndex);
        return;
    }
    if (childRequests_.Ended(childIndex, number)) {
        // The joining node gave up, or the slot's miss limit passed, while the script decided:
        // a child it accepted is not there, and the slot may hold another request by now.
        std::fprintf(stderr, "network: the join request of child %u ended before it was answered\n", childIndex);
        if (accept) ReportChildGone(childIndex);
        return;
    }
    std::vector<std::uint8_t> replyBytes;
    const PeerTableBody::Packed packed =
        PeerTableBody::PackToVector(v, reply.GetObject(), replyBytes, GX4::kLargestMessage, "the reply table", "a join answer holds");
    if (!packed.refusal.empty()) {
        // Sent without the entry, cut or past the child's reader, the child would read another
        // reply than the one the script made: it is turned away instead.
        ReportScriptError("network ConnectRequest", (packed.cannotCarry ? "the reply table is not sent: " : "") +
                                                        packed.refusal + "; child " + std::to_string(childIndex) + " rejected");
        transport_->RejectChild(childIndex, value, nullptr, 0);
        childRequests_.Answered(childIndex, number);
        return;
    }
    if (accept) {
        Accept(childIndex, number, value, replyBytes);
    } else {
        transport_->RejectChild(childIndex, value, replyBytes.data(), static_cast<std::int32_t>(replyBytes.size()));
        childRequests_.Answered(childIndex, number);
    }
}

void NetworkNode::Accept(std::uint32_t childIndex, std::uint32_t number, std::uint32_t value,
                         const std::vector<std::uint8_t>& reply)
{
    BeginChildLink(childIndex);
    std::fprintf(stderr, "network: child %u accepted\n", childIndex);
    transport_->AcceptChild(childIndex, value, reply.data(), static_cast<std::int32_t>(reply.size()));
    if (!childRequests_.Answered(childIndex, number)) {
        // The request ended while the answer went: the transport reported no child's
        // disconnect, so the scripts hear it here.
        ReportChildGone(childIndex);
        return;
    }
    // Else the child would see the table only after its next change.
    if (tableSource_ && tableSource_->Changed) tableSource_->Changed();
}

void NetworkNode::ReportChildGone(std::uint32_t childIndex)
{
    PeerLink* left = ChildLink(childIndex);
    const std::uint32_t peer = left != nullptr ? left->Peer() : 0;
    if (left != nullptr) left->EndWaits();
    ChildLeft(childIndex, peer);
}

void NetworkNode::ChildLeft(std::uint32_t childIndex, std::uint32_t peer)
{
    const std::uint32_t generation = generation_;
    if (PeerLink* link = ChildLink(childIndex)) link->DropWaitingMessages(peer);
    CallScript("DisconnectChild", DisconnectChild, static_cast<SQInteger>(childIndex));
    // The leaver's table goes once the scripts have seen it leave.
    if (PeerLink* link = ChildLinkAfterCallback(childIndex, generation)) link->Reset(peer);
}

void NetworkNode::BeginChildLink(std::uint32_t childIndex)
{
    PeerLink* link = ChildLink(childIndex);
    if (link == nullptr) return;
    link->Reset();
    // The continued link may have run on another slot, which ended (and was reset) before this
    // join was handed over.
    const std::optional<std::uint32_t> continued = transport_->ChildContinues(childIndex);
    const PeerLink* ended = continued ? ChildLink(*continued) : nullptr;
    link->BeginLink(ended != nullptr, ended != nullptr ? ended->EndedHighest() : std::nullopt);
}

void NetworkNode::OnConnectRequest(std::uint32_t childIndex, std::uint32_t value, const std::uint8_t* data,
                                   std::uint32_t size)
{
    const std::uint32_t number = childRequests_.Asked(childIndex);
    PostTransportEvent([childIndex, number, value, request = std::vector<std::uint8_t>(data, data + size)](NetworkNode& node) {
        node.AnswerRequest(childIndex, number, value, request);
    });
}

void NetworkNode::OnDisconnectChild(std::uint32_t childIndex)
{
    // A request still being decided: its answer finds it ended and tells the scripts if needed.
    if (childRequests_.EndedUnanswered(childIndex)) return;
    PeerLink* left = ChildLink(childIndex);
    const std::uint32_t peer = left != nullptr ? left->Peer() : 0;
    // A send awaiting the leaver stops at once; the game thread may be waiting in one.
    if (left != nullptr) left->EndWaits();
    PostTransportEvent([childIndex, peer](NetworkNode& node) { node.ChildLeft(childIndex, peer); });
}

void NetworkNode::OnConnectComplete(std::uint32_t ownIndex, std::uint32_t value, const std::uint8_t* data,
                                    std::uint32_t size)
{
    // The new parent's first table update may follow at once on this thread, before the game
    // thread's next tick: the link is emptied here, before anything of the new peer is applied.
    parentLink_.Reset();
    parentLink_.BeginLink(transport_ && transport_->ParentContinues(), parentLink_.EndedHighest());
    PostTransportEvent([ownIndex, value, reply = std::vector<std::uint8_t>(data, data + size)](NetworkNode& node) {
        if (node.tableSource_ && node.tableSource_->Changed) node.tableSource_->Changed();
        if (node.ConnectComplete.GetType() == OT_CLOSURE) {
            node.CallScript("ConnectComplete", node.ConnectComplete, static_cast<SQInteger>(ownIndex), static_cast<SQInteger>(value),
                          node.NewTable(reply, "network ConnectComplete"));
        }
    });
}

void NetworkNode::OnConnectReject(std::uint32_t value, const std::uint8_t* data, std::uint32_t size)
{
    PostTransportEvent([value, reply = std::vector<std::uint8_t>(data, data + size)](NetworkNode& node) {
        if (node.ConnectReject.GetType() == OT_CLOSURE) {
            node.CallScript("ConnectReject", node.ConnectReject, static_cast<SQInteger>(value),
                            node.NewTable(reply, "network ConnectReject"));
        }
    });
}

void NetworkNode::OnDisconnectParent()
{
    // A send awaiting the parent stops at once (the game thread may be waiting in one), and the
    // parent's matches and stream are no longer the link's.
    const std::uint32_t peer = parentLink_.End();
    PostTransportEvent([peer](NetworkNode& node) {
        const std::uint32_t generation = node.generation_;
        node.parentLink_.DropWaitingMessages(peer);
        node.CallScript("DisconnectParent", node.DisconnectParent);
        if (node.generation_ == generation) node.parentLink_.Reset(peer);
    });
}

// Messages.

void NetworkNode::Transmit(int target, const std::uint8_t* data, std::uint32_t size)
{
    if (!transport_) return;
    // A link takes acknowledgements only of the table versions it sent.
    if (size >= kMessageHeaderBytes && data[NodeMessages::kKindAt] == TableUpdate) {
        if (PeerLink* link = LinkOf(target)) link->NoteTableSent(GX4::LoadU32(data + NodeMessages::kWordAt));
    }
    if (target == kParent) {
        transport_->SendToParent(data, size);
    } else {
        transport_->SendToChild(static_cast<std::uint32_t>(target), data, size);
    }
}

std::uint32_t NetworkNode::WindowNow() const
{
    return windowClock_ ? windowClock_() : ClockMs();
}

std::optional<std::uint32_t> NetworkNode::NextSequence(int target, PeerLink* link)
{
    if (link != nullptr && !link->NumberSend()) {
        ReportScriptError("network send", "the message is not sent: " + std::to_string(NetworkLimits::kMessageHorizon) +
                                              " earlier sends to " + PeerName(target) + " still await its answer");
        return std::nullopt;
    }
    if (link != nullptr && link->TakeRenumbering()) sequence_ += NetworkLimits::kRejoinSequenceGap;
    if (++sequence_ == 0) sequence_ = 1;
    return sequence_;
}

std::uint32_t NetworkNode::BuildScriptMessage(std::uint32_t sequence, const Sqrat::Object& table)
{
    if (sendBuffer_.size() != kSendBufferBytes || table.GetVM() == nullptr) return 0;
    std::memset(sendBuffer_.data(), 0, kMessageHeaderBytes);
    sendBuffer_[NodeMessages::kKindAt] = SyncMessage;
    GX4::StoreU32(sendBuffer_.data() + NodeMessages::kWordAt, sequence);
    const PeerTableBody::Packed packed =
        PeerTableBody::Pack(table.GetVM(), table.GetObject(), sendBuffer_.data() + kMessageHeaderBytes,
                            kLargestMessage - kMessageHeaderBytes, "the table", "one message holds");
    // A value the message format cannot carry would arrive changed: the sending script hears it.
    if (packed.cannotCarry) throw Sqrat::Exception("the message is not sent: " + packed.refusal);
    // Every send form answers false for it; the reason is said once, here.
    if (packed.length == 0) {
        ReportScriptError("network send",
                          "the message is not sent: " + (packed.refusal.empty() ? "it is not a table" : packed.refusal));
        return 0;
    }
    return kMessageHeaderBytes + packed.length;
}

bool NetworkNode::SendPlainMessage(int target, const Sqrat::Object& table)
{
    const std::uint32_t length = BuildScriptMessage(0, table);
    // The transport would drop it whole: the script hears so instead.
    if (length == 0 || length > kLargestMessage) return false;
    Transmit(target, sendBuffer_.data(), length);
    return true;
}

bool NetworkNode::LinkConnected(int target)
{
    if (!transport_ || target < kParent) return false;
    return (target == kParent ? transport_->IsParentDisconnected()
                              : transport_->GetChildState(static_cast<std::uint32_t>(target))) == 0;
}

bool NetworkNode::SendToParent(const Sqrat::Object& table)
{
    return LinkConnected(kParent) && SendPlainMessage(kParent, table);
}

bool NetworkNode::SendToChild(int childIndex, const Sqrat::Object& table)
{
    return childIndex >= 0 && LinkConnected(childIndex) && SendPlainMessage(childIndex, table);
}

bool NetworkNode::SendToChildSync(int childIndex, const Sqrat::Object& table)
{
    return childIndex >= 0 && SendSyncMessage(childIndex, table);
}

void NetworkNode::SendToParentAsync(const Sqrat::Object& table, const Sqrat::Object& function)
{
    SendAsyncMessage(kParent, table, function);
}

void NetworkNode::SendToChildAsync(int childIndex, const Sqrat::Object& table, const Sqrat::Object& function)
{
    if (childIndex >= 0) SendAsyncMessage(childIndex, table, function);
}

std::uint32_t NetworkNode::LastCopyWaitMs(int target)
{
    if (!transport_) return 0;
    // Only as long as the link's own round trips say an answer can still come: the slowest it
    // timed lately (a path that has just slowed shows there first), or before one is timed its
    // join's. The transport never shows one slower than a join completes over, so no peer, by
    // answering late or not at all, holds a send longer. A link whose other end was never heard
    // on it has shown no way back: nothing is awaited beyond the copies.
    const std::optional<std::uint32_t> roundTrip =
        target == kParent ? transport_->ParentRoundTripShown() : transport_->ChildRoundTripShown(static_cast<std::uint32_t>(target));
    if (!roundTrip) return 0;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(2 * std::uint64_t{*roundTrip} + kSyncResendMs, kLastCopyShortestWaitMs));
}

bool NetworkNode::SendSyncMessage(int target, const Sqrat::Object& table)
{
    if (!transport_) return false;
    PeerLink* link = LinkOf(target);
    const std::optional<std::uint32_t> numbered = NextSequence(target, link);
    if (!numbered) return false;
    const std::uint32_t sequence = *numbered;
    const std::uint32_t length = BuildScriptMessage(sequence, table);
    // A message the transport would drop can never be acknowledged, nor one without a peer.
    if (length == 0 || length > kLargestMessage || link == nullptr || !LinkConnected(target)) return false;
    // 0 waiting, 1 acknowledged, 2 the link ended.
    auto outcome = std::make_shared<std::atomic<int>>(0);
    link->Await(sequence, [outcome](bool acknowledged) { *outcome = acknowledged ? 1 : 2; });
    std::uint32_t t0 = ClockMs();
    std::uint32_t transmissions = 0;
    // The transport may see the peer gone before it tells the node.
    while (*outcome == 0 && LinkConnected(target)) {
        const std::uint32_t now = ClockMs();
        if (transmissions > kSyncTransmissions) {
            // Every copy is out; the answer to the last one still counts while it may be on its way.
            if (now - t0 > LastCopyWaitMs(target)) break;
        } else if (now - t0 > kSyncResendMs) {
            t0 = now;
            Transmit(target, sendBuffer_.data(), length);
            ++transmissions;
        }
        Sleep(1);
    }
    link->StopAwaiting(sequence);
    return *outcome == 1;
}

void NetworkNode::SendAsyncMessage(int target, const Sqrat::Object& table, const Sqrat::Object& function)
{
    if (!transport_) return;
    UpdateSignal* signal = system ? system->GetUpdateSignal() : nullptr;
    if (signal == nullptr) return;
    PeerLink* link = LinkOf(target);
    const std::optional<std::uint32_t> numbered = NextSequence(target, link);
    const std::uint32_t sequence = numbered.value_or(0);
    const std::uint32_t length = numbered ? BuildScriptMessage(sequence, table) : 0;
    auto send = std::make_shared<AsyncSend>();
    send->function = function;
    send->sequence = sequence;
    send->message.assign(sendBuffer_.begin(), sendBuffer_.begin() + length);

    // Completes once, whichever of success and give-up comes first (game thread).
    const auto complete = [send, target](NetworkNode& node, bool ok) {
        if (send->completed.exchange(true)) return;
        send->resendJob.disconnect();
        if (PeerLink* link = node.LinkOf(target)) link->StopAwaiting(send->sequence);
        node.CallScript(target == kParent ? "SendToParentAsync" : "SendToChildAsync", send->function, ok);
    };
    // A table that cannot be written (too large for the buffer) or carried, a send without a
    // peer, or one past the horizon of sends awaiting the peer's answer, is given up at once.
    if (length == 0 || length > kLargestMessage || link == nullptr || !LinkConnected(target)) {
        PostToGameThread([complete](NetworkNode& node) { complete(node, false); });
        return;
    }
    auto counter = std::make_shared<std::uint32_t>(0);
    send->resendJob = signal->connect_extended(
        [weak = GetWeak(), send, counter, target, complete](const boost::signals2::connection& self) {
            const auto node = weak.lock();
            if (!node || send->completed) {
                self.disconnect();
                return;
            }
            if (!node->LinkConnected(target)) {
                self.disconnect();
                complete(*node, false);
                return;
            }
            if (*counter <= kAsyncGiveUpTicks) {
                if (*counter % kAsyncResendTicks == 0) {
                    node->Transmit(target, send->message.data(), static_cast<std::uint32_t>(send->message.size()));
                    send->lastCopyMs = ClockMs();
                }
                ++*counter;
                return;
            }
            // The last copy is out: its answer still counts while it may be on its way.
            if (ClockMs() - send->lastCopyMs > node->LastCopyWaitMs(target)) {
                self.disconnect();
                complete(*node, false);
            }
        });
    link->Await(sequence, [this, send, complete](bool acknowledged) {
        send->resendJob.disconnect();
        PostToGameThread([complete, acknowledged](NetworkNode& node) { complete(node, acknowledged); });
    });
}

void NetworkNode::ReceiveAck(int from, const std::uint8_t* data, std::uint32_t size)
{
    PeerLink* link = LinkOf(from);
    if (size >= kMessageHeaderBytes && link != nullptr) link->Acknowledge(GX4::LoadU32(data + NodeMessages::kWordAt));
}

void NetworkNode::ReceiveSyncMessage(int from, const std::uint8_t* data, std::uint32_t size)
{
    PeerLink* link = LinkOf(from);
    if (size < kMessageHeaderBytes || link == nullptr) return;
    const std::uint32_t sequence = GX4::LoadU32(data + NodeMessages::kWordAt);
    const PeerLink::Filed filed = link->File(sequence, data + kMessageHeaderBytes, data + size);
    // A message the inbox cannot hold is not acknowledged, so its sender sends it again; nobody
    // awaits an ended link's, nor one behind the horizon.
    if (filed == PeerLink::Filed::NoRoom || filed == PeerLink::Filed::Ended) return;
    if (sequence != 0) {
        std::uint8_t ack[kMessageHeaderBytes] = {Ack};
        GX4::StoreU32(ack + NodeMessages::kWordAt, sequence);
        Transmit(from, ack, sizeof ack);
    }
    if (filed == PeerLink::Filed::TakenWhileIdle) {
        PostTransportEvent([from](NetworkNode& node) { node.DeliverMessages(from); });
    }
}

void NetworkNode::BeginMessageTick()
{
    messageBudget_.BeginTick([this](std::size_t index, std::size_t place) -> std::optional<std::uint64_t> {
        PeerLink* link = LinkOf(static_cast<int>(index) + kParent);
        return link != nullptr ? link->Inbox().CostAt(place) : std::nullopt;
    });
}

void NetworkNode::DeliverMessages(int from)
{
    const std::uint32_t generation = generation_;
    for (;;) {
        // Looked up again each time: a callback may have called Init, which replaces the links.
        PeerLink* link = generation_ == generation ? LinkOf(from) : nullptr;
        if (link == nullptr) return;
        const std::optional<std::uint64_t> cost = link->Inbox().NextCost();
        if (!cost) return;
        // What this tick gave the peer is spent: the rest waits for the next.
        if (!messageBudget_.Spend(BudgetIndex(from), *cost)) {
            if (messageBudget_.FirstPutOff(BudgetIndex(from)))
                PostTransportEvent([from](NetworkNode& node) { node.DeliverMessages(from); });
            return;
        }
        std::optional<std::vector<std::uint8_t>> blob = link->Inbox().TakeNext();
        if (!blob) continue;
        // A table the reader refuses is said so, and not handed on as an empty one.
        if (from == kParent) {
            if (ReceiveFromParent.GetType() == OT_CLOSURE) {
                if (auto table = PeerTableBody::NewMessageTable(*system->GetVM(), *blob, "network ReceiveFromParent"))
                    CallScript("ReceiveFromParent", ReceiveFromParent, *table);
            }
        } else if (ReceiveFromChild.GetType() == OT_CLOSURE) {
            if (auto table = PeerTableBody::NewMessageTable(*system->GetVM(), *blob,
                                                            "network ReceiveFromChild (child " + std::to_string(from) + ")"))
                CallScript("ReceiveFromChild", ReceiveFromChild, static_cast<SQInteger>(from), *table);
        }
    }
}

// Tables.

void NetworkNode::ReceiveTableUpdate(int from, const std::uint8_t* data, std::uint32_t size)
{
    PeerLink* link = LinkOf(from);
    if (size < kMessageHeaderBytes || link == nullptr || !link->replica) return;
    const std::uint32_t version = GX4::LoadU32(data + NodeMessages::kWordAt);
    std::uint8_t ack[kMessageHeaderBytes] = {TableAck};
    const std::uint32_t bodyBytes = size - kMessageHeaderBytes;
    // Judged before it is inflated. A copy of the update the replica took last (the peer sends
    // each update every tick until acknowledged) is acknowledged again unread; any other costs
    // what it says it inflates to, from the peer's share of the node's reading: one the share
    // cannot pay now is left unacknowledged, so an honest peer sends it again.
    if (link->replica->HoldsCopy(version, data + kMessageHeaderBytes, bodyBytes)) {
        GX4::StoreU32(ack + NodeMessages::kWordAt, version);
        Transmit(from, ack, sizeof ack);
        return;
    }
    const std::uint64_t inflated = bodyBytes >= 2 ? GX4::LoadU16(data + kMessageHeaderBytes) : 0;
    if (!tableReads_.Take(BudgetIndex(from), WindowNow(), std::max<std::uint64_t>(inflated, bodyBytes))) return;
    // Only what the replica took is acknowledged; otherwise its own version makes the peer send
    // the whole difference again. A damaged body is not acknowledged at all, and said once a peer.
    std::string refusal;
    const NetworkTableDst::Applied applied =
        link->replica->ApplyUpdate(data + kMessageHeaderBytes, bodyBytes, &refusal);
    if (applied == NetworkTableDst::Applied::Malformed) {
        if (link->replica->FirstRefusal()) {
            PeerTableBody::SayRefused(from == kParent ? "network table_parent" : "network table_child[" + std::to_string(from) + "]",
                                      "table update", "it is " + refusal);
        }
        return;
    }
    if (applied == NetworkTableDst::Applied::TooLarge && link->FirstReplicaRefusal()) {
        std::fprintf(stderr, "network: the table of %s would pass %u bytes; its growth is refused\n", PeerName(from).c_str(),
                     kLargestPeerTable);
    }
    GX4::StoreU32(ack + NodeMessages::kWordAt, applied == NetworkTableDst::Applied::Yes ? version : link->replica->Version());
    Transmit(from, ack, sizeof ack);
}

void NetworkNode::ScheduleTableSync()
{
    if (tableSyncJob_.connected()) return;
    UpdateSignal* signal = system ? system->GetUpdateSignal() : nullptr;
    if (signal == nullptr) return;
    tableSyncJob_ = signal->connect_extended([weak = GetWeak()](const boost::signals2::connection& self) {
        const auto node = weak.lock();
        if (!node || node->SyncTables()) self.disconnect();
    });
}

bool NetworkNode::SyncTables()
{
    if (!transport_ || !tableSource_) return true;
    FixTableFloors();
    const std::uint32_t version = tableSource_->Version();
    sendBuffer_[NodeMessages::kKindAt] = TableUpdate;
    std::memset(sendBuffer_.data() + 1, 0, 3);
    GX4::StoreU32(sendBuffer_.data() + NodeMessages::kWordAt, version);
    bool done = true;
    const auto update = [&](int target, PeerLink& link) {
        const std::uint32_t since = link.acknowledgedVersion;
        if (since == version) return;
        // Each peer is sent its own difference every tick until it acknowledges. A peer whose
        // update does not fit one message gets none and holds up no other; it still keeps the
        // job, so that a late acknowledgement or a change that makes its update fit is sent.
        done = false;
        if (link.UpdateMarkedTooLarge(version, since)) return;
        // Packed once a version for all the peers that lack the same slots (every newcomer, every
        // peer held back by a large update), and not again while it is sent again.
        const auto packed = tableSource_->UpdateSince(since);
        if (!packed->body.empty()) {
            std::memcpy(sendBuffer_.data() + kMessageHeaderBytes, packed->body.data(), packed->body.size());
            Transmit(target, sendBuffer_.data(), kMessageHeaderBytes + static_cast<std::uint32_t>(packed->body.size()));
        } else if (link.MarkUpdateTooLarge(version, since)) {
            const std::uint32_t body = packed->packedLength;
            const std::uint32_t rawLength = packed->rawLength;
            ReportScriptError("network table sync",
                              "the update for " + PeerName(target) + " takes " +
                                  (body != 0 ? std::to_string(body) + " bytes compressed (" + std::to_string(rawLength) + " before)"
                                             : std::to_string(rawLength) + " bytes before compression") +
                                  ", more than the " + std::to_string(kLargestMessage - kMessageHeaderBytes) +
                                  " one message carries; it is not sent until it fits");
        }
    };
    if (hasParent_ && transport_->IsParentDisconnected() == 0) update(kParent, parentLink_);
    for (std::uint32_t i = 0; i < childLinks_.size(); ++i) {
        if (transport_->GetChildState(i) == 0) update(static_cast<int>(i), *childLinks_[i]);
    }
    return done;
}

void NetworkNode::FixTableFloors()
{
    // Before any version is sent on a link begun since the last pass. A link back to the same
    // peer may still meet the ended link's acknowledgements, of versions up to the present one:
    // the table moves past them first.
    const auto fix = [&](PeerLink& link) {
        if (!link.TableFloorSet()) link.SetTableFloor(link.Rejoined() ? tableSource_->Advance() : tableSource_->Version());
    };
    if (hasParent_ && transport_->IsParentDisconnected() == 0) fix(parentLink_);
    for (std::uint32_t i = 0; i < childLinks_.size(); ++i) {
        if (transport_->GetChildState(i) == 0) fix(*childLinks_[i]);
    }
}

void NetworkNode::ReceiveCommon(int from, const std::uint8_t* data, std::uint32_t size)
{
    if (data == nullptr || size == 0) return;
    switch (data[NodeMessages::kKindAt]) {
    case TableAck:
        if (size >= kMessageHeaderBytes) {
            if (PeerLink* link = LinkOf(from)) link->AcknowledgeTable(GX4::LoadU32(data + NodeMessages::kWordAt));
        }
        return;
    case TableUpdate:
        ReceiveTableUpdate(from, data, size);
        return;
    case SyncMessage:
        ReceiveSyncMessage(from, data, size);
        return;
    case Ack:
        ReceiveAck(from, data, size);
        return;
    case InputSessionStart:
        if (from == kParent) ReceiveInputSessionStart(data, size);
        return;
    // A client takes input from its parent, a server from its children.
    case InputFrames:
        if ((from == kParent) == hasParent_) ReceiveInputFrames(from, data, size);
        return;
    case InputPeerRetired:
        if ((from == kParent) == hasParent_) ReceiveInputPeerRetired(from, data, size);
        return;
    case StreamRequest:
        if (from != kParent) HandleStreamRequest(static_cast<std::uint32_t>(from), data, size);
        return;
    case StreamHeader:
        if (from == kParent) ReceiveStreamHeader(data, size);
        return;
    case StreamInput:
        if (from == kParent) ReceiveStreamInput(data, size);
        return;
    case StreamEnd:
        if (from == kParent) ReceiveStreamEnd(data, size);
        return;
    default:
        return;
    }
}

}  // namespace Orrery
