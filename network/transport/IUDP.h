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
    // How long an answer on the link to the parent (to child slot i) may take to come back, as
    // the link has shown it, in milliseconds: the slowest of its last 32 timed round trips (a path
    // that slows shows there at its first, while the average lags), or before one is timed the
    // round trip of the join that made the link; never more than the slowest path a join
    // completes over (TransportTiming::LongestJoinRoundTripMs), whatever the peer answers. None
    // while the other end was never heard on the link (it has shown no way back), or when the
    // transport cannot say.
    virtual std::optional<std::uint32_t> ParentRoundTripShown() { return std::nullopt; }
    virtual std::optional<std::uint32_t> ChildRoundTripShown(std::uint32_t /*childIndex*/) { return std::nullopt; }

    // Whether the link now at the parent (at child slot i) continues an ended link between the
    // same two programs: the joining program named its last link in its request and the parent
    // found it, and said so in its acceptance. Both ends read it from the same handshake, so
    // they agree. A restarted program, or a link to another program, is new. For a child slot:
    // the slot the continued link ran on (this one or another). None when the transport cannot say.
    virtual bool ParentContinues() { return false; }
    virtual std::optional<std::uint32_t> ChildContinues(std::uint32_t /*childIndex*/) { return std::nullopt; }
};

}  // namespace GX4
