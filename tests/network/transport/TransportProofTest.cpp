// Nothing is kept, told or sent for an address until it has echoed a ticket the node sent there
// for the attempt: requests and join probes that do not (from one address or a thousand, forged
// through a raw socket in a player's name, or echoing a ticket heard elsewhere) take no slot,
// reach no owner, count for no state, data or introduction, and draw no more bytes than they
// brought. A joiner believes only answers that carry its attempt's secret, and a new link's
// delay starts from nothing.

#include "core/files/ByteCursor.h"
#include "host/os/Timer.h"
#include "network/transport/UDP.h"
#include "tests/network/support/ForgedSource.h"
#include "tests/network/support/JoinedPair.h"
#include "tests/network/support/LoopbackPair.h"
#include "tests/network/support/ManualPeer.h"
#include "tests/network/support/ProofEcho.h"
#include "tests/network/support/RecordingCallback.h"
#include "tests/network/support/StubPort.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace {

using GX4::PacketKind;
using GX4::UDP;
using NetTest::ManualPeer;
using NetTest::MemoryNetwork;

constexpr std::uint32_t kHome = Host::kLoopbackAddress;
constexpr auto kind = [](PacketKind k) { return static_cast<std::uint8_t>(k); };

std::string CaseName(const char* text)
{
    std::string name;
    for (const char* c = text; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    }
    return name;
}

// A whole request of one piece for the attempt `token` with `secret`, echoing `ticket`.
GX4::Datagram Request(const GX4::SessionId& session, std::uint32_t token, std::uint64_t secret,
                      GX4::ProofTicket ticket = {}, std::uint64_t endedSecret = 0)
{
    const std::string text = "let me in";
    const auto total = static_cast<std::uint32_t>(text.size());
    return GX4::BuildRequestFragment(session, token, 0, GX4::FragmentAt(total, 0), total,
                                     reinterpret_cast<const std::uint8_t*>(text.data()),
                                     GX4::JoinClaim{{secret, ticket}, endedSecret});
}

struct UnprovenCase {
    const char* name;
    std::uint32_t senders;        // each its own port
    std::uint32_t requestsEach;   // whole requests, one a millisecond
    bool echoesAnothersTicket;    // the ticket the node sent the first sender, from every other
};

class TransportUnprovenTest : public testing::TestWithParam<UnprovenCase> {};

// A server of four slots, one child joined. Unproven requests and join probes come; the owner
// hears of none, no slot leaves Closed, SendToChild to every slot sends nothing, a third
// party's join probe draws no introduction naming them, an honest joiner still joins, and no
// address is sent more bytes than it sent.
TEST_P(TransportUnprovenTest, UnprovenRequestsCostTheNodeNothing)
{
    const UnprovenCase& c = GetParam();
    MemoryNetwork network;
    ManualPeer server(network, 4);
    NetTest::AcceptAll(server);
    ManualPeer child(network, 0);
    ASSERT_TRUE(child.udp->Connect("127.0.0.1", server.port, "child", 5));
    NetTest::RunJoin(network, child);
    ASSERT_EQ(child.udp->IsParentDisconnected(), UDP::Connected);
    const std::size_t requestsBefore = server.callback.Count("request");
    network.ClearLog();

    const GX4::SessionId session = server.udp->GetSessionId();
    std::map<std::uint16_t, std::size_t> received;  // bytes each sender sent the server
    std::optional<GX4::JoinProof> heardElsewhere;
    for (std::uint32_t r = 0; r < c.requestsEach; ++r) {
        for (std::uint32_t s = 0; s < c.senders; ++s) {
            const std::uint16_t port = static_cast<std::uint16_t>(30000 + s);
            GX4::ProofTicket ticket;
            if (c.echoesAnothersTicket && s > 0 && heardElsewhere) ticket = heardElsewhere->ticket;
            const GX4::Datagram request = Request(session, 0x1000 + s, 0xABC0 + s, ticket);
            const GX4::Datagram probe = GX4::BuildJoinProbe(session, 0x1000 + s, {0xABC0 + s, ticket});
            network.Inject({kHome, port}, server.port, probe);
            network.Inject({kHome, port}, server.port, request);
            received[port] += request.size() + probe.size();
            network.Pump();
            if (s == 0 && !heardElsewhere) heardElsewhere = NetTest::LastCheck(network, server.port, {kHome, port}, 0x1000);
        }
        network.Advance(1);
    }
    for (std::uint32_t i = 1; i < 4; ++i) server.udp->SendToChild(i, "data", 4);
    // A third party probes to join: it is introduced to the child alone.
    NetTest::InjectProven(network, {kHome, 45000}, server.port, GX4::BuildJoinProbe(session, 0x2000, {0x2000, {}}));
    network.Pump();

    EXPECT_EQ(server.callback.Count("request"), requestsBefore);
    for (std::uint32_t i = 1; i < 4; ++i) EXPECT_EQ(server.udp->GetChildState(i), UDP::Closed) << "slot " << i;
    std::map<std::uint16_t, std::size_t> sent;
    std::size_t introductionsNamingThem = 0;
    for (const auto& d : network.Log()) {
        if (d.from.port != server.port) continue;
        if (received.contains(d.to.port)) sent[d.to.port] += d.bytes.size();
        if (d.bytes[0] == kind(PacketKind::Introduction) && received.contains(GX4::EndpointRecord::Read(d.bytes.data() + 4).Port())) {
            ++introductionsNamingThem;
        }
        EXPECT_FALSE(received.contains(d.to.port) && d.bytes[0] != kind(PacketKind::AddressCheck))
            << "kind " << int(d.bytes[0]) << " sent to an unproven address";
    }
    for (const auto& [port, bytes] : sent) EXPECT_LE(bytes, 3 * received[port]) << "port " << port;
    EXPECT_EQ(introductionsNamingThem, 0u);
    EXPECT_EQ(server.udp->JoinRecordCount(), 2u);  // the child's and the third party's
    EXPECT_EQ(server.udp->HalfOpenCount(), 0u);

    // An honest joiner is not kept out.
    ManualPeer honest(network, 0);
    ASSERT_TRUE(honest.udp->Connect("127.0.0.1", server.port, "honest", 6));
    NetTest::RunJoin(network, honest);
    EXPECT_EQ(honest.udp->IsParentDisconnected(), UDP::Connected);
}

const UnprovenCase kUnprovenCases[] = {
    {"one request without a ticket", 1, 1, false},
    {"a thousand ports without tickets", 1000, 1, false},
    {"sixty four ports repeating for a second", 64, 40, false},
    {"ports echoing the ticket another port heard", 50, 3, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, TransportUnprovenTest, testing::ValuesIn(kUnprovenCases),
                         [](const testing::TestParamInfo<UnprovenCase>& info) { return CaseName(info.param.name); });

// Echoes that are not this attempt's ticket for this address prove nothing: another token,
// another secret, a ticket made up or outlived. The proven request is the control.
TEST(TransportProofTest, OnlyTheTicketSentToThisAddressForThisAttemptProvesIt)
{
    struct Case {
        const char* name;
        std::uint32_t token;
        std::uint64_t secret;
        std::uint64_t macFlip;
        std::uint32_t laterMs;
        bool taken;
    };
    const Case cases[] = {
        {"the ticket echoed", 7, 0x77, 0, 0, true},
        {"the ticket of another token", 8, 0x77, 0, 0, false},
        {"the ticket of another secret", 7, 0x78, 0, 0, false},
        {"a ticket one bit off", 7, 0x77, 1, 0, false},
        {"the ticket after its life", 7, 0x77, 0, GX4::TransportTiming{}.proofLifetimeMs + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryNetwork network;
        ManualPeer server(network, 2);
        NetTest::StubPort joiner(network);
        const GX4::SessionId session = server.udp->GetSessionId();
        network.Inject(joiner.Endpoint(), server.port, Request(session, 7, 0x77));
        network.Pump();
        const std::optional<GX4::JoinProof> check = NetTest::LastCheck(network, server.port, joiner.Endpoint(), 7);
        ASSERT_TRUE(check);
        EXPECT_EQ(check->attemptSecret, 0x77u);
        network.Advance(c.laterMs);
        GX4::ProofTicket ticket = check->ticket;
        ticket.mac ^= c.macFlip;
        network.Inject(joiner.Endpoint(), server.port, Request(session, c.token, c.secret, ticket));
        network.Pump();
        EXPECT_EQ(server.callback.Count("request"), c.taken ? 1u : 0u);
    }
}

// The tickets of two nodes, or of two runs of one, differ: a ticket is keyed by the node's own key.
TEST(TransportProofTest, TicketsAreKeyedByTheNode)
{
    const GX4::EndpointRecord at = GX4::EndpointRecord::Ipv4(kHome, 5000);
    const GX4::AddressProof one;
    const GX4::AddressProof other;
    const GX4::ProofTicket ticket = one.Issue(at, 7, 0x77, 1000);
    EXPECT_TRUE(one.Holds(ticket, at, 7, 0x77, 1500, 8000));
    EXPECT_FALSE(other.Holds(ticket, at, 7, 0x77, 1500, 8000));
    EXPECT_FALSE(one.Holds(ticket, GX4::EndpointRecord::Ipv4(kHome, 5001), 7, 0x77, 1500, 8000));
    EXPECT_NE(ticket.mac, one.Issue(at, 7, 0x77, 1001).mac);
    // The keyed hash is SipHash-2-4: the published values for the key 00..0f.
    const std::uint8_t message[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_EQ(GX4::KeyedHash(0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull, message, 0), 0x726FDB47DD0E0E31ull);
    EXPECT_EQ(GX4::KeyedHash(0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull, message, 15), 0xA129CA6149BE45E5ull);
}

// A joining node believes a rejection, a redirect or an acceptance only when it carries the
// secret of its own attempt, however it comes from its server's address.
TEST(TransportProofTest, AJoinerBelievesOnlyAnswersCarryingItsAttemptsSecret)
{
    struct Case {
        const char* name;
        PacketKind answer;
        bool ownSecret;
        std::uint32_t state;  // the join's state after the answer
    };
    const Case cases[] = {
        {"a rejection without the secret", PacketKind::RejectFragment, false, UDP::Joining},
        {"a redirect without the secret", PacketKind::JoinRedirect, false, UDP::Joining},
        {"an acceptance without the secret", PacketKind::AcceptFragment, false, UDP::Joining},
        {"a rejection with it", PacketKind::RejectFragment, true, UDP::Rejected},
        {"a redirect with it", PacketKind::JoinRedirect, true, UDP::Searching},
        {"an acceptance with it", PacketKind::AcceptFragment, true, UDP::Connected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryNetwork network;
        ManualPeer joining(network, 0);
        NetTest::StubPort server(network);
        ASSERT_TRUE(joining.udp->Connect("127.0.0.1", server.port, "hi", 2));
        joining.udp->SessionStep();
        network.Inject(server.Endpoint(), joining.port, NetTest::InvitationOf(network, joining.port, server.port));
        network.Pump();
        ASSERT_EQ(joining.udp->IsParentDisconnected(), UDP::Joining);
        std::vector<std::uint8_t> probe;
        for (const auto& sent : network.Log()) {
            if (sent.bytes[0] == kind(PacketKind::JoinProbe)) probe = sent.bytes;
        }
        const std::uint32_t token = NetTest::JoinTokenOf(probe);
        // A forger who knows the token (it is no secret) but not the attempt's secret.
        const std::uint64_t secret = c.ownSecret ? NetTest::AttemptSecretOf(probe) : NetTest::AttemptSecretOf(probe) ^ 1;
        const GX4::EndpointRecord self = GX4::EndpointRecord::From(joining.Endpoint());
        GX4::Datagram answer;
        switch (c.answer) {
        case PacketKind::RejectFragment: answer = GX4::BuildRejectFragment(5, GX4::FragmentAt(0, 0), 0, nullptr, secret); break;
        case PacketKind::JoinRedirect:
            answer = GX4::BuildJoinRedirect(self, {GX4::EndpointRecord::Ipv4(kHome, 9)}, secret);
            break;
        default:
            answer = GX4::BuildAcceptFragment(0, token, self, 0, GX4::FragmentAt(0, 0), 0, nullptr,
                                              false, secret, 5);
        }
        network.Inject(server.Endpoint(), joining.port, answer);
        network.Pump();
        EXPECT_EQ(joining.udp->IsParentDisconnected(), c.state);
    }
}

// A link's measured delay starts anew with each link, on both ends: a slow link (700 ms each way)
// ends aloud, and a new one over a quick path takes its slot; and an answer that comes after the
// link ended adds nothing.
TEST(TransportProofTest, ANewLinkKnowsNothingOfTheEndedOnesDelay)
{
    MemoryNetwork network;
    ManualPeer server(network, 1);
    NetTest::AcceptAll(server);
    ManualPeer child(network, 0);
    network.SetKnobs({.delayMs = 700});
    ASSERT_TRUE(child.udp->Connect("127.0.0.1", server.port, "slow", 4));
    NetTest::RunJoin(network, child, 2000);
    ASSERT_EQ(child.udp->IsParentDisconnected(), UDP::Connected);
    for (int round = 0; round < 4; ++round) {
        server.udp->ProbeRound();
        child.udp->ProbeRound();
        network.Advance(1000);
        network.Pump();
        network.Advance(1000);
        network.Pump();
    }
    ASSERT_GE(server.udp->GetChildDelay(0), 1000u);
    ASSERT_NE(server.udp->GetChildDelay(0), UDP::kDelayUnknown);
    ASSERT_GE(child.udp->GetParentDelay(), 1000u);
    // The server probes once more, then the child leaves; its answer to that probe comes late.
    server.udp->ProbeRound();
    child.udp->DisconnectParent();
    network.SetKnobs({});
    network.Advance(700);
    network.Pump();
    ASSERT_EQ(server.udp->GetChildState(0), UDP::Closed);
    EXPECT_GE(server.udp->GetChildDelay(0), 1000u);  // what the ended link measured stays readable

    ASSERT_TRUE(child.udp->Connect("127.0.0.1", server.port, "quick", 5));
    NetTest::RunJoin(network, child);
    ASSERT_EQ(child.udp->IsParentDisconnected(), UDP::Connected);
    ASSERT_EQ(server.udp->GetChildState(0), UDP::Connected);
    EXPECT_EQ(child.udp->GetParentDelay(), UDP::kDelayUnknown);
    EXPECT_LT(server.udp->GetChildDelay(0) + 0u, 1000u) << "the ended link's delay stayed";
    for (int round = 0; round < 3; ++round) {
        server.udp->ProbeRound();
        child.udp->ProbeRound();
        network.Advance(10);
        network.Pump();
    }
    EXPECT_LT(server.udp->GetChildDelay(0), 100u);
    EXPECT_LT(child.udp->GetParentDelay(), 100u);
}

// Real programs on 127.0.0.1: a player joined from a fixed port, and whole requests forged in its
// name through a raw socket, each a new attempt (a token of its own), naming a made-up ended link
// and echoing a made-up ticket, for a second. The player keeps its link, and the server's owner
// hears of none of them.
struct ForgedCase {
    const char* name;
    bool claims;         // each names a random earlier link
    bool echoesTickets;  // each echoes a random ticket of the clock's last seconds
};

class TransportForgedProofTest : public testing::TestWithParam<ForgedCase> {};

TEST_P(TransportForgedProofTest, ABlindForgerEndsNoLinkAndReachesNoOwner)
{
    const ForgedCase& c = GetParam();
    NetTest::LoopbackPair pair;
    ASSERT_TRUE(pair.joined);
    const Host::Ipv4Endpoint playerAt = pair.PlayerAt();
    const Host::Ipv4Endpoint serverAt = pair.ServerAt();
    std::mt19937_64 random(std::random_device{}());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    std::size_t forged = 0;
    while (std::chrono::steady_clock::now() < until) {
        for (int burst = 0; burst < 20; ++burst) {
            GX4::ProofTicket ticket;
            if (c.echoesTickets) ticket = {static_cast<std::uint32_t>(static_cast<std::uint32_t>(timeGetTime()) - random() % 4000), random()};
            const GX4::Datagram request = Request(pair.server.GetSessionId(), static_cast<std::uint32_t>(random()), random(),
                                                  ticket, c.claims ? random() : 0);
            if (!NetTest::SendFromForgedSource(playerAt, serverAt, request)) {
                GTEST_SKIP() << "no raw socket here (needs root or CAP_NET_RAW): the forged source is not tried";
            }
            ++forged;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(TestSupport::Scaled(std::chrono::milliseconds(1200)));
    std::printf("%s: %zu forged requests in a second\n", c.name, forged);
    EXPECT_EQ(pair.playerEvents.Count("parent-gone"), 0u);
    EXPECT_EQ(pair.player.IsParentDisconnected(), UDP::Connected);
    EXPECT_EQ(pair.serverEvents.Count("request"), 1u);
    EXPECT_EQ(pair.serverEvents.Count("child-gone"), 0u);
}

const ForgedCase kForgedCases[] = {
    {"no claim and no ticket", false, false},
    {"random claims", true, false},
    {"random claims and tickets", true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, TransportForgedProofTest, testing::ValuesIn(kForgedCases),
                         [](const testing::TestParamInfo<ForgedCase>& info) { return CaseName(info.param.name); });

}  // namespace

namespace {

// What a datagram a forger can send in another's name draws from a node is paced (see
// TransportRelayPaceTest) and no larger than the datagram itself, so a forged source address is
// never sent more than was sent in its name; what only the link's ends may send draws nothing
// without the link's secret.
TEST(TransportProofTest, WhatAForgedDatagramDrawsIsNoLargerThanIt)
{
    struct Case {
        const char* name;
        bool toServer;
        bool fromParent;  // else from the child's address
        std::function<GX4::Datagram(NetTest::JoinedPair&)> datagram;
        PacketKind answer;
        std::size_t answers;
    };
    const GX4::EndpointRecord third = GX4::EndpointRecord::Ipv4(kHome, 9);
    const Case cases[] = {
        {"the parent's introduction", false, true,
         [&](NetTest::JoinedPair& p) { return GX4::BuildEndpointDatagram(PacketKind::Introduction, 0, third, p.secret); },
         PacketKind::Introduction, 1},
        {"an introduction as the parent", false, true,
         [&](NetTest::JoinedPair& p) { return GX4::BuildEndpointDatagram(PacketKind::Introduction, 0, third, p.secret ^ 1); },
         PacketKind::Introduction, 0},
        {"the parent's relay notice", false, true,
         [&](NetTest::JoinedPair& p) { return GX4::BuildRelayNotice(third, p.secret, 0); },
         PacketKind::JoinInvite, 1},
        {"a relay notice as the parent", false, true,
         [&](NetTest::JoinedPair&) { return GX4::BuildRelayNotice(third, 0, 0); },
         PacketKind::JoinInvite, 0},
        {"a child probe of a guessed token", true, false,
         [](NetTest::JoinedPair& p) { return GX4::BuildChildProbe(0, p.token + 1, 0, 0, 5, 5); },
         PacketKind::DisconnectNotice, 1},
        {"a child probe of the link's token and a guessed secret", true, false,
         [](NetTest::JoinedPair& p) { return GX4::BuildChildProbe(0, p.token, 0, 0, p.parentProbeTime + 1, 5); },
         PacketKind::ChildProbeAnswer, 0},
        {"a join probe without a proof", true, false,
         [](NetTest::JoinedPair& p) { return GX4::BuildJoinProbe(p.server.udp->GetSessionId(), 5); }, PacketKind::AddressCheck, 1},
        {"a request without a proof", true, false,
         [](NetTest::JoinedPair& p) { return Request(p.server.udp->GetSessionId(), 5, 5); }, PacketKind::AddressCheck, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetTest::JoinedPair p;
        ManualPeer& target = c.toServer ? p.server : p.child;
        const Host::Ipv4Endpoint from = c.fromParent ? p.server.Endpoint() : p.child.Endpoint();
        const GX4::Datagram datagram = c.datagram(p);
        p.network.Inject(from, target.port, datagram);
        p.network.Pump(1);
        std::size_t answers = 0;
        for (const auto& sent : p.network.Log()) {
            if (sent.from.port != target.port) continue;
            ++answers;
            EXPECT_EQ(sent.bytes[0], kind(c.answer));
            EXPECT_LE(sent.bytes.size(), datagram.size());
        }
        EXPECT_EQ(answers, c.answers);
    }
}

}  // namespace
