#pragma once

#include "network/transport/TransportDatagrams.h"
#include "tests/fuzz/seeds/NodeInputBytes.h"
#include "tests/fuzz/udp_datagram/UdpDatagramInput.h"

#include <cstdint>

namespace Seeds {

// One datagram of the udp_datagram target as an honest peer sends it; how many frames it took
// (the target's clock moves a step with each). A join probe or a request piece from a sender
// that hears at its address goes twice: as it is, drawing the target's address check, and again
// echoing it. An answer to the target's own join (an acceptance, a rejection, a redirect, an
// address check) carries the target's attempt secret. Anything else goes as it is.
inline int UdpFrame(Bytes& input, std::uint8_t from, const GX4::Datagram& datagram)
{
    using GX4::PacketKind;
    const auto is = [&](PacketKind kind) { return !datagram.empty() && datagram[0] == static_cast<std::uint8_t>(kind); };
    Bytes framed{from};
    framed.insert(framed.end(), datagram.begin(), datagram.end());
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
