#pragma once

#include "network/transport/TransportDatagrams.h"
#include "tests/fuzz/seeds/NodeInputBytes.h"
#include "tests/fuzz/udp_datagram/UdpDatagramInput.h"

#include <cstdint>

namespace Seeds {

// The secret an invitation or an introduction to the target is built with to carry the one the
// target showed its sender: UdpFrame has the target fill it in. Its last byte (the datagram's), 1,
// makes the target probe nothing.
inline constexpr std::uint64_t kTargetsSecret = 0x0100000000000000ull;
// The secret of every link the seeds' acceptances make the target's parent link: its datagrams
// carry it as they are.
inline constexpr std::uint64_t kParentLinkSecret = 0x01000000A11CE500ull;
// A datagram the target drops whose last byte makes it probe its links.
inline const GX4::Datagram kProbeNow = {0xFF, 0x00};

// One datagram of the udp_datagram target as an honest peer sends it; how many frames it took
// (the target's clock moves a step with each). A join probe or a request piece from a sender
// that hears at its address goes twice: as it is, drawing the target's address check, and again
// echoing it. An answer to the target's own join (an acceptance, a rejection, a redirect, an
// address check, and an invitation or introduction built with kTargetsSecret) carries the secret
// the target showed its sender. Anything else goes as it is.
inline int UdpFrame(Bytes& input, std::uint8_t from, const GX4::Datagram& datagram)
{
    using GX4::PacketKind;
    const auto is = [&](PacketKind kind) { return !datagram.empty() && datagram[0] == static_cast<std::uint8_t>(kind); };
    const bool invitation = is(PacketKind::JoinInvite) && datagram.size() == GX4::kJoinInviteBytes &&
                            GX4::ReadJoinerSecret(PacketKind::JoinInvite, datagram.data()) == kTargetsSecret;
    const bool introduction = is(PacketKind::Introduction) && datagram.size() == GX4::kEndpointDatagramBytes &&
                              GX4::ReadLinkSecret(PacketKind::Introduction, datagram.data()) == kTargetsSecret;
    Bytes framed{from};
    framed.insert(framed.end(), datagram.begin(), datagram.end());
    if (from < UdpDatagramInput::kRejoin && (invitation || introduction)) {
        Frame(input, UdpDatagramInput::kAnswering, framed);
        return 1;
    }
    if (from < UdpDatagramInput::kRejoin && (is(PacketKind::JoinProbe) || is(PacketKind::RequestFragment))) {
        Frame(input, from, datagram);
        Frame(input, UdpDatagramInput::kProven, framed);
        return 2;
    }
    if (from < UdpDatagramInput::kRejoin && (is(PacketKind::AcceptFragment) || is(PacketKind::RejectFragment) ||
                                             is(PacketKind::JoinRedirect) || is(PacketKind::AddressCheck))) {
        Frame(input, UdpDatagramInput::kAnswering, framed);
        return 1;
    }
    Frame(input, from, datagram);
    return 1;
}

}  // namespace Seeds
