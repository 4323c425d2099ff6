// Relays and introductions are answers like any other: a flood of the datagrams that ask for
// them, from a stranger or from a trusted peer, draws no more than the honest joins they serve
// ask for, and a greeting is reported only from an endpoint an introduction named.

#include "network/transport/UDP.h"
#include "tests/network/support/JoinedPair.h"
#include "tests/network/support/ProofEcho.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using GX4::EndpointRecord;
using GX4::IntroductionStep;
using GX4::PacketKind;
using GX4::UDP;
using NetTest::ManualPeer;
using NetTest::MemoryNetwork;

constexpr std::uint32_t kHome = Host::kLoopbackAddress;
constexpr std::uint16_t kStranger = 40001;
constexpr std::uint32_t kFlood = 4000;

using Pair = NetTest::JoinedPair;

EndpointRecord Stranger() { return EndpointRecord::Ipv4(kHome, kStranger); }

// `secret`: the link's, for an introduction from the parent; a greeting carries none.
GX4::Datagram Introduction(IntroductionStep step, const EndpointRecord& named, std::uint64_t secret = 0)
{
    return GX4::BuildEndpointDatagram(PacketKind::Introduction, static_cast<std::uint8_t>(step), named, secret);
}

struct Flood {
    const char* name;
    bool toServer;  // else to the child
    bool fromParent;  // else from the stranger
    // What the flooding sender does once before its flood (may be nothing).
    std::function<void(Pair&)> before;
    std::function<GX4::Datagram(Pair&)> datagram;
    // The kind and step the answer counted has, and whom it goes to.
    PacketKind answer;
    int answerStep;  // -1: any
    // Answers the flood may draw in all, with the default timing, sent one a millisecond.
    std::function<std::size_t(const GX4::TransportTiming&)> most;
};

TEST(TransportRelayPaceTest, FloodsThatAskForRelaysOrIntroductionsDrawOnlyPacedAnswers)
{
    const auto nodePace = [](const GX4::TransportTiming& t) {
        return std::size_t{t.relayAnswersSavedByNode + kFlood / t.relayAnswerNodeIntervalMs + 1};
    };
    const Flood floods[] = {
        {"relay requests of a stranger that probed once", true, false,
         [](Pair& p) {
             NetTest::InjectProven(p.network, {kHome, kStranger}, p.server.port, GX4::BuildJoinProbe(p.server.udp->GetSessionId(), 5));
             p.network.Pump();
         },
         [](Pair& p) { return GX4::BuildRelayRequest(EndpointRecord::From(p.child.Endpoint()), 0, 0); },
         PacketKind::RelayNotice, -1,
         [](const GX4::TransportTiming& t) { return std::size_t{t.relaysSavedPerSender + kFlood / t.joinPauseMs + 1}; }},
        {"greetings to a client from an endpoint no introduction named", false, false, nullptr,
         [](Pair&) { return Introduction(IntroductionStep::Greet, Stranger()); }, PacketKind::Introduction,
         static_cast<int>(IntroductionStep::Report), [](const GX4::TransportTiming&) { return std::size_t{0}; }},
        {"greetings to a client from an endpoint one introduction named", false, false,
         [](Pair& p) {
             p.network.Inject(p.server.Endpoint(), p.child.port, Introduction(IntroductionStep::Introduce, Stranger(), p.secret));
             p.network.Pump();
         },
         [](Pair&) { return Introduction(IntroductionStep::Greet, Stranger()); }, PacketKind::Introduction,
         static_cast<int>(IntroductionStep::Report), [](const GX4::TransportTiming&) { return std::size_t{1}; }},
        {"introductions from the parent", false, true, nullptr,
         [](Pair& p) { return Introduction(IntroductionStep::Introduce, Stranger(), p.secret); }, PacketKind::Introduction,
         static_cast<int>(IntroductionStep::Greet), nodePace},
        {"relay notices from the parent", false, true, nullptr,
         [](Pair& p) { return GX4::BuildRelayNotice(Stranger(), p.secret, 0); }, PacketKind::JoinInvite, -1,
         nodePace},
    };
    const GX4::TransportTiming timing;
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.name);
        Pair p;
        ManualPeer& target = flood.toServer ? p.server : p.child;
        const Host::Ipv4Endpoint from = flood.fromParent ? p.server.Endpoint() : Host::Ipv4Endpoint{kHome, kStranger};
        if (flood.before) flood.before(p);
        p.network.ClearLog();
        const GX4::Datagram datagram = flood.datagram(p);
        for (std::uint32_t i = 0; i < kFlood; ++i) {
            p.network.Advance(1);
            p.network.Inject(from, target.port, datagram);
            p.network.Pump();
        }
        std::size_t answers = 0;
        for (const auto& sent : p.network.Log()) {
            answers += sent.from.port == target.port && sent.bytes[0] == static_cast<std::uint8_t>(flood.answer) &&
                       (flood.answerStep < 0 || sent.bytes[1] == flood.answerStep);
        }
        EXPECT_LE(answers, flood.most(timing)) << "for " << kFlood << " datagrams";
    }
}

// The honest use of each: a joining node that asks its relay every second join pause has every
// request passed on, and the greeting of a node an introduction named is reported.
TEST(TransportRelayPaceTest, AnHonestJoiningNodeIsRelayedAndReportedEveryTime)
{
    Pair p;
    const GX4::TransportTiming timing;
    NetTest::InjectProven(p.network, {kHome, kStranger}, p.server.port, GX4::BuildJoinProbe(p.server.udp->GetSessionId(), 5));
    p.network.Pump();
    p.network.ClearLog();
    constexpr std::uint32_t kAsks = 30;
    for (std::uint32_t i = 0; i < kAsks; ++i) {
        p.network.Advance(2 * timing.joinPauseMs);
        p.network.Inject({kHome, kStranger}, p.server.port,
                         GX4::BuildRelayRequest(EndpointRecord::From(p.child.Endpoint()), 0, 0));
        p.network.Inject(p.server.Endpoint(), p.child.port, Introduction(IntroductionStep::Introduce, Stranger(), p.secret));
        p.network.Pump();
        p.network.Inject({kHome, kStranger}, p.child.port, Introduction(IntroductionStep::Greet, Stranger()));
        p.network.Pump();
    }
    EXPECT_EQ(p.network.CountSent(p.server.port, static_cast<std::uint8_t>(PacketKind::RelayNotice)), kAsks);
    std::size_t reports = 0;
    for (const auto& sent : p.network.Log()) {
        reports += sent.from.port == p.child.port && sent.to.port == p.server.port &&
                   sent.bytes[0] == static_cast<std::uint8_t>(PacketKind::Introduction) &&
                   sent.bytes[1] == static_cast<std::uint8_t>(IntroductionStep::Report);
    }
    EXPECT_EQ(reports, kAsks);
}

}  // namespace
