#include "core/files/LittleEndian.h"
#include "network/transport/UDP.h"
#include "tests/network/support/DatagramCrafter.h"
#include "tests/network/support/JoinedPair.h"
#include "tests/network/support/ManualPeer.h"
#include "tests/network/support/ProofEcho.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using GX4::PacketKind;
using GX4::UDP;
using NetTest::DatagramCrafter;
using NetTest::ManualPeer;
using NetTest::MemoryNetwork;

constexpr std::uint32_t kHome = Host::kLoopbackAddress;

// A server of two slots with one connected child, and the child's own link.
struct Pair : NetTest::JoinedPair {
    std::uint16_t strangerPort = 40000;
};

struct Case {
    const char* name;
    bool toServer;      // else to the child
    int sender;         // 0 server, 1 child, 2 stranger
    std::function<std::vector<std::uint8_t>(Pair&)> bytes;
    bool hasEffect;     // controls: the same datagram from the right peer does act
    // A datagram that changes nothing may still be answered: the kind of its one answer.
    int answer = -1;
};

TEST(TransportDispatchTest, DatagramsFailingTheirConditionsChangeAndSendNothing)
{
    // A probe or notice of the link, its secret after the fields (a child probe's at 20, the
    // rest at 12), as far as the size holds it.
    const auto probe = [](std::uint8_t k, std::size_t size, std::uint8_t index, bool rightToken, bool rightSecret = true) {
        return [=](Pair& p) {
            // A parent probe's time follows the server's last one, as the server's next would.
            DatagramCrafter d(k, size);
            d.U8(1, index).U32(4, rightToken ? p.token : p.token + 1);
            if (k == 5 && size >= 12) d.U32(8, p.parentProbeTime + 1);
            const std::size_t secretAt = k == 6 ? 20 : 12;
            if (size >= secretAt + 8) d.U64(secretAt, rightSecret ? p.secret : p.secret ^ 0x100);
            return d.Done();
        };
    };
    const auto plain = [](std::uint8_t k, std::size_t size) { return [=](Pair&) { return DatagramCrafter(k, size).Done(); }; };
    const auto endpointDatagram = [](std::uint8_t k, std::uint8_t sub, std::function<std::uint16_t(Pair&)> port,
                                     bool linkSecret = false) {
        return [=](Pair& p) {
            // Relay requests and notices (2, 3) carry a joiner's secret after the link's.
            const std::size_t size = k == 2 || k == 3 ? GX4::kRelayBytes : GX4::kEndpointDatagramBytes;
            return DatagramCrafter(k, size).U8(1, sub).Endpoint(4, kHome, port(p)).U64(32, linkSecret ? p.secret : 0).Done();
        };
    };
    // Link data with two payload bytes: a child's (14) names its slot before the token.
    const auto linkData = [](std::uint8_t k, bool rightToken, bool rightSecret) {
        const std::size_t tokenAt = k == 14 ? 2 : 1;
        return [=](Pair& p) {
            return DatagramCrafter(k, tokenAt + 14)
                .U32(tokenAt, rightToken ? p.token : p.token + 1)
                .U64(tokenAt + 4, rightSecret ? p.secret : ~p.secret)
                .Done();
        };
    };
    const auto childPort = [](Pair& p) { return p.child.port; };
    const auto farPort = [](Pair&) { return std::uint16_t{9}; };
    // A request piece (of the header an earlier version wrote, with its form byte, when `earlier`).
    const auto fragment = [](std::size_t extra, std::uint16_t end, std::uint16_t total, bool rightSession, bool earlier = false) {
        return [=](Pair& p) {
            GX4::SessionId s = p.server.udp->GetSessionId();
            if (!rightSession) s[0] ^= 1;
            const std::size_t header = earlier ? 36 : 64;
            return DatagramCrafter(9, header + end + extra).Bytes(1, s.data(), 16).U8(17, earlier ? 2 : 4).U32(20, 5)
                .U16(30, end).U16(32, total).U8(35, 1).Done();
        };
    };
    const Case cases[] = {
        {"parent probe from the parent", false, 0, probe(5, 20, 0, true), true},
        {"parent probe, wrong token", false, 0, probe(5, 20, 0, false), false},
        {"parent probe, wrong secret", false, 0, probe(5, 20, 0, true, false), false},
        {"parent probe, wrong size", false, 0, probe(5, 21, 0, true), false},
        {"parent probe of the earlier size", false, 0, probe(5, 12, 0, true), false},
        {"parent probe from a stranger", false, 2, probe(5, 20, 0, true), false},
        {"child probe from the child", true, 1, probe(6, 28, 0, true), true},
        // A probe of a link the node does not hold is told that link's end.
        {"child probe, index not below N", true, 1, probe(6, 28, 2, true), false},
        {"child probe from a stranger", true, 2, probe(6, 28, 0, true), false, 15},
        {"child probe, wrong token", true, 1, probe(6, 28, 0, false), false, 15},
        // The link's token with another secret is no probe of the link, nor of one not held.
        {"child probe, wrong secret", true, 1, probe(6, 28, 0, true, false), false},
        {"child data of one byte", true, 1, plain(19, 1), false},
        {"child data from a stranger", true, 2, [](Pair&) { return DatagramCrafter(19, 5).Done(); }, false},
        {"parent data from a stranger", false, 2, plain(18, 5), false},
        {"unused kind 10", true, 1, plain(10, 12), false},
        // Both ends name their link in their data, with its secret: data of the earlier version's
        // kinds, naming another link (an ended one's late datagrams) or with another secret, is
        // not the link's.
        {"child link data of the link", true, 1, linkData(14, true, true), true},
        {"child link data of another link", true, 1, linkData(14, false, true), false},
        {"child link data with another secret", true, 1, linkData(14, true, false), false},
        {"child link data of the earlier header", true, 1, [](Pair& p) { return DatagramCrafter(14, 8).U32(2, p.token).Done(); }, false},
        {"child link data without a token", true, 1, plain(14, 5), false},
        {"child data of the first form", true, 1, plain(19, 5), false},
        {"parent link data of the link", false, 0, linkData(17, true, true), true},
        {"parent link data of another link", false, 0, linkData(17, false, true), false},
        {"parent link data with another secret", false, 0, linkData(17, true, false), false},
        {"parent link data without a token", false, 0, plain(17, 4), false},
        {"parent data of the first form", false, 0, plain(18, 5), false},
        {"address check of the wrong size", false, 0, plain(20, 12), false},
        {"address check from a stranger", false, 2, plain(20, 28), false},
        {"address check for no join", false, 0, plain(20, 28), false},
        {"kind 21", false, 0, plain(21, 12), false},
        {"kind 255", true, 1, plain(255, 12), false},
        {"disconnect notice from the parent", false, 0, probe(15, 20, 0, true), true},
        {"disconnect notice from a stranger", false, 2, probe(15, 20, 0, true), false},
        {"disconnect notice, wrong token", false, 0, probe(15, 20, 0, false), false},
        {"disconnect notice, wrong secret", false, 0, probe(15, 20, 0, true, false), false},
        {"disconnect notice of the earlier size", false, 0, probe(15, 12, 0, true), false},
        {"leave notice from the child", true, 1, probe(16, 20, 0, true), true},
        {"leave notice from a stranger", true, 2, probe(16, 20, 0, true), false},
        {"leave notice, wrong secret", true, 1, probe(16, 20, 0, true, false), false},
        {"leave notice, index not below N", true, 1, [](Pair& p) { return DatagramCrafter(16, 20).U32(4, p.token).U8(8, 2).U64(12, p.secret).Done(); },
         false},
        {"relay request from a stranger", true, 2, endpointDatagram(2, 0, childPort), false},
        {"relay notice from a stranger", false, 2, endpointDatagram(3, 0, farPort, true), false},
        {"relay notice from the parent", false, 0, endpointDatagram(3, 0, farPort, true), true},
        {"relay notice from the parent without the secret", false, 0, endpointDatagram(3, 0, farPort), false},
        {"introduction from a stranger", false, 2, endpointDatagram(7, 0, farPort, true), false},
        {"introduction from the parent", false, 0, endpointDatagram(7, 0, farPort, true), true},
        {"introduction from the parent without the secret", false, 0, endpointDatagram(7, 0, farPort), false},
        {"greeting from an endpoint no introduction named", false, 2, endpointDatagram(7, 1, farPort), false},
        {"request fragment, size formula wrong", true, 2, fragment(1, 10, 10, true), false},
        {"request fragment, end past total", true, 2, fragment(0, 10, 9, true), false},
        {"request fragment, other session", true, 2, fragment(0, 10, 10, false), false},
        // A whole request that echoes no ticket draws the ticket (smaller than the request) and
        // nothing else; an earlier version's is refused.
        {"request fragment without a proof", true, 2, fragment(0, 10, 10, true), false, 20},
        {"request fragment of an earlier version", true, 2, fragment(0, 10, 10, true, true), false},
        {"accept fragment from a stranger", false, 2,
         [](Pair&) { return DatagramCrafter(11, 57).U16(42, 1).U16(44, 1).U8(47, 1).Done(); }, false},
        {"join invite from a stranger", false, 2, plain(4, 9), false},
        {"join redirect from a stranger", false, 2,
         [](Pair&) { return DatagramCrafter(13, 156).U32(4, 1).Endpoint(36, kHome, 9).Done(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        ManualPeer& target = c.toServer ? p.server : p.child;
        const Host::Ipv4Endpoint from = c.sender == 0   ? p.server.Endpoint()
                                        : c.sender == 1 ? p.child.Endpoint()
                                                        : Host::Ipv4Endpoint{kHome, p.strangerPort};
        const std::size_t serverEvents = p.server.callback.Events().size();
        const std::size_t childEvents = p.child.callback.Events().size();
        const std::uint32_t childDelay = p.server.udp->GetChildDelay(0);
        p.network.Inject(from, target.port, c.bytes(p));
        p.network.Pump();
        const auto log = p.network.Log();
        const bool answered = c.answer >= 0 && log.size() == 1 && log[0].bytes[0] == c.answer &&
                              log[0].to.port == from.port;
        EXPECT_EQ(answered, c.answer >= 0);
        const bool sent = !log.empty() && !answered;
        const bool changed = p.server.callback.Events().size() != serverEvents ||
                             p.child.callback.Events().size() != childEvents ||
                             p.child.udp->IsParentDisconnected() != UDP::Connected ||
                             p.server.udp->GetChildState(0) != UDP::Connected ||
                             p.server.udp->GetChildState(1) != UDP::Closed ||
                             p.server.udp->GetChildDelay(0) != childDelay;
        EXPECT_EQ(sent || changed, c.hasEffect) << "sent " << sent << " changed " << changed;
    }
}

TEST(TransportDispatchTest, RelayOnlyForAJoiningNodeAndOnlyToAChild)
{
    Pair p;
    const Host::Ipv4Endpoint joiner{kHome, 40001};
    constexpr std::uint64_t kJoinerSecret = 0x5EC2E7;  // what its probes showed the server
    constexpr std::uint64_t kInvitation = 0x1A717E;  // what the invitation must carry
    const auto relayWith = [&](std::uint16_t port, std::uint64_t secret) {
        p.network.ClearLog();
        p.network.Inject(joiner, p.server.port, GX4::BuildRelayRequest(GX4::EndpointRecord::Ipv4(kHome, port), secret, kInvitation));
        p.network.Pump();
        return p.network.CountSent(p.server.port, static_cast<std::uint8_t>(PacketKind::RelayNotice));
    };
    const auto relay = [&](std::uint16_t port) { return relayWith(port, kJoinerSecret); };
    const GX4::Datagram probe = GX4::BuildJoinProbe(p.server.udp->GetSessionId(), 1, {kJoinerSecret, {}});
    EXPECT_EQ(relay(p.child.port), 0u);  // no join probe yet
    p.network.Inject(joiner, p.server.port, probe);
    p.network.Pump();
    EXPECT_EQ(relay(p.child.port), 0u);  // its probe has not proven its address
    NetTest::InjectProven(p.network, joiner, p.server.port, probe);
    p.network.Pump();
    EXPECT_EQ(relay(9), 0u);  // not a child
    // In the joiner's name by someone who does not know the secret its proven probe carried.
    EXPECT_EQ(relayWith(p.child.port, kJoinerSecret ^ 1), 0u);
    EXPECT_EQ(relayWith(p.child.port, 0), 0u);
    EXPECT_EQ(relay(p.child.port), 1u);
    // The notice carries the child's link secret, so the child believes it, and invites the joiner
    // with the value the joiner asked for.
    std::size_t invites = 0;
    for (const auto& sent : p.network.Log()) {
        if (sent.from.port != p.child.port || sent.bytes[0] != static_cast<std::uint8_t>(PacketKind::JoinInvite)) continue;
        ++invites;
        EXPECT_EQ(sent.to.port, joiner.port);
        EXPECT_EQ(GX4::ReadJoinerSecret(PacketKind::JoinInvite, sent.bytes.data()), kInvitation);
    }
    EXPECT_EQ(invites, 1u);
}

TEST(TransportDispatchTest, JoinInviteCountsOnlyFromTheServerOrACandidate)
{
    MemoryNetwork network;
    ManualPeer joining(network, 0);
    const std::uint16_t serverPort = 41000;
    ASSERT_TRUE(joining.udp->Connect("127.0.0.1", serverPort, nullptr, 0));
    joining.udp->SessionStep();  // its first probe, carrying the attempt's secret
    network.Inject({kHome, 41001}, joining.port, NetTest::InvitationOf(network, joining.port, serverPort));
    network.Pump();
    EXPECT_EQ(joining.udp->IsParentDisconnected(), UDP::Searching);
    // Only an invitation of this attempt moves the join, even from the server.
    for (const std::uint64_t other : {std::uint64_t{0}, NetTest::SentAttemptSecret(network, joining.port, serverPort) ^ 1}) {
        network.Inject({kHome, serverPort}, joining.port, GX4::BuildJoinInvite(other));
        network.Pump();
        EXPECT_EQ(joining.udp->IsParentDisconnected(), UDP::Searching);
    }
    network.Inject({kHome, serverPort}, joining.port, NetTest::InvitationOf(network, joining.port, serverPort));
    network.Pump();
    EXPECT_EQ(joining.udp->IsParentDisconnected(), UDP::Joining);
}

TEST(TransportDispatchTest, JoinRecordsStayWithinTheirCapAndExpire)
{
    MemoryNetwork network;
    GX4::UDP::Options options;
    options.link = network.NewLink();
    options.clock = network.Clock();
    options.threads = false;
    options.timing.joinRecordLimit = 16;
    GX4::UDP udp(options);
    ASSERT_TRUE(udp.Open(2, 0, nullptr));
    const std::uint16_t port = udp.OwnEndpoint().Port();
    for (std::uint16_t i = 0; i < 100; ++i) {
        NetTest::InjectProven(network, {kHome, static_cast<std::uint16_t>(30000 + i)}, port, GX4::BuildJoinProbe(udp.GetSessionId(), i));
        network.Pump();
        EXPECT_LE(udp.JoinRecordCount(), 16u);
    }
    network.Advance(60001);
    NetTest::InjectProven(network, {kHome, 29999}, port, GX4::BuildJoinProbe(udp.GetSessionId(), 1));
    network.Pump();
    EXPECT_EQ(udp.JoinRecordCount(), 1u);
}

// The owner was asked about the stuck request: it hears that it ended, once.
TEST(TransportDispatchTest, ProbeRoundsCloseSilentLinksOnceAndStuckRequestsAloud)
{
    Pair p;
    // A second newcomer's request is never answered.
    p.server.callback.onRequest = nullptr;
    std::vector<std::uint8_t> request(600, 1);
    for (std::uint32_t k = 0; k < 2; ++k) {
        NetTest::InjectProven(p.network, {kHome, 40002}, p.server.port,
                              GX4::BuildRequestFragment(p.server.udp->GetSessionId(), 3, 0, GX4::FragmentAt(600, k), 600,
                                                        request.data()));
    }
    p.network.Pump();
    EXPECT_EQ(p.server.udp->GetChildState(1), UDP::Pending);
    for (int round = 0; round < 12; ++round) {
        p.server.udp->ProbeRound();  // the child never answers: its datagrams are not pumped
        p.network.ClearLog();
    }
    EXPECT_EQ(p.server.udp->GetChildState(0), UDP::Closed);
    EXPECT_EQ(p.server.udp->GetChildState(1), UDP::Closed);
    EXPECT_EQ(p.server.callback.Count("child-gone"), 2u);
    EXPECT_EQ(p.server.callback.Count("request"), 2u);
}

// A probe is a sign of life only when it is newer than every probe the peer sent before on the
// link: late copies of an older one keep no link alive, on either end, and the link closes after
// its ten rounds as if they had never come.
TEST(TransportDispatchTest, LateCopiesOfAnOldProbeKeepNoLinkAlive)
{
    struct Side {
        const char* name;
        bool server;  // the server's slot; else the child's parent link
        const char* gone;
    };
    const Side sides[] = {{"the server's slot", true, "child-gone"}, {"the child's parent link", false, "parent-gone"}};
    for (const Side& side : sides) {
        SCOPED_TRACE(side.name);
        Pair p;
        ManualPeer& prober = side.server ? p.server : p.child;
        const std::uint16_t peerPort = side.server ? p.child.port : p.server.port;
        const auto probe = [&](std::uint32_t time) {
            return side.server ? GX4::BuildChildProbe(0, p.token, 0, 0, time, p.secret)
                               : GX4::BuildParentProbe(p.token, time, p.secret);
        };
        p.network.Inject({kHome, peerPort}, prober.port, probe(5000));
        p.network.Pump();
        for (int round = 0; round < 10; ++round) {
            prober.udp->ProbeRound();
            for (const std::uint32_t late : {5000u, 4999u, 1u}) p.network.Inject({kHome, peerPort}, prober.port, probe(late));
            p.network.Pump();
        }
        EXPECT_EQ(prober.callback.Count(side.gone), 1u) << "late copies kept the link alive";
    }
}

// The server ended the child's slot while its notice was lost: the child's next probe is
// answered with the end, so the child learns it then instead of after ten rounds of its own,
// whatever strangers probed just before (links made up from anywhere, or from the child's own
// address with other secrets: they spend no allowance of the child's link).
TEST(TransportDispatchTest, TheChildOfAnEndedSlotLearnsItAtItsNextProbe)
{
    struct Crowd {
        const char* name;
        int probes;
        bool fromChild;  // else a stranger's ports
    };
    const Crowd crowds[] = {{"no one else", 0, false}, {"5,000 made-up links of 1,000 ports", 5000, false},
                            {"5,000 other secrets from the child's address", 5000, true}};
    for (const Crowd& crowd : crowds) {
        SCOPED_TRACE(crowd.name);
        Pair p;
        p.network.SetKnobs({.drop = 1});  // the notice is lost
        p.server.udp->DisconnectChild(0, false);
        p.network.Pump();
        p.network.SetKnobs({});
        p.network.Advance(1000);
        std::mt19937_64 random(5);
        // The crowd comes first; the child's own probe comes a little later, as its round does.
        for (int i = 0; i < crowd.probes; ++i) {
            const Host::Ipv4Endpoint from = crowd.fromChild ? p.child.Endpoint()
                                                            : Host::Ipv4Endpoint{kHome, static_cast<std::uint16_t>(41000 + i % 1000)};
            p.network.Inject(from, p.server.port, GX4::BuildChildProbe(0, p.token, 0, 0, 7000, random()));
        }
        p.network.Pump();
        p.network.Advance(300);
        p.network.ClearLog();
        p.network.Inject({kHome, p.child.port}, p.server.port, GX4::BuildChildProbe(0, p.token, 0, 0, 7000, p.secret));
        p.network.Pump();
        EXPECT_EQ(p.network.CountSent(p.server.port, static_cast<std::uint8_t>(PacketKind::DisconnectNotice)), 1u);
        EXPECT_EQ(p.network.CountSent(p.server.port, static_cast<std::uint8_t>(PacketKind::ChildProbeAnswer)), 0u);
        EXPECT_EQ(p.child.callback.Count("parent-gone"), 1u);
        EXPECT_EQ(p.child.udp->IsParentDisconnected(), UDP::Closed);
        EXPECT_EQ(p.server.udp->GetChildState(0), UDP::Closed) << "the probe revived the slot";
    }
}

}  // namespace
