// Seeds of the udp_datagram target for its join requests' and probes' paces and ages.

#include "tests/fuzz/seeds/TransportJoinSeeds.h"

#include "network/transport/TransportDatagrams.h"
#include "tests/fuzz/seeds/NodeInputBytes.h"
#include "tests/fuzz/seeds/UdpFrames.h"
#include "tests/fuzz/udp_datagram/UdpDatagramInput.h"

#include <algorithm>
#include <string>

namespace Seeds {
namespace {

// One datagram of the udp_datagram target sent from `ports` ports of their own, 1 ms apart.
void FromManyPorts(Bytes& input, std::uint8_t ports, const GX4::Datagram& datagram)
{
    Bytes bytes{ports};
    bytes.insert(bytes.end(), datagram.begin(), datagram.end());
    Frame(input, UdpDatagramInput::kFromManyPorts, bytes);
}

}  // namespace

// The paces of join probes and requests, the answers sent again, requests older than one taken,
// and the target's own join that is invited and redirected again and again.
void TransportJoinSeeds(SeedFolder& folder, const GX4::SessionId& session, const GX4::EndpointRecord& other)
{
    using namespace GX4;
    constexpr std::uint8_t kServer = 0, kOther = 3, kStranger = 5;
    const auto request = [&](std::uint32_t token, const std::string& text) {
        const auto total = static_cast<std::uint32_t>(text.size());
        return BuildRequestFragment(session, token, 0, FragmentAt(total, 0), total,
                                    reinterpret_cast<const std::uint8_t*>(text.data()), JoinClaim{{token, {}}, 0});
    };
    const Datagram filler = {0xFF};  // moves the clock and changes nothing

    // One sender's probes past its own pace, then one probe from 40 ports past the node's.
    Bytes probes;
    for (int i = 0; i < 9; ++i) UdpFrame(probes, kStranger, BuildJoinProbe(session, 11));
    FromManyPorts(probes, 40, BuildJoinProbe(session, 12));
    folder.Write("join-probe-paces", probes);

    // Requests: one sender's new attempts past its own pace, then 12 ports' at once past the
    // node's; an invited sender (it probed first) is served from the invited allowance.
    Bytes requests;
    for (std::uint32_t token = 41; token <= 45; ++token) UdpFrame(requests, kOther, request(token, "hey"));
    FromManyPorts(requests, 12, request(0x500, "hey"));
    UdpFrame(requests, kStranger, BuildJoinProbe(session, 13));
    UdpFrame(requests, kStranger, request(0x600, "hey"));
    folder.Write("request-paces", requests);

    // Three ports hold slots and repeat their request together: the slots' spacing, then the
    // node's allowance of answers sent again.
    Bytes repeats;
    FromManyPorts(repeats, 3, request(0x700, "hi"));
    FromManyPorts(repeats, 3, request(0x700, "hi"));
    UdpFrame(repeats, kServer, filler);
    UdpFrame(repeats, kServer, filler);
    FromManyPorts(repeats, 3, request(0x700, "hi"));
    folder.Write("repeated-answer-pace", repeats);

    // A request the owner has not answered is ended by a newer attempt of the same node; an older
    // one after that takes nothing, nor does a copy of the first once its slot has ended. Then
    // fourteen other senders push the node's memory of taken attempts out; the slot still held
    // says the late copy is older.
    Bytes ages;
    UdpFrame(ages, kOther, request(0x100, "wait!"));
    UdpFrame(ages, kOther, request(0x200, "hi"));
    UdpFrame(ages, kOther, request(0x180, "hi"));
    UdpFrame(ages, kOther, request(0x100, "hi"));
    for (std::uint8_t sender = 10; sender < 24; ++sender) {
        UdpFrame(ages, sender, request(0x300 + sender, "hey"));
        UdpFrame(ages, kServer, filler);
    }
    UdpFrame(ages, kOther, request(0x1FF, "hi"));
    UdpFrame(ages, kOther, BuildLeaveNotice(0x200, 0, UdpDatagramInput::kLinkSecretMark));
    UdpFrame(ages, kOther, request(0x1FF, "hi"));
    UdpFrame(ages, kOther, request(0x201, "hi"));
    folder.Write("older-attempts", ages);

    // Nothing is done for an address until it echoes a ticket sent there for the attempt. Requests
    // and join probes without a proof draw only an address check; echoes that are wrong (another
    // attempt's secret, another token, a ticket outlived) draw another and take nothing; a claim
    // of a held link from an unproven address, and from the link's own address before it proved
    // itself, ends nothing; proven, the claim continues the link.
    Bytes unproven;
    const auto requestOf = [&](std::uint32_t token, std::uint64_t secret, std::uint64_t ended) {
        return BuildRequestFragment(session, token, 0, FragmentAt(2, 0), 2, reinterpret_cast<const std::uint8_t*>("hi"),
                                    JoinClaim{{secret, {}}, ended});
    };
    const auto proven = [&](std::uint8_t from, const Datagram& datagram) {
        Bytes framed{from};
        framed.insert(framed.end(), datagram.begin(), datagram.end());
        Frame(unproven, UdpDatagramInput::kProven, framed);
    };
    Frame(unproven, kStranger, requestOf(0x800, 0xA1, 0));
    Frame(unproven, kStranger, BuildJoinProbe(session, 0x800, {0xA1, {}}));
    UdpFrame(unproven, kOther, requestOf(0x900, 0xB1, 0));          // taken: slot 0
    proven(kOther, requestOf(0x901, 0xB2, 0));                     // another attempt's secret
    proven(kOther, requestOf(0x902, 0xB1, 0));                     // another token
    Frame(unproven, kStranger, requestOf(0x903, 0xC1, 0xB1));      // a claim from another address
    Frame(unproven, kOther, requestOf(0x904, 0xC2, 0xB1));         // a claim not proven yet
    proven(kOther, requestOf(0x904, 0xC2, 0xB1));                  // proven: continues slot 0
    Frame(unproven, kOther, requestOf(0x905, 0xD1, 0));
    for (int i = 0; i < 170; ++i) Frame(unproven, kServer, filler);  // past a ticket's life
    proven(kOther, requestOf(0x905, 0xD1, 0));
    // A request as an earlier version sends it: refused aloud.
    Datagram earlier(kEarlierRequestHeaderBytes + 2, 0);
    earlier[0] = static_cast<std::uint8_t>(PacketKind::RequestFragment);
    std::copy(session.begin(), session.end(), earlier.begin() + 1);
    earlier[30] = 2;  // the piece ends at 2 of 2, the first of one
    earlier[32] = 2;
    earlier[35] = 1;
    Frame(unproven, kOther, earlier);
    folder.Write("requests-without-proof", unproven);

    // The target's own join: its server invites it and redirects it at once, over and over; the
    // join still ends within the search's passes and one join's attempts.
    Bytes endless;
    for (int i = 0; i < 160; ++i) {
        UdpFrame(endless, kServer, BuildJoinInvite(kTargetsSecret));
        UdpFrame(endless, kServer, BuildJoinRedirect(EndpointRecord::Ipv4(0x7F000001, 7320), {other}, 0));
    }
    folder.Write("invited-and-redirected-for-ever", endless);
}

}  // namespace Seeds
