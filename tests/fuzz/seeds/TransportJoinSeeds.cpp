// Seeds of the udp_datagram target for its join requests' and probes' paces and ages.

#include "tests/fuzz/seeds/TransportJoinSeeds.h"

#include "network/transport/TransportDatagrams.h"
#include "tests/fuzz/seeds/NodeInputBytes.h"
#include "tests/fuzz/udp_datagram/UdpDatagramInput.h"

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
                                    reinterpret_cast<const std::uint8_t*>(text.data()), {kOrderedForm, 0});
    };
    const Datagram filler = {0xFF};  // moves the clock and changes nothing

    // One sender's probes past its own pace, then one probe from 40 ports past the node's.
    Bytes probes;
    for (int i = 0; i < 9; ++i) Frame(probes, kStranger, BuildJoinProbe(session, 11));
    FromManyPorts(probes, 40, BuildJoinProbe(session, 12));
    folder.Write("join-probe-paces", probes);

    // Requests: one sender's new attempts past its own pace, then 12 ports' at once past the
    // node's; an invited sender (it probed first) is served from the invited allowance.
    Bytes requests;
    for (std::uint32_t token = 41; token <= 45; ++token) Frame(requests, kOther, request(token, "hey"));
    FromManyPorts(requests, 12, request(0x500, "hey"));
    Frame(requests, kStranger, BuildJoinProbe(session, 13));
    Frame(requests, kStranger, request(0x600, "hey"));
    folder.Write("request-paces", requests);

    // Three ports hold slots and repeat their request together: the slots' spacing, then the
    // node's allowance of answers sent again.
    Bytes repeats;
    FromManyPorts(repeats, 3, request(0x700, "hi"));
    FromManyPorts(repeats, 3, request(0x700, "hi"));
    Frame(repeats, kServer, filler);
    Frame(repeats, kServer, filler);
    FromManyPorts(repeats, 3, request(0x700, "hi"));
    folder.Write("repeated-answer-pace", repeats);

    // A request the owner has not answered is ended by a newer attempt of the same node; an older
    // one after that takes nothing, nor does a copy of the first once its slot has ended. Then
    // fourteen other senders push the node's memory of taken attempts out; the slot still held
    // says the late copy is older.
    Bytes ages;
    Frame(ages, kOther, request(0x100, "wait!"));
    Frame(ages, kOther, request(0x200, "hi"));
    Frame(ages, kOther, request(0x180, "hi"));
    Frame(ages, kOther, request(0x100, "hi"));
    for (std::uint8_t sender = 10; sender < 24; ++sender) {
        Frame(ages, sender, request(0x300 + sender, "hey"));
        Frame(ages, kServer, filler);
    }
    Frame(ages, kOther, request(0x1FF, "hi"));
    Frame(ages, kOther, BuildLeaveNotice(0x200, 0));
    Frame(ages, kOther, request(0x1FF, "hi"));
    Frame(ages, kOther, request(0x201, "hi"));
    folder.Write("older-attempts", ages);

    // A request ends no slot and its token refuses nothing until its link answers the probe sent
    // with its acceptance: another node's accepted link sends data before it answered (taken
    // for nothing), its next attempt is accepted beside it and answers with a wrong echo, then
    // with the probe's own time, which ends the first slot; an older attempt is then refused.
    // A request under another token has the answered link probed: unanswered, the link ends
    // after the question's wait and the request takes a slot; answered, the request waits.
    Bytes answered;
    std::uint32_t now = 1;  // the target's clock; a datagram whose last byte is a multiple of 4 makes it probe
    const auto comes = [&](std::uint8_t from, const Datagram& datagram) {
        Frame(answered, from, datagram);
        now += UdpDatagramInput::kStepMs;
    };
    const auto unansweredData = [](std::uint8_t slot, std::uint32_t token) {
        return Datagram{static_cast<std::uint8_t>(PacketKind::ChildLinkData), slot, static_cast<std::uint8_t>(token),
                        static_cast<std::uint8_t>(token >> 8), static_cast<std::uint8_t>(token >> 16),
                        static_cast<std::uint8_t>(token >> 24), 'y'};
    };
    const std::uint32_t firstAsked = now;
    comes(kOther, request(0x100, "hi"));  // slot 0, probed at firstAsked
    comes(kOther, unansweredData(0, 0x100));
    const std::uint32_t secondAsked = now;
    comes(kOther, request(0x200, "hi"));  // slot 1 beside it
    comes(kOther, BuildParentProbeAnswer(1, 0x200, secondAsked + 1));  // the target probes after it
    comes(kOther, BuildParentProbeAnswer(1, 0x200, now));              // slot 0 ends
    comes(kOther, request(0x180, "hi"));
    comes(kOther, BuildParentProbeAnswer(0, 0x100, firstAsked));
    comes(kOther, request(0x300, "hi"));  // slot 1 is asked
    for (int i = 0; i < 24; ++i) comes(kServer, filler);
    const std::uint32_t thirdAsked = now;
    comes(kOther, request(0x300, "hi"));  // slot 1 ends unanswered; slot 0 taken
    comes(kOther, BuildParentProbeAnswer(0, 0x300, thirdAsked));
    const std::uint32_t questioned = now;
    comes(kOther, request(0x400, "hi"));  // slot 0 is asked
    comes(kOther, BuildParentProbeAnswer(0, 0x300, questioned));
    comes(kOther, request(0x400, "hi"));  // asked again, and waits
    folder.Write("request-ends-slots-once-answered", answered);

    // The target's own join: its server invites it and redirects it at once, over and over; the
    // join still ends within the search's passes and one join's attempts.
    Bytes endless;
    for (int i = 0; i < 160; ++i) {
        Frame(endless, kServer, BuildJoinInvite());
        Frame(endless, kServer, BuildJoinRedirect(EndpointRecord::Ipv4(0x7F000001, 7320), {other}));
    }
    folder.Write("invited-and-redirected-for-ever", endless);
}

}  // namespace Seeds
