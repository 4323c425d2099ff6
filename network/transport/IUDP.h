#pragma once

#include "network/transport/IUDPReceiveCallback.h"

#include <cstdint>
#include <optional>

namespace GX4 {

// A node's datagram transport: one parent link and a fixed number of child slots.
// Threads: every operation may be called from the owner's thread (the game thread) and from the
// callbacks; Open and Close from the owner's thread only.
class IUDP {
public:
    virtual ~IUDP() = default;

    virtual bool Open(std::uint32_t childCount, std::uint16_t port, const char* sessionName) = 0;
    virtual void Close() = 0;
    virtual bool Connect(const char* host, std::uint16_t port, const void* data, std::uint16_t size) = 0;
    virtual void Reconnect() = 0;
    virtual void DisconnectParent() = 0;
    virtual std::uint32_t IsParentDisconnected() = 0;
    virtual void SendToParent(const void* data, std::uint32_t size) = 0;
    virtual void AcceptChild(std::uint32_t childIndex, std::uint32_t value, const void* data, std::int32_t size) = 0;
    virtual void RejectChild(std::uint32_t childIndex, std::uint32_t value, const void* data, std::int32_t size) = 0;
    virtual void DisconnectChild(std::uint32_t childIndex, bool flag) = 0;
    virtual void SendToChild(std::uint32_t childIndex, const void* data, std::uint32_t size) = 0;
    virtual void SendToAllChildren(const void* data, std::uint32_t size) = 0;
    virtual std::uint32_t GetChildState(std::uint32_t childIndex) = 0;
    virtual std::uint32_t GetParentDelay() = 0;
    virtual std::uint32_t GetChildDelay(std::uint32_t childIndex) = 0;
    virtual void SetReceiveCallback(IUDPReceiveCallback* callback) = 0;
    // The slowest of the round trips the delay averages, or what the delay reads while none is
    // timed: a path that slows shows in it at its first timed round trip, the average many
    // rounds later.
    virtual std::uint32_t GetParentSlowestDelay() { return GetParentDelay(); }
    virtual std::uint32_t GetChildSlowestDelay(std::uint32_t childIndex) { return GetChildDelay(childIndex); }

    // Whether the link now at the parent (at child slot i) continues an ended link between the
    // same two programs: the joining program named its last link in its request and the parent
    // found it, and said so in its acceptance. Both ends read it from the same handshake, so
    // they agree. A restarted program, or a link to another program, is new. For a child slot:
    // the slot the continued link ran on (this one or another). None when the transport cannot say.
    virtual bool ParentContinues() { return false; }
    virtual std::optional<std::uint32_t> ChildContinues(std::uint32_t /*childIndex*/) { return std::nullopt; }
    // The longest round trip a link's delay can show, in milliseconds (a probe answered later is
    // not timed): how long an answer may still come while a link's delay is not measured yet.
    virtual std::uint32_t LongestRoundTrip() { return 8000; }
};

}  // namespace GX4
