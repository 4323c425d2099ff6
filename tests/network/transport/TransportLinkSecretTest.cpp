// Once a link is made, its address and token stand for nothing on their own: a probe, an answer,
// data or a notice of the link counts only when it carries the link's secret, which only its two
// ends heard. A forger who knows both addresses, the token and the join's time ends no link,
// keeps none alive and reaches no owner.

#include "core/files/ByteCursor.h"
#include "network/transport/UDP.h"
#include "tests/network/support/ForgedSource.h"
#include "tests/network/support/JoinedPair.h"
#include "tests/network/support/LoopbackPair.h"
#include "tests/network/support/ProofEcho.h"
#include "tests/network/support/StubPort.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>

namespace {

using GX4::PacketKind;
using GX4::UDP;
using NetTest::JoinedPair;

constexpr std::uint32_t kHome = Host::kLoopbackAddress;
constexpr int kForgeries = 2000;

GX4::Datagram ChildData(std::uint8_t slot, std::uint32_t token, std::uint64_t secret)
{
    GX4::Datagram d(GX4::kChildLinkDataHeader);
    GX4::PutChildLinkDataHeader(d.data(), slot, token, secret);
    d.push_back('x');
    return d;
}

GX4::Datagram ParentData(std::uint32_t token, std::uint64_t secret)
{
    GX4::Datagram d(GX4::kParentLinkDataHeader);
    GX4::PutParentLinkDataHeader(d.data(), token, secret);
    d.push_back('x');
    return d;
}

// The link's token and secret known or forged; what the datagram does, the same for both: a
// forged one must do none of it.
struct Case {
    const char* name;
    bool toServer;  // from the child's address to the server; else from the server's to the child
    std::function<GX4::Datagram(JoinedPair&, std::uint64_t secret, std::uint32_t time)> datagram;
    std::function<std::size_t(JoinedPair&)> effects;
};

TEST(TransportLinkSecretTest, OnlyTheLinksSecretMakesItsDatagramsCount)
{
    const auto sent = [](JoinedPair& p, const NetTest::ManualPeer& from, PacketKind kind) {
        return p.network.CountSent(from.port, static_cast<std::uint8_t>(kind));
    };
    const Case cases[] = {
        {"a leave notice", true, [](JoinedPair& p, std::uint64_t s, std::uint32_t) { return GX4::BuildLeaveNotice(p.token, 0, s); },
         [](JoinedPair& p) { return p.server.callback.Count("child-gone") + (p.server.udp->GetChildState(0) != UDP::Connected); }},
        {"a child's data", true, [](JoinedPair& p, std::uint64_t s, std::uint32_t) { return ChildData(0, p.token, s); },
         [](JoinedPair& p) { return p.server.callback.Count("from-child"); }},
        {"a child's probe", true,
         [](JoinedPair& p, std::uint64_t s, std::uint32_t t) { return GX4::BuildChildProbe(0, p.token, 0, 0, t, s); },
         [&](JoinedPair& p) { return sent(p, p.server, PacketKind::ChildProbeAnswer); }},
        {"a disconnect notice", false,
         [](JoinedPair& p, std::uint64_t s, std::uint32_t) { return GX4::BuildDisconnectNotice(p.token, false, s); },
         [](JoinedPair& p) { return p.child.callback.Count("parent-gone") + (p.child.udp->IsParentDisconnected() != UDP::Connected); }},
        {"a parent's data", false, [](JoinedPair& p, std::uint64_t s, std::uint32_t) { return ParentData(p.token, s); },
         [](JoinedPair& p) { return p.child.callback.Count("from-parent"); }},
        {"a parent's probe", false,
         [](JoinedPair& p, std::uint64_t s, std::uint32_t t) { return GX4::BuildParentProbe(p.token, p.parentProbeTime + t, s); },
         [&](JoinedPair& p) { return sent(p, p.child, PacketKind::ParentProbeAnswer); }},
        {"an introduction", false,
         [](JoinedPair&, std::uint64_t s, std::uint32_t) {
             return GX4::BuildEndpointDatagram(PacketKind::Introduction, 0, GX4::EndpointRecord::Ipv4(kHome, 9), s);
         },
         [&](JoinedPair& p) { return sent(p, p.child, PacketKind::Introduction); }},
        {"a relay notice", false,
         [](JoinedPair&, std::uint64_t s, std::uint32_t) {
             return GX4::BuildRelayNotice(GX4::EndpointRecord::Ipv4(kHome, 9), s, 7);
         },
         [&](JoinedPair& p) { return sent(p, p.child, PacketKind::JoinInvite); }},
    };
    std::mt19937_64 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JoinedPair p;
        const NetTest::ManualPeer& to = c.toServer ? p.server : p.child;
        const Host::Ipv4Endpoint from = c.toServer ? p.child.Endpoint() : p.server.Endpoint();
        // Every time newer than the last, so a probe is refused for its secret alone.
        std::uint32_t time = 1000;
        const auto send = [&](std::uint64_t secret) {
            p.network.Advance(1);
            p.network.Inject(from, to.port, c.datagram(p, secret, ++time));
            p.network.Pump();
        };
        send(0);
        send(p.secret ^ 1);
        send(p.secret ^ (1ull << 63));
        for (int i = 0; i < kForgeries; ++i) send(random());
        EXPECT_EQ(c.effects(p), 0u) << "a datagram without the link's secret counted";
        EXPECT_EQ(p.server.udp->GetChildState(0), UDP::Connected);
        EXPECT_EQ(p.child.udp->IsParentDisconnected(), UDP::Connected);
        p.network.Advance(2000);  // the paced answers saved up again
        send(p.secret);
        EXPECT_GE(c.effects(p), 1u) << "the link's own datagram did nothing: the case shows nothing";
    }
}

// A node the joiner asked before it joined elsewhere (here the server's child that redirected it)
// heard the joiner's probes: their token and the secret the attempt showed it. None of that
// speaks for the joiner's later link, nor answers in another node's name while it joins: each
// node asked is shown a secret of its own, and a link's secret is drawn by the parent and sent in
// its acceptance alone.
TEST(TransportLinkSecretTest, ANodeTheJoinerAskedCannotSpeakForItsLink)
{
    NetTest::MemoryNetwork network;
    NetTest::ManualPeer server(network, 2);
    NetTest::AcceptAll(server);
    NetTest::StubPort asked(network);
    NetTest::ManualPeer joiner(network, 0);
    ASSERT_TRUE(joiner.udp->Connect("127.0.0.1", asked.port, "hi", 2));
    joiner.udp->SessionStep();
    const std::uint64_t heard = NetTest::SentAttemptSecret(network, joiner.port, asked.port);
    std::uint32_t token = 0;
    for (const auto& sent : network.Log()) {
        if (sent.to.port == asked.port && sent.bytes[0] == static_cast<std::uint8_t>(PacketKind::JoinProbe)) {
            token = NetTest::JoinTokenOf(sent.bytes);
        }
    }
    ASSERT_NE(heard, 0u);
    const GX4::EndpointRecord serverAt = GX4::EndpointRecord::From(server.Endpoint());
    network.Inject(asked.Endpoint(), joiner.port,
                   GX4::BuildJoinRedirect(GX4::EndpointRecord::From(joiner.Endpoint()), {serverAt}, heard));
    network.Pump();
    // While it joins the server, answers in the server's name with what the asked node heard.
    joiner.udp->SessionStep();
    network.Pump();
    for (const GX4::Datagram& answer : {GX4::BuildRejectFragment(1, GX4::FragmentAt(0, 0), 0, nullptr, heard),
                                        GX4::BuildJoinRedirect(GX4::EndpointRecord::From(joiner.Endpoint()),
                                                               {GX4::EndpointRecord::Ipv4(kHome, 9)}, heard),
                                        GX4::BuildJoinInvite(heard)}) {
        network.Inject(server.Endpoint(), joiner.port, answer);
        network.Pump();
    }
    NetTest::RunJoin(network, joiner);
    ASSERT_EQ(joiner.udp->IsParentDisconnected(), UDP::Connected) << "an answer in the server's name moved the join";
    ASSERT_EQ(joiner.callback.Count("reject"), 0u);
    // Linked: every kind that speaks for the link, with what the asked node heard.
    for (const std::uint64_t secret : {heard, std::uint64_t{0}}) {
        network.Inject(server.Endpoint(), joiner.port, ParentData(token, secret));
        network.Inject(joiner.Endpoint(), server.port, ChildData(0, token, secret));
        network.Inject(server.Endpoint(), joiner.port, GX4::BuildDisconnectNotice(token, false, secret));
        network.Inject(joiner.Endpoint(), server.port, GX4::BuildLeaveNotice(token, 0, secret));
        network.Pump();
    }
    EXPECT_EQ(joiner.callback.Count("from-parent"), 0u);
    EXPECT_EQ(server.callback.Count("from-child"), 0u);
    EXPECT_EQ(joiner.callback.Count("parent-gone"), 0u);
    EXPECT_EQ(server.callback.Count("child-gone"), 0u);
    EXPECT_EQ(joiner.udp->IsParentDisconnected(), UDP::Connected);
    EXPECT_EQ(server.udp->GetChildState(0), UDP::Connected);
}

// A joiner sent to a child of its server that does not answer asks the server to relay: the
// server passes the request on (it carries the secret the joiner showed the server) with the
// value the child's invitation must carry, and that invitation moves the join. The relay learns
// that value and nothing else of the child's: an acceptance in the child's name carrying it, or
// the secret shown to the server, is no answer.
TEST(TransportLinkSecretTest, ARelayPassesOnAnInvitationButCannotAnswerForTheChild)
{
    NetTest::MemoryNetwork network;
    NetTest::ManualPeer server(network, 2);
    NetTest::AcceptAll(server);
    auto child = std::make_unique<NetTest::ManualPeer>(network, 2);
    ASSERT_TRUE(child->udp->Connect("127.0.0.1", server.port, "c", 1));
    NetTest::RunJoin(network, *child);
    ASSERT_EQ(child->udp->IsParentDisconnected(), UDP::Connected);
    const Host::Ipv4Endpoint childAt = child->Endpoint();
    // The child goes quiet and its leave notice is lost: the server still holds its link.
    network.SetKnobs({.drop = 1});
    child.reset();
    network.SetKnobs({});
    NetTest::ManualPeer joiner(network, 0);
    ASSERT_TRUE(joiner.udp->Connect("127.0.0.1", server.port, "hi", 2));
    const auto pass = [&](int times) {
        for (int i = 0; i < times; ++i) {
            joiner.udp->SessionStep();
            network.Pump();
            network.Advance(128);
            network.Pump();
        }
    };
    pass(2);
    network.Inject(server.Endpoint(), joiner.port,
                   GX4::BuildJoinRedirect(GX4::EndpointRecord::From(joiner.Endpoint()), {GX4::EndpointRecord::From(childAt)},
                                          NetTest::SentAttemptSecret(network, joiner.port, server.port)));
    network.Pump();
    network.ClearLog();
    pass(10);
    std::optional<std::uint64_t> invitation;
    std::uint32_t token = 0;
    for (const auto& sent : network.Log()) {
        if (sent.from.port == server.port && sent.to.port == childAt.port && sent.bytes[0] == static_cast<std::uint8_t>(PacketKind::RelayNotice)) {
            invitation = GX4::ReadJoinerSecret(PacketKind::RelayNotice, sent.bytes.data());
        }
        if (sent.from.port == joiner.port && sent.bytes[0] == static_cast<std::uint8_t>(PacketKind::JoinProbe)) {
            token = NetTest::JoinTokenOf(sent.bytes);
        }
    }
    ASSERT_TRUE(invitation) << "the server passed no relay request on";
    ASSERT_EQ(joiner.udp->IsParentDisconnected(), UDP::Searching);
    // What the relay could forge in the child's name: an acceptance carrying what it knows.
    const GX4::EndpointRecord self = GX4::EndpointRecord::From(joiner.Endpoint());
    const auto acceptance = [&](std::uint64_t secret) {
        return GX4::BuildAcceptFragment(0, token, self, 0, GX4::FragmentAt(0, 0), 0, nullptr, false,
                                        secret, 0xBADC0FFEE);
    };
    network.Inject(childAt, joiner.port, GX4::BuildJoinInvite(*invitation));
    network.Pump();
    EXPECT_EQ(joiner.udp->IsParentDisconnected(), UDP::Joining) << "the relayed invitation moved nothing";
    for (const std::uint64_t known : {*invitation, NetTest::SentAttemptSecret(network, joiner.port, server.port)}) {
        network.Inject(childAt, joiner.port, acceptance(known));
        network.Pump();
    }
    EXPECT_EQ(joiner.udp->IsParentDisconnected(), UDP::Joining) << "an acceptance in the child's name was believed";
    EXPECT_EQ(joiner.callback.Count("complete"), 0u);
}

// Probes that carry the token but not the secret are no sign of life: a child that fell silent
// loses its slot after its rounds whatever a forger sends in its name, and so does a parent.
TEST(TransportLinkSecretTest, ForgedProbesKeepNoSilentLinkAlive)
{
    for (const bool server : {true, false}) {
        SCOPED_TRACE(server ? "the server's slot" : "the child's parent link");
        JoinedPair p;
        NetTest::ManualPeer& prober = server ? p.server : p.child;
        const Host::Ipv4Endpoint peer = server ? p.child.Endpoint() : p.server.Endpoint();
        std::mt19937_64 random(11);
        for (int round = 0; round < 12; ++round) {
            p.network.Advance(1000);
            p.network.SetKnobs({.drop = 1});  // the peer hears nothing and says nothing
            prober.udp->ProbeRound();
            p.network.SetKnobs({});
            // Times of the peer's clock now (the network's), each newer than the last.
            for (std::uint32_t k = 0; k < 50; ++k) {
                const std::uint32_t time = p.network.Now() + k;
                const std::uint64_t secret = random();
                p.network.Inject(peer, prober.port,
                                 server ? GX4::BuildChildProbe(0, p.token, 0, 0, time, secret)
                                        : GX4::BuildParentProbe(p.token, time, secret));
            }
            p.network.Pump();
        }
        EXPECT_EQ(prober.callback.Count(server ? "child-gone" : "parent-gone"), 1u) << "forged probes kept the link";
    }
}

// Real programs on 127.0.0.1 and a raw socket: the forger knows the player's join time to the
// token's step (the player's calendar clock is fixed), so it sweeps every random low value of the
// token, as leave notices in the player's name, disconnect notices in the server's and data of
// both. The link runs on, and neither owner hears a byte. Needs root; skipped aloud otherwise.
TEST(TransportLinkSecretTest, ASweepOfEveryTokenEndsNoLinkAndReachesNoOwner)
{
    constexpr std::uint64_t kJoinClock = 1'790'000'000'000ull;
    UDP::Options options;
    options.wallClock = [] { return kJoinClock; };
    NetTest::LoopbackPair pair(options);
    ASSERT_TRUE(pair.joined);
    const Host::Ipv4Endpoint playerAt = pair.PlayerAt();
    const Host::Ipv4Endpoint serverAt = pair.ServerAt();
    const std::uint32_t step = static_cast<std::uint32_t>(kJoinClock / GX4::kJoinTokenStepMs) << GX4::kJoinTokenRandomBits;
    std::mt19937_64 random(std::random_device{}());
    std::size_t forged = 0;
    for (std::uint32_t low = 1; low < (1u << GX4::kJoinTokenRandomBits); ++low) {
        const std::uint32_t token = step | low;
        const std::pair<Host::Ipv4Endpoint, GX4::Datagram> sends[] = {
            {serverAt, GX4::BuildLeaveNotice(token, 0, random())},
            {serverAt, ChildData(0, token, random())},
            {playerAt, GX4::BuildDisconnectNotice(token, false, random())},
            {playerAt, ParentData(token, random())},
        };
        for (const auto& [to, datagram] : sends) {
            const Host::Ipv4Endpoint& as = to.port == serverAt.port ? playerAt : serverAt;
            if (!NetTest::SendFromForgedSource(as, to, datagram)) {
                GTEST_SKIP() << "no raw socket here (needs root or CAP_NET_RAW): the forged source is not tried";
            }
            ++forged;
        }
        if (low % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(TestSupport::Scaled(std::chrono::milliseconds(1200)));
    std::printf("%zu forged datagrams\n", forged);
    EXPECT_EQ(pair.playerEvents.Count("parent-gone"), 0u);
    EXPECT_EQ(pair.playerEvents.Count("from-parent"), 0u);
    EXPECT_EQ(pair.player.IsParentDisconnected(), UDP::Connected);
    EXPECT_EQ(pair.serverEvents.Count("child-gone"), 0u);
    EXPECT_EQ(pair.serverEvents.Count("from-child"), 0u);
    EXPECT_EQ(pair.server.GetChildState(0), UDP::Connected);
    // The link still carries what its ends send.
    pair.player.SendToParent("hello", 5);
    pair.server.SendToChild(0, "hello", 5);
    EXPECT_TRUE(pair.serverEvents.WaitFor("from-child", 1, std::chrono::milliseconds(2000)));
    EXPECT_TRUE(pair.playerEvents.WaitFor("from-parent", 1, std::chrono::milliseconds(2000)));
}

}  // namespace
