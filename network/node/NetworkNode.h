#pragma once

#include "core/system/Object.h"
#include "core/script/bind/Object.h"
#include "network/node/MessageBudget.h"
#include "network/node/ChildRequests.h"
#include "network/node/NetworkLimits.h"
#include "network/node/NodeMessages.h"
#include "network/node/PeerLink.h"
#include "network/node/SharedSlot.h"
#include "network/node/TableReadBudget.h"
#include "network/transport/IUDP.h"

#include <boost/signals2/connection.hpp>

#include <squirrel.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Orrery {

class NetworkTableSrc;
class NetworkTableDst;
class NetworkInputSession;
class NetworkStreamingSession;

// One peer of a game over the network (see network/node/Node.h): a transport, the replicated
// tables, the script callbacks and the node messages. Transport callbacks arrive on the
// transport's threads; everything that reaches a script is handed to the game thread.
class NetworkNode : public Object, public GX4::IUDPReceiveCallback {
public:
    // The message kinds (NodeMessages.h), by their names in the node's scope too.
    using enum NodeMessages::Kind;

    static constexpr std::size_t kSendBufferBytes = NetworkLimits::kSendBufferBytes;
    static constexpr std::uint32_t kMessageHeaderBytes = NetworkLimits::kMessageHeaderBytes;
    static constexpr std::uint32_t kLargestMessage = NetworkLimits::kLargestMessage;
    static constexpr std::uint32_t kLargestPeerTable = NetworkLimits::kLargestPeerTable;

    // What the node holds of each peer (kept under this name for the node's users).
    using PeerLink = Orrery::PeerLink;

    explicit NetworkNode(HSQUIRRELVM v, bool hasParent);
    ~NetworkNode() override;

    virtual std::weak_ptr<NetworkNode> GetWeak() = 0;

    // Script surface shared by both classes (the binding files list which class has which).
    bool Init(int port, int childSlots);
    // Init over a given transport (tests and tools).
    bool InitWith(std::shared_ptr<GX4::IUDP> transport, std::uint16_t port, std::uint32_t childSlots);
    bool Connect(const std::string& host, int port, const Sqrat::Object& request);
    void Reconnect();
    int GetConnectState();
    int GetParentDelay();
    int GetChildDelay(int childIndex);
    int GetInputDelay(int deviceIndex);
    // The game plays no more steps of the match: its peers' frames are answered at once.
    bool EndSyncInput();
    // Lockstep input (game thread). A device count outside 1..255 throws Sqrat::Exception.
    void BeginSyncInput(const Sqrat::Object& deviceObject, int deviceCount, bool flag);
    bool SyncInput();
    void SetLocalInputDevice(const Sqrat::Object& deviceObject);
    // Spectator streaming (game thread).
    bool BeginStreaming();
    void EndStreaming();
    bool BeginStreamingPlay(const Sqrat::Object& start, const Sqrat::Object& end);
    bool StreamingPlay();
    // False when nothing was sent: no link to the peer, or a table that does not fit one datagram.
    // The Sync forms answer false at once without a connected peer, and stop waiting when the
    // link ends; the Async forms call their function with false then, at the next tick.
    bool SendToParent(const Sqrat::Object& table);
    bool SendToChild(int childIndex, const Sqrat::Object& table);
    bool SendToParentSync(const Sqrat::Object& table) { return SendSyncMessage(kParent, table); }
    bool SendToChildSync(int childIndex, const Sqrat::Object& table);
    void SendToParentAsync(const Sqrat::Object& table, const Sqrat::Object& function);
    void SendToChildAsync(int childIndex, const Sqrat::Object& table, const Sqrat::Object& function);

    // Table replication (game thread). SyncTables sends each connected peer the update it lacks
    // that fits one message, and answers true (the job ends) once every one holds the version.
    void ScheduleTableSync();
    bool SyncTables();

    // Transport callbacks.
    void OnConnectRequest(std::uint32_t childIndex, std::uint32_t value, const std::uint8_t* data,
                          std::uint32_t size) override;
    void OnDisconnectChild(std::uint32_t childIndex) override;
    void OnConnectComplete(std::uint32_t ownIndex, std::uint32_t value, const std::uint8_t* data,
                           std::uint32_t size) override;
    void OnConnectReject(std::uint32_t value, const std::uint8_t* data, std::uint32_t size) override;
    void OnDisconnectParent() override;

    // Script-visible members.
    Sqrat::Object table_parent;
    Sqrat::Object table_this;
    Sqrat::Object table_child;
    Sqrat::Object device;
    Sqrat::Object recorder;
    Sqrat::Object ConnectRequest;
    Sqrat::Object DisconnectChild;
    Sqrat::Object ReceiveFromChild;
    Sqrat::Object ConnectComplete;
    Sqrat::Object ConnectReject;
    Sqrat::Object DisconnectParent;
    Sqrat::Object ReceiveFromParent;

    // Tests and tools: the clock of the duplicate window and of the answer pace (milliseconds),
    // the last sequence number used, and what Init makes its transports with (null: a UDP
    // transport).
    void SetWindowClock(std::function<std::uint32_t()> clock) { windowClock_ = std::move(clock); }
    void SetLastSequence(std::uint32_t sequence) { sequence_ = sequence; }
    void SetTransportFactory(std::function<std::shared_ptr<GX4::IUDP>()> factory)
    {
        transportFactory_ = std::move(factory);
    }

    // The match being played and the one before it, and the stream; the receive thread reads
    // them while the game thread replaces them.
    SharedSlot<NetworkInputSession> currentInput;
    SharedSlot<NetworkInputSession> previousInput;
    SharedSlot<NetworkStreamingSession> stream;

    const std::shared_ptr<GX4::IUDP>& Transport() const { return transport_; }
    const std::shared_ptr<NetworkTableSrc>& TableSource() const { return tableSource_; }
    PeerLink& ParentLink() { return parentLink_; }
    PeerLink* ChildLink(std::uint32_t childIndex);
    // What reading the peers' table updates has cost and may cost (tests and benchmarks count it).
    const TableReadBudget& TableReads() const { return tableReads_; }

protected:
    // Ends the transport's threads; the final classes call it first in their destructors, because
    // the receive callbacks they override must not run once their part is gone.
    void CloseTransport();
    static constexpr int kParent = -1;

    // The class's step counter, shared by SyncInput and StreamingPlay.
    virtual int& StepCounter() = 0;
    // A server numbers its matches (never 0); a client is given its number.
    virtual std::uint32_t NextInputSessionId() { return 0; }

    // Dispatch of node messages; the classes choose which kinds each side takes.
    void ReceiveCommon(int from, const std::uint8_t* data, std::uint32_t size);
    // Runs work on the game thread at the next tick, if the node still exists then.
    void PostToGameThread(std::function<void(NetworkNode&)> work);
    // The same for an event of the present transport: dropped when Init has replaced the
    // transport by then, since its slots and peers are not the new one's.
    void PostTransportEvent(std::function<void(NetworkNode&)> work);

private:
    struct AsyncSend;

    PeerLink* LinkOf(int from);
    void Transmit(int target, const std::uint8_t* data, std::uint32_t size);
    // The next sequence number of a send to `target` on `link`; a rejoined link's first moves the
    // numbers on. Nothing, said in the script error log, when the link may number no more sends
    // while the oldest awaits its answer (PeerLink::NumberSend): the send must not go.
    std::optional<std::uint32_t> NextSequence(int target, PeerLink* link);
    // Milliseconds of the duplicate window's clock.
    std::uint32_t WindowNow() const;
    // Throws Sqrat::Exception (a script error for the sender) when the table holds a value the
    // message format cannot carry.
    std::uint32_t BuildScriptMessage(std::uint32_t sequence, const Sqrat::Object& table);
    bool SendSyncMessage(int target, const Sqrat::Object& table);
    // How long the acknowledgement of a send's last copy is still awaited, in milliseconds.
    std::uint32_t LastCopyWaitMs(int target);
    bool SendPlainMessage(int target, const Sqrat::Object& table);
    void SendAsyncMessage(int target, const Sqrat::Object& table, const Sqrat::Object& function);
    void ReceiveTableUpdate(int from, const std::uint8_t* data, std::uint32_t size);
    void ReceiveSyncMessage(int from, const std::uint8_t* data, std::uint32_t size);
    // Game thread: hands the peer's waiting messages to the scripts within the tick's budget.
    void DeliverMessages(int from);
    // The place of a link in the budgets: the parent's first, then each child's.
    static std::size_t BudgetIndex(int from) { return static_cast<std::size_t>(from - kParent); }
    // Game thread, at the start of every tick: shares the tick's message budget among the peers
    // with messages waiting.
    void BeginMessageTick();
    // An acknowledgement counts only on the link of the peer that sent it.
    void ReceiveAck(int from, const std::uint8_t* data, std::uint32_t size);
    // Whether the transport has a peer on the link: the parent's, or a child's.
    bool LinkConnected(int target);
    // After a script callback of the transport generation given: the child's link if the
    // callback left the node's transport as it was (it may have called Init), else null.
    PeerLink* ChildLinkAfterCallback(std::uint32_t childIndex, std::uint32_t generation);
    // Lockstep and streaming receipt (receive thread).
    void ReceiveInputSessionStart(const std::uint8_t* data, std::uint32_t size);
    // Whether a match belongs to the present link to the parent (a server's always does): the
    // parent's matches and stream are known by numbers a parent started again reuses, so what
    // the node remembers of an earlier link's is no longer the parent's.
    bool OfPresentParent(const NetworkInputSession& session);
    // The same for the match a stream watches; a node's own match it streams is always its own.
    bool WatchedOnPresentLink(const NetworkStreamingSession& watched, const NetworkInputSession& match);
    void ReceiveInputFrames(int from, const std::uint8_t* data, std::uint32_t size);
    void ReceiveInputPeerRetired(int from, const std::uint8_t* data, std::uint32_t size);
    void HandleStreamRequest(std::uint32_t childIndex, const std::uint8_t* data, std::uint32_t size);
    void ReceiveStreamHeader(const std::uint8_t* data, std::uint32_t size);
    void ReceiveStreamInput(const std::uint8_t* data, std::uint32_t size);
    void ReceiveStreamEnd(const std::uint8_t* data, std::uint32_t size);
    void SendStreamEnd(std::uint32_t childIndex, std::uint32_t id);
    // Receive thread: whether the node may answer a request of the peer at `from` now (and counts
    // the answer). Every answer a peer's request draws, in a match or a stream, asks it first.
    bool TakeAnswer(int from);
    // Game thread.
    void CompleteStreamHeader();
    // Keeps the match of the present stream in fresh, a stream about to replace it for next, so
    // that spectators behind in it still get the rest.
    void KeepPreviousMatch(NetworkStreamingSession& fresh, const std::shared_ptr<NetworkInputSession>& next);
    void SendStreamRequest();
    // Calls a script callback with the system table as `this`; false when it is not a closure.
    // A failing call is reported as every script error is, under the callback's name, and
    // counts as done.
    template <class... A>
    bool CallScript(const char* name, const Sqrat::Object& closure, const A&... args);
    // A peer's table, or an empty one when the reader refuses it (reported, naming where).
    Sqrat::Object NewTable(const std::vector<std::uint8_t>& blob, const std::string& where);
    // Game thread, right before the transport accepts the child: the slot's link begins.
    void BeginChildLink(std::uint32_t childIndex);
    // Fixes the oldest acknowledged version that counts on each link begun since the last pass.
    void FixTableFloors();
    // Game thread: the answer to request `number` of a slot (ChildRequests).
    void AnswerRequest(std::uint32_t childIndex, std::uint32_t number, std::uint32_t value,
                       const std::vector<std::uint8_t>& request);
    void Accept(std::uint32_t childIndex, std::uint32_t number, std::uint32_t value, const std::vector<std::uint8_t>& reply);
    // Game thread: a child the scripts took is gone; they hear it, then its table goes.
    void ReportChildGone(std::uint32_t childIndex);
    // Game thread: the scripts hear that the child of `peer` left; its messages and table go.
    void ChildLeft(std::uint32_t childIndex, std::uint32_t peer);

    const bool hasParent_;
    std::shared_ptr<GX4::IUDP> transport_;
    PeerLink parentLink_;
    std::vector<std::unique_ptr<PeerLink>> childLinks_;
    std::shared_ptr<NetworkTableSrc> tableSource_;
    std::vector<std::uint8_t> sendBuffer_;
    std::uint32_t sequence_ = 0;
    boost::signals2::connection tableSyncJob_;
    // Runs BeginMessageTick each tick; connected by the first Init, before any peer's message can
    // be queued for the game thread, so it runs before their deliveries in a tick.
    boost::signals2::connection messageTickJob_;
    MessageBudget messageBudget_;  // game thread
    TableReadBudget tableReads_;
    boost::signals2::connection streamPlayJob_;  // under streamJobMutex_: StreamEnd ends it
    std::mutex streamJobMutex_;
    Sqrat::Object streamStart_;
    Sqrat::Object streamEnd_;
    std::function<std::uint32_t()> windowClock_;
    std::function<std::shared_ptr<GX4::IUDP>()> transportFactory_;
    // Counts the transports Init has set up. Script callbacks may call Init, and transport
    // events queued for the game thread belong to the transport of their generation.
    std::atomic<std::uint32_t> generation_{0};
    ChildRequests childRequests_;
};

}  // namespace Orrery
