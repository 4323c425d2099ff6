#pragma once

#include "network/transport/EndpointRecord.h"
#include "network/transport/FragmentMask.h"
#include "network/transport/SessionId.h"

#include <cstdint>
#include <vector>

namespace GX4 {

// The first byte of every transport datagram. 10, 14 and 17 are unused.
enum class PacketKind : std::uint8_t {
    ChildProbeAnswer = 0,
    ParentProbeAnswer = 1,
    RelayRequest = 2,
    RelayNotice = 3,
    JoinInvite = 4,
    ParentProbe = 5,
    ChildProbe = 6,
    Introduction = 7,
    JoinProbe = 8,
    RequestFragment = 9,
    AcceptFragment = 11,
    RejectFragment = 12,
    JoinRedirect = 13,
    DisconnectNotice = 15,
    LeaveNotice = 16,
    ParentData = 18,
    ChildData = 19,
};

constexpr std::size_t kProbeBytes = 12;
constexpr std::size_t kChildProbeBytes = 20;
constexpr std::size_t kEndpointDatagramBytes = 32;
constexpr std::size_t kJoinInviteBytes = 1;
constexpr std::size_t kJoinProbeBytes = 24;
constexpr std::size_t kRequestHeaderBytes = 36;
constexpr std::size_t kAcceptHeaderBytes = 48;
constexpr std::size_t kRejectHeaderBytes = 16;
constexpr std::size_t kJoinRedirectBytes = 148;
constexpr std::size_t kNoticeBytes = 12;
constexpr std::size_t kRedirectListed = 4;
// Payload of one data datagram.
constexpr std::uint32_t kLargestPayload = 1279;

// Sub-kinds of an Introduction.
enum class IntroductionStep : std::uint8_t { Introduce = 0, Greet = 1, Report = 2 };

using Datagram = std::vector<std::uint8_t>;

// Builders: one datagram each, reserved bytes zero.
Datagram BuildChildProbeAnswer(std::uint32_t token, std::uint32_t probeTime);
Datagram BuildParentProbeAnswer(std::uint8_t ownIndex, std::uint32_t token, std::uint32_t probeTime);
Datagram BuildEndpointDatagram(PacketKind kind, std::uint8_t subKind, const EndpointRecord& endpoint);
Datagram BuildJoinInvite();
Datagram BuildParentProbe(std::uint32_t token, std::uint32_t probeTime);
Datagram BuildChildProbe(std::uint8_t ownIndex, std::uint32_t token, std::uint32_t freeSlots,
                         std::uint32_t subtreeFree, std::uint32_t probeTime);
Datagram BuildJoinProbe(const SessionId& session, std::uint32_t token);
Datagram BuildRequestFragment(const SessionId& session, std::uint32_t token, std::uint32_t value,
                              const FragmentPiece& piece, std::uint32_t total, const std::uint8_t* message);
Datagram BuildAcceptFragment(std::uint8_t slotIndex, std::uint32_t token, const EndpointRecord& receiver,
                             std::uint32_t value, const FragmentPiece& piece, std::uint32_t total,
                             const std::uint8_t* message);
Datagram BuildRejectFragment(std::uint32_t value, const FragmentPiece& piece, std::uint32_t total,
                             const std::uint8_t* message);
Datagram BuildJoinRedirect(const EndpointRecord& receiver, const std::vector<EndpointRecord>& listed);
Datagram BuildDisconnectNotice(std::uint32_t token, bool flag);
Datagram BuildLeaveNotice(std::uint32_t token, std::uint8_t ownIndex);

// The header fields shared by the three fragment kinds, read from a datagram whose size was
// checked against its kind's header.
struct FragmentFields {
    std::uint32_t token = 0;
    std::uint32_t value = 0;
    std::uint32_t offset = 0;
    std::uint32_t end = 0;
    std::uint32_t total = 0;
    std::uint32_t index = 0;
    std::uint32_t count = 0;
    const std::uint8_t* piece = nullptr;
};

std::size_t FragmentHeaderBytes(PacketKind kind);
FragmentFields ReadFragmentFields(PacketKind kind, const std::uint8_t* datagram);
SessionId ReadSessionId(const std::uint8_t* datagram);

}  // namespace GX4
