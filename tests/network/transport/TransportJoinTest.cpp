/*
 * Tests of one node joining another, run on a memory network with a manual clock and scripted
 * stubs, so every datagram and millisecond is counted. They cover a join that ends without an
 * answer; requests and answers split into fragments and put back together; the half-open records
 * that hold first pieces; probes from other sessions or to full nodes; redirects, including loops
 * of them; and answer pieces that belong to some other join. Joins are driven pass by pass: a
 * SessionStep call, a clock advance, then a pump. Answers are usually injected between passes,
 * using the token and secret read from the joiner's own logged probes.
 */
#include "core/files/LittleEndian.h"
#include "network/transport/UDP.h"
#include "tests/network/support/DatagramCrafter.h"
#include "tests/network/support/ManualPeer.h"
#include "tests/network/support/ProofEcho.h"
#include "tests/network/support/StubPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

namespace {

using GX4::PacketKind;
using GX4::UDP;
using NetTest::DatagramCrafter;
using NetTest::ManualPeer;
using NetTest::MemoryNetwork;

// Stubs listen on loopback, so a crafted endpoint built from this address and a stub's port
// reaches that stub.
constexpr std::uint32_t kHome = Host::kLoopbackAddress;
// Turns a packet kind into the value of a datagram's first byte, which is what the log scans below
// compare against.
constexpr auto kind = [](PacketKind k) { return static_cast<std::uint8_t>(k); };

using Stub = NetTest::StubPort;

// Against a silent stub the only thing that ends the join is its own limit. The count of 263
// probes and the single rejection pin that limit exactly.
TEST(TransportJoinTest, UnansweredJoinSends263ProbesThenRejectsOnce)
{
    MemoryNetwork network;
    ManualPeer joining(network, 0);
    Stub silent(network);
    ASSERT_TRUE(joining.udp->Connect("127.0.0.1", silent.port, "hi", 2));
    std::uint32_t passes = 0;
    // The 10,000-pass cap only stops a join that never ends. The test expects SessionStep to
    // return false long before the cap.
    while (joining.udp->SessionStep() && passes < 10000) {
        // Each pass moves the clock 128 ms, so the probe count reflects the timing the transport
        // runs at, not a shortened one.
        network.Advance(128);
        network.Pump();
        ++passes;
    }
    EXPECT_EQ(network.CountSent(joining.port, kind(PacketKind::JoinProbe)), 263u);
    // No redirect ever names another node, so nothing should be relayed.
    EXPECT_EQ(network.CountSent(joining.port, kind(PacketKind::RelayRequest)), 0u);
    ASSERT_EQ(joining.callback.Count("reject"), 1u);
    const auto events = joining.callback.Events();
    // The rejection that the transport makes itself carries value 1 and no data. This tells it
    // apart from a parent's rejection, which carries the parent's own value and bytes.
    EXPECT_EQ(events.back().value, 1u);
    EXPECT_TRUE(events.back().data.empty());
    EXPECT_EQ(joining.udp->IsParentDisconnected(), UDP::Failed);
}

TEST(TransportJoinTest, InvitedButNeverAnsweredGivesUpAfterAtMost33Requests)
{
    // The invitation arrives before the first pass, after one pass, or after ten. In each case the
    // following request attempts must still run out.
    for (std::uint32_t invitedAfter : {0u, 1u, 10u}) {
        SCOPED_TRACE(invitedAfter);
        MemoryNetwork network;
        ManualPeer joining(network, 0);
        Stub server(network);
        // 1,000 bytes need two fragments, so each request attempt sends both. The fragment count
        // divided by two is the number of attempts.
        std::vector<std::uint8_t> request(1000, 7);  // two fragments
        ASSERT_TRUE(joining.udp->Connect("127.0.0.1", server.port, request.data(), 1000));
        std::uint32_t passes = 0;
        while (joining.udp->SessionStep() && passes < 1000) {
            if (passes == invitedAfter) {
                network.Inject(server.Endpoint(), joining.port, NetTest::InvitationOf(network, joining.port, server.port));
            }
            network.Advance(128);
            network.Pump();
            ++passes;
        }
        const std::size_t fragments = network.CountSent(joining.port, kind(PacketKind::RequestFragment));
        // An odd count would mean some attempt sent only one of its two pieces.
        EXPECT_EQ(fragments % 2, 0u);
        EXPECT_LE(fragments / 2, 33u);
        EXPECT_GE(fragments / 2, 20u);
        EXPECT_EQ(joining.callback.Count("reject"), 1u);
        EXPECT_EQ(joining.udp->IsParentDisconnected(), UDP::Failed);
    }
}

// Size 0 gives an empty request. Sizes 512 and 513 sit on either side of a piece boundary, and
// 65534 is the largest size that can be asked for.
TEST(TransportJoinTest, RequestAndAnswerTravelInFragmentsBothWays)
{
    // A request of 0xFFFF bytes cannot be asked for: that size keeps the previous request.
    for (std::uint32_t size : {0u, 1u, 512u, 513u, 16384u, 65534u}) {
        SCOPED_TRACE(size);
        MemoryNetwork network;
        ManualPeer server(network, 2);
        ManualPeer client(network, 0);
        std::vector<std::uint8_t> request(size);
        // iota on bytes wraps after 255, so long requests repeat the same pattern. Equality still
        // checks that every byte is in place and in order.
        std::iota(request.begin(), request.end(), 1);
        std::vector<std::uint8_t> reply(request.rbegin(), request.rend());
        // The reply is the request reversed plus one more byte. It is never empty and differs from
        // the request, so the client can't pass by echoing what it sent.
        reply.push_back(9);
        NetTest::AcceptAll(server, reply);
        // The size is cast to 16 bits. Every size tried fits below 0xFFFF.
        ASSERT_TRUE(client.udp->Connect("127.0.0.1", server.port, request.data(), static_cast<std::uint16_t>(size)));
        NetTest::RunJoin(network, client);
        ASSERT_EQ(client.udp->IsParentDisconnected(), UDP::Connected);
        ASSERT_EQ(server.callback.Count("request"), 1u);
        EXPECT_EQ(server.callback.Events()[0].data, request);
        ASSERT_EQ(client.callback.Count("complete"), 1u);
        EXPECT_EQ(client.callback.Events()[0].data, reply);
        // The server's first slot holds the client once the join has completed on both sides.
        EXPECT_EQ(server.udp->GetChildState(0), UDP::Connected);
    }
}

// 16384 bytes travel as 32 fragments. Each one is sent twice and fragment 0 is held back to the
// end, so nothing may count as a request before the last new piece.
TEST(TransportJoinTest, ThirtyTwoFragmentsCompleteOnlyAfterTheLastAndRepeatsChangeNothing)
{
    MemoryNetwork network;
    ManualPeer server(network, 1);
    Stub joining(network);
    const GX4::SessionId session = server.udp->GetSessionId();
    std::vector<std::uint8_t> request(16384);
    std::iota(request.begin(), request.end(), 3);
    // Every fragment shares token 99 and the same total size, so all pieces belong to one attempt
    // from the stub.
    const auto fragment = [&](std::uint32_t k) {
        return GX4::BuildRequestFragment(session, 99, 0, GX4::FragmentAt(16384, k), 16384, request.data());
    };
    // Fragment 1 first: fragment 0 must still be taken later. Until the request is whole it
    // takes no slot.
    for (std::uint32_t k = 1; k < 32; ++k) {
        NetTest::InjectProven(network, joining.Endpoint(), server.port, fragment(k));
        NetTest::InjectProven(network, joining.Endpoint(), server.port, fragment(k));  // repeats change nothing
        network.Pump();
        EXPECT_EQ(server.callback.Count("request"), 0u);
        // A partial request must not reserve a child slot. Otherwise strangers could fill slots by
        // sending first pieces.
        EXPECT_EQ(server.udp->GetChildState(0), UDP::Closed);
    }
    NetTest::InjectProven(network, joining.Endpoint(), server.port, fragment(0));
    network.Pump();
    ASSERT_EQ(server.callback.Count("request"), 1u);
    EXPECT_EQ(server.callback.Events()[0].data, request);
    // Pending: the request has been handed to the callback, and the slot waits for the program to
    // accept or reject it.
    EXPECT_EQ(server.udp->GetChildState(0), UDP::Pending);
    // Once the request is whole, its half-open record is gone, so it no longer counts against the
    // half-open limits.
    EXPECT_EQ(server.udp->HalfOpenCount(), 0u);
    // Fragment 0 arriving again after the request is complete must not ask the program a second
    // time.
    NetTest::InjectProven(network, joining.Endpoint(), server.port, fragment(0));
    network.Pump();
    EXPECT_EQ(server.callback.Count("request"), 1u);
}

// Pieces of a two-piece request from `address`:`port` with the given token.
struct HalfRequests {
    // Sessions must match the server's, or the pieces are ignored (see the other-sessions test
    // below).
    GX4::SessionId session;
    // 1,000 bytes of 5, so each request made here has exactly two pieces, 0 and 1.
    std::vector<std::uint8_t> request = std::vector<std::uint8_t>(1000, 5);
    std::vector<std::uint8_t> Piece(std::uint32_t token, std::uint32_t k) const
    {
        return GX4::BuildRequestFragment(session, token, 0, GX4::FragmentAt(1000, k), 1000, request.data());
    }
};

// Three addresses each send only piece 0 of a request. None of them may take a slot, so a fourth
// node with a whole request still gets the first slot.
TEST(TransportJoinTest, IncompleteRequestsHoldNoSlotAndAWholeOneIsAskedAbout)
{
    MemoryNetwork network;
    ManualPeer server(network, 3);
    const HalfRequests half{server.udp->GetSessionId()};
    // Three strangers on three addresses send the first piece and go quiet.
    for (std::uint32_t i = 0; i < 3; ++i) NetTest::InjectProven(network, {0x0A000001 + i, 5000}, server.port, half.Piece(10 + i, 0));
    // Tokens 10, 11 and 12 sit in half-open records only.
    network.Pump();
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(server.udp->GetChildState(i), UDP::Closed);
    // A whole request is asked about at once and holds the first slot until answered.
    NetTest::InjectProven(network, {0x0A000009, 5000}, server.port, half.Piece(20, 1));
    NetTest::InjectProven(network, {0x0A000009, 5000}, server.port, half.Piece(20, 0));
    network.Pump();
    ASSERT_EQ(server.callback.Count("request"), 1u);
    // Index 0 shows the whole request took the first free slot, even though three half-open
    // records came earlier.
    EXPECT_EQ(server.callback.Events()[0].index, 0u);
    EXPECT_EQ(server.callback.Events()[0].data, half.request);
    EXPECT_EQ(server.udp->GetChildState(0), UDP::Pending);
    EXPECT_EQ(server.udp->GetChildState(1), UDP::Closed);
}

TEST(TransportJoinTest, HalfOpenRequestsAreFewPerAddressFewInAllAndSoonForgotten)
{
    GX4::TransportTiming timing;
    // Small limits keep the test short: 2 half-open records per address, 4 in all, each forgotten
    // 500 ms after it was last touched.
    timing.halfOpenPerAddress = 2;
    timing.halfOpenLimit = 4;
    timing.halfOpenLifetimeMs = 500;
    MemoryNetwork network;
    ManualPeer server(network, 8, nullptr, timing);
    const HalfRequests half{server.udp->GetSessionId()};
    // Each send moves the clock 1 ms, so records get distinct times and the oldest one is clear.
    const auto send = [&](Host::Ipv4Endpoint from, std::uint32_t token, std::uint32_t k) {
        NetTest::InjectProven(network, from, server.port, half.Piece(token, k));
        network.Pump();
        network.Advance(1);
    };
    // First pieces only: three from one address, then six from others. More than the slots.
    for (std::uint16_t port = 1; port <= 3; ++port) send({0x0A000001, port}, 100 + port, 0);
    // Ports 1 to 3 share address 0x0A000001. The per-address limit counts by address, not by port,
    // so only 2 are held.
    EXPECT_EQ(server.udp->HalfOpenCount(), 2u);
    for (std::uint32_t i = 0; i < 6; ++i) send({0x0A000002 + i, 1}, 200 + i, 0);
    // Six more addresses would make 8, but the overall limit keeps 4 records.
    EXPECT_EQ(server.udp->HalfOpenCount(), 4u);
    EXPECT_EQ(server.udp->GetChildState(0), UDP::Closed);
    // Requests whose pieces come together get through, also from the busy address.
    send({0x0A000009, 1}, 300, 0);
    send({0x0A000009, 1}, 300, 1);
    // With the tables full, a request whose two pieces come together from 0x0A000001 (port 9),
    // already at its limit, is still assembled.
    send({0x0A000001, 9}, 301, 1);
    send({0x0A000001, 9}, 301, 0);
    EXPECT_EQ(server.callback.Count("request"), 2u);
    // Completing a request never raises the count.
    EXPECT_LE(server.udp->HalfOpenCount(), 4u);
    // Left alone they are forgotten; so is the first piece of a request that comes too slowly.
    network.Advance(501);
    send({0x0A000020, 1}, 400, 0);
    // After 501 ms every older record has lapsed, so only the new piece from 0x0A000020 is held.
    EXPECT_EQ(server.udp->HalfOpenCount(), 1u);
    network.Advance(501);
    // Piece 1 comes 501 ms after piece 0, which has lapsed by then. No request is formed.
    send({0x0A000020, 1}, 400, 1);
    EXPECT_EQ(server.callback.Count("request"), 2u);
    // A new attempt of the same node replaces its old one, whose piece is gone with it.
    send({0x0A000021, 1}, 500, 0);
    // Token 501 from the same endpoint as token 500 replaces the record for 500, and 500's piece 0
    // goes with it.
    send({0x0A000021, 1}, 501, 1);
    // Token 500 comes back with piece 1. It starts over, because its earlier piece 0 is gone, and
    // this record now holds only piece 1.
    send({0x0A000021, 1}, 500, 1);
    EXPECT_EQ(server.callback.Count("request"), 2u);
    // The new piece 0 completes token 500's request, the third one overall.
    send({0x0A000021, 1}, 500, 0);
    EXPECT_EQ(server.callback.Count("request"), 3u);
}

TEST(TransportJoinTest, FragmentsFromOtherSessionsOrNodesWithoutSlotsAreIgnored)
{
    MemoryNetwork network;
    ManualPeer server(network, 1, "alpha");
    ManualPeer noSlots(network, 0);
    Stub joining(network);
    const std::uint8_t one = 1;
    for (const char* name : {static_cast<const char*>(nullptr), "beta"}) {
        // A null name and "beta" both give sessions other than "alpha". Probes and request pieces
        // in those sessions must draw no invitation and take no slot.
        const GX4::SessionId other = GX4::MakeSessionId(GX4::ProgramNamespace(), name);
        network.Inject(joining.Endpoint(), server.port, GX4::BuildJoinProbe(other, 5));
        network.Inject(joining.Endpoint(), server.port,
                       GX4::BuildRequestFragment(other, 5, 0, GX4::FragmentAt(1, 0), 1, &one));
    }
    // noSlots is in its own session, but with zero slots it never invites.
    network.Inject(joining.Endpoint(), noSlots.port, GX4::BuildJoinProbe(noSlots.udp->GetSessionId(), 5));
    // The log is cleared before pumping, so only datagrams sent while handling these injections
    // are counted.
    network.ClearLog();
    network.Pump();
    EXPECT_EQ(network.CountSent(server.port, kind(PacketKind::JoinInvite)), 0u);
    EXPECT_EQ(network.CountSent(noSlots.port, kind(PacketKind::JoinInvite)), 0u);
    EXPECT_EQ(server.udp->GetChildState(0), UDP::Closed);

    // The same session name on both sides meets.
    ManualPeer client(network, 0, "alpha");
    NetTest::AcceptAll(server);
    // The same name on both sides gives the same session, so the join succeeds. This shows the
    // silence above came from the session mismatch.
    ASSERT_TRUE(client.udp->Connect("127.0.0.1", server.port, nullptr, 0));
    NetTest::RunJoin(network, client);
    EXPECT_EQ(client.udp->IsParentDisconnected(), UDP::Connected);
}

// A server of four slots with three children that joined it one after the other.
struct ThreeChildren {
    MemoryNetwork network;
    // Four slots with three children leaves one slot free, the "nearly full" case of the redirect
    // test.
    ManualPeer server{network, 4};
    std::vector<std::unique_ptr<ManualPeer>> children;

    ThreeChildren()
    {
        NetTest::AcceptAll(server);
        for (int i = 0; i < 3; ++i) {
            children.push_back(std::make_unique<ManualPeer>(network, 2));
            EXPECT_TRUE(children.back()->udp->Connect("127.0.0.1", server.port, nullptr, 0));
            NetTest::RunJoin(network, *children.back());
            EXPECT_EQ(children.back()->udp->IsParentDisconnected(), UDP::Connected);
        }
        // Children report their free slots with their probes.
        for (auto& child : children) child->udp->ProbeRound();
        // Pumping delivers each child's probe round, so the server knows which children are
        // reachable before any stranger arrives.
        network.Pump();
    }
};

// The stranger is never invited to the server's last slot. Its first two probes get no invitation
// or redirect, and the third gets one redirect listing exactly the children the server counts as
// reachable.
TEST(TransportJoinTest, ThirdProbeOfAStrangerToANearlyFullNodeIsRedirected)
{
    ThreeChildren tree;
    Stub newcomer(tree.network);
    const GX4::SessionId session = tree.server.udp->GetSessionId();
    for (int probe = 1; probe <= 3; ++probe) {
        SCOPED_TRACE(probe);
        tree.network.ClearLog();
        // Every probe carries the same token, 555, so the three count as one stranger's attempts.
        NetTest::InjectProven(tree.network, newcomer.Endpoint(), tree.server.port, GX4::BuildJoinProbe(session, 555));
        tree.network.Pump();
        EXPECT_EQ(tree.network.CountSent(tree.server.port, kind(PacketKind::JoinInvite)), 0u);
        const std::size_t redirects = tree.network.CountSent(tree.server.port, kind(PacketKind::JoinRedirect));
        EXPECT_EQ(redirects, probe < 3 ? 0u : 1u);
        if (redirects == 1) {
            std::vector<std::uint16_t> listed;
            for (const auto& sent : tree.network.Log()) {
                if (sent.from.port != tree.server.port || sent.bytes[0] != kind(PacketKind::JoinRedirect)) continue;
                EXPECT_EQ(sent.to.port, newcomer.port);
                // The redirect's count of listed endpoints is read from byte 4. Each port is then
                // read high byte first from its record, at the positions the code uses.
                const std::uint32_t count = sent.bytes[4];
                for (std::uint32_t i = 0; i < count; ++i) {
                    listed.push_back(static_cast<std::uint16_t>(sent.bytes[36 + 28 * i + 2] << 8 | sent.bytes[36 + 28 * i + 3]));
                }
            }
            std::vector<std::uint16_t> reachable;
            for (std::uint32_t i = 0; i < 3; ++i) {
                if (tree.server.udp->ChildReachable(i) != 0) reachable.push_back(tree.children[i]->port);
            }
            // With no reachable child, the listed set could be empty, and the equality below would
            // pass with nothing checked.
            ASSERT_FALSE(reachable.empty());
            std::sort(listed.begin(), listed.end());
            std::sort(reachable.begin(), reachable.end());
            EXPECT_EQ(listed, reachable);
        }
    }
}

TEST(TransportJoinTest, IntroducedStrangerIsInvitedAtOnce)
{
    // A report that someone's greeting reached the newcomer marks it introduced, when it carries
    // the secret the newcomer's proven probe showed: one forged in its name marks nothing.
    for (const bool ownSecret : {true, false}) {
        SCOPED_TRACE(ownSecret ? "its own report" : "a report in its name");
        ThreeChildren tree;
        Stub newcomer(tree.network);
        // The probe shows this secret. A report counts only if it carries the same value.
        constexpr std::uint64_t kShown = 0x5EC2E7;
        const auto probe = GX4::BuildJoinProbe(tree.server.udp->GetSessionId(), 9, {kShown, {}});
        NetTest::InjectProven(tree.network, newcomer.Endpoint(), tree.server.port, probe);
        tree.network.Pump();
        tree.network.Inject(newcomer.Endpoint(), tree.server.port,
                            DatagramCrafter(7, 40).U8(1, 2).Endpoint(4, kHome, 1).U64(32, ownSecret ? kShown : kShown ^ 1).Done());
        NetTest::InjectProven(tree.network, newcomer.Endpoint(), tree.server.port, probe);
        // Clearing the log before the second probe is pumped counts only the invitation that probe
        // draws.
        tree.network.ClearLog();
        tree.network.Pump();
        // Only the report with the newcomer's own secret gets an invitation at its next probe. The
        // forged one leaves the newcomer a stranger, so it gets no invitation.
        EXPECT_EQ(tree.network.CountSent(tree.server.port, kind(PacketKind::JoinInvite)), ownSecret ? 1u : 0u);
    }
}

TEST(TransportJoinTest, RedirectNamingTheInvitedEndpointOnlyChangesTheRelay)
{
    MemoryNetwork network;
    ManualPeer joining(network, 0);
    Stub server(network);
    Stub other(network);
    ASSERT_TRUE(joining.udp->Connect("127.0.0.1", server.port, nullptr, 0));
    // A redirect answers the attempt: it carries the secret the joiner's probes carry.
    std::uint64_t secret = 0;
    // The lambda captures `secret` by reference. Each redirect it builds uses the value the secret
    // has at that moment, which is reassigned below.
    const auto redirectTo = [&](std::uint16_t port) {
        // One listed endpoint and three empty ones, with the attempt's secret written at byte 148.
        return NetTest::WithSecret(DatagramCrafter(13, 156).U32(4, 1).Endpoint(36, kHome, port).Endpoint(64, 0, 0)
                                       .Endpoint(92, 0, 0).Endpoint(120, 0, 0).Done(),
                                   148, secret);
    };
    const auto pass = [&](int times) {
        for (int i = 0; i < times; ++i) {
            joining.udp->SessionStep();
            network.Advance(128);
            network.Pump();
        }
    };
    // One pass sends the first probe, so its secret can be read from the log.
    pass(1);
    for (const auto& sent : network.Log()) {
        if (sent.bytes[0] == kind(PacketKind::JoinProbe)) secret = NetTest::AttemptSecretOf(sent.bytes);
    }
    // The server sends the newcomer on to `other`: probes go there, relay requests to the server.
    network.Inject(server.Endpoint(), joining.port, redirectTo(other.port));
    network.Pump();
    network.ClearLog();
    // Eight passes, one probe each, all sent to `other` after the redirect.
    pass(8);
    std::size_t toOther = 0, relayToServer = 0;
    for (const auto& sent : network.Log()) {
        if (sent.bytes[0] == kind(PacketKind::JoinProbe) && sent.to.port == other.port) ++toOther;
        if (sent.bytes[0] == kind(PacketKind::RelayRequest) && sent.to.port == server.port) ++relayToServer;
    }
    EXPECT_EQ(toOther, 8u);
    // Relay requests still go to the server that redirected, not to `other`.
    EXPECT_GT(relayToServer, 0u);
    // `other` invites, then redirects to itself, the invited endpoint: candidates stay, relay moves.
    // Its answers carry the secret the attempt showed it.
    secret = NetTest::SentAttemptSecret(network, joining.port, other.port);
    // The invitation carries the secret the joiner's probes to `other` showed. It moves the joiner
    // from searching to joining.
    network.Inject(other.Endpoint(), joining.port, GX4::BuildJoinInvite(secret));
    network.Pump();
    EXPECT_EQ(joining.udp->IsParentDisconnected(), UDP::Joining);
    network.Inject(other.Endpoint(), joining.port, redirectTo(other.port));
    network.Pump();
    // A redirect from the inviting node that names itself sends the joiner back to searching.
    // Probes still target `other`.
    EXPECT_EQ(joining.udp->IsParentDisconnected(), UDP::Searching);
    network.ClearLog();
    pass(8);
    toOther = relayToServer = 0;
    for (const auto& sent : network.Log()) {
        if (sent.bytes[0] == kind(PacketKind::JoinProbe) && sent.to.port == other.port) ++toOther;
        // This counts relay requests to any address. None are expected, since the relay moved to
        // `other`, which is also the probe target.
        if (sent.bytes[0] == kind(PacketKind::RelayRequest)) ++relayToServer;
    }
    EXPECT_EQ(toOther, 8u);
    EXPECT_EQ(relayToServer, 0u);
}

}  // namespace

namespace {

// A redirect from a stub naming one endpoint of 127.0.0.1, answering the attempt of `secret`.
std::vector<std::uint8_t> RedirectTo(std::uint16_t port, std::uint64_t secret)
{
    // Only the first endpoint is set; the rest of the 156 bytes stay as DatagramCrafter leaves
    // them.
    return NetTest::WithSecret(DatagramCrafter(13, 156).U32(4, 1).Endpoint(36, kHome, port).Done(), 148, secret);
}

TEST(TransportJoinTest, ALoopOfRedirectsEndsWithinTheLimitOfASilentServer)
{
    MemoryNetwork network;
    ManualPeer joining(network, 0);
    Stub a(network), b(network), c(network);
    // A sends the newcomer to B, B to C, C back to B, each at every probe.
    const std::map<std::uint16_t, std::uint16_t> next = {{a.port, b.port}, {b.port, c.port}, {c.port, b.port}};
    ASSERT_TRUE(joining.udp->Connect("127.0.0.1", a.port, "hi", 2));
    const GX4::TransportTiming timing;
    // The same bound the join-end test uses for a search. A loop of redirects must end within it,
    // as a silent server would.
    const std::uint32_t limit = (timing.joinAttempts + 1) * timing.joinRounds;
    std::uint32_t passes = 0;
    std::size_t redirects = 0;
    // The 10x cap only stops a loop that never ends. The test expects the join to finish well
    // under `limit`.
    while (joining.udp->SessionStep() && passes < 10 * limit) {
        ++passes;
        for (const auto& sent : network.Log()) {
            if (sent.bytes[0] != kind(PacketKind::JoinProbe) || next.count(sent.to.port) == 0) continue;
            // Each probe to a stub in the map is answered with a redirect to that stub's
            // successor. The redirect carries the secret from that probe, so the joiner accepts it
            // as an answer.
            network.Inject({kHome, sent.to.port}, joining.port, RedirectTo(next.at(sent.to.port), NetTest::AttemptSecretOf(sent.bytes)));
            ++redirects;
        }
        // Clearing the log makes each probe draw exactly one redirect.
        network.ClearLog();
        network.Advance(128);
        network.Pump();
    }
    // More than 100 redirects shows the loop really ran, so the pass bound was reached despite
    // them and not for lack of them.
    EXPECT_GT(redirects, 100u);
    EXPECT_LE(passes, limit);
    EXPECT_EQ(joining.callback.Count("reject"), 1u);
    EXPECT_EQ(joining.udp->IsParentDisconnected(), UDP::Failed);
}

// The first join probe of a joining peer: its acceptance must carry the probe's token and the
// attempt's secret.
std::vector<std::uint8_t> FirstJoinProbe(const MemoryNetwork& network, std::uint16_t port)
{
    // The size check skips datagrams of another length that share the first byte.
    for (const MemoryNetwork::Sent& sent : network.Log()) {
        if (sent.from.port == port && sent.bytes.size() == GX4::kJoinProbeBytes &&
            sent.bytes[0] == kind(PacketKind::JoinProbe)) {
            return sent.bytes;
        }
    }
    ADD_FAILURE() << "no join probe from " << port;
    // A zero-filled probe of the right size lets callers read a token and a secret without going
    // out of range. The test has already been marked failed.
    return std::vector<std::uint8_t>(GX4::kJoinProbeBytes);
}

// A peer joining a stub it was invited by, waiting for the stub's answer.
struct InvitedJoin {
    MemoryNetwork network;
    ManualPeer joining{network, 0};
    Stub server{network};
    std::uint32_t token = 0;
    std::uint64_t secret = 0;

    // One SessionStep sends the first probe. The invitation then moves the join to Joining, and
    // the token and secret are read from that probe for building answers.
    InvitedJoin()
    {
        EXPECT_TRUE(joining.udp->Connect("127.0.0.1", server.port, "hi", 2));
        joining.udp->SessionStep();
        network.Inject(server.Endpoint(), joining.port, NetTest::InvitationOf(network, joining.port, server.port));  // invited
        network.Pump();
        EXPECT_EQ(joining.udp->IsParentDisconnected(), UDP::Joining);
        const std::vector<std::uint8_t> probe = FirstJoinProbe(network, joining.port);
        token = NetTest::JoinTokenOf(probe);
        secret = NetTest::AttemptSecretOf(probe);
    }
    // The datagram always appears to come from the stub the joiner was invited by.
    void FromServer(std::vector<std::uint8_t> datagram)
    {
        network.Inject(server.Endpoint(), joining.port, std::move(datagram));
        network.Pump();
    }
};

TEST(TransportJoinTest, AcceptanceAndRejectionPiecesOfOneJoinArePutTogetherApart)
{
    InvitedJoin join;
    MemoryNetwork& network = join.network;
    ManualPeer& joining = join.joining;
    Stub& server = join.server;

    // 1,000 bytes need two pieces in both the acceptance and the rejection.
    constexpr std::uint32_t kTotal = 1000;  // two pieces
    const std::vector<std::uint8_t> welcome(kTotal, 'w');
    const std::vector<std::uint8_t> refusal(kTotal, 'r');
    const auto self = GX4::EndpointRecord::Ipv4(kHome, joining.port);
    // Value 5, with the join's own token and secret: an honest acceptance apart from its pieces.
    const auto accept = [&](std::uint32_t k) {
        return GX4::BuildAcceptFragment(2, join.token, self, 5, GX4::FragmentAt(kTotal, k), kTotal, welcome.data(), {},
                                        join.secret, 0x11A4);
    };
    const auto reject = [&](std::uint32_t k) {
        return GX4::BuildRejectFragment(6, GX4::FragmentAt(kTotal, k), kTotal, refusal.data(), join.secret);
    };
    // One piece of each kind makes no answer.
    network.Inject(server.Endpoint(), joining.port, accept(0));
    // Piece 0 of an acceptance and piece 1 of a rejection have the same total size. They must not
    // be combined into either answer.
    network.Inject(server.Endpoint(), joining.port, reject(1));
    network.Pump();
    EXPECT_EQ(joining.callback.Count("complete") + joining.callback.Count("reject"), 0u);
    EXPECT_EQ(joining.udp->IsParentDisconnected(), UDP::Joining);
    // The acceptance's own second piece completes it, whole and unmixed.
    network.Inject(server.Endpoint(), joining.port, accept(1));
    network.Pump();
    ASSERT_EQ(joining.callback.Count("complete"), 1u);
    // All 1,000 bytes are 'w'. A 'r' from the rejection piece would mean pieces were mixed.
    EXPECT_EQ(joining.callback.Events().back().data, welcome);
    EXPECT_EQ(joining.udp->IsParentDisconnected(), UDP::Connected);
}

// Pieces that are not this join's answer: another join's acceptance counts for nothing, and a
// stray piece of another size (or value) keeps out none of the honest answer's pieces after it.
TEST(TransportJoinTest, OnlyTheJoinsOwnAnswerCountsAndStrayPiecesKeepNoneOut)
{
    using Bytes = std::vector<std::uint8_t>;
    // One datagram from the server: acceptance or rejection; the join's own token or one off from
    // it; value; total size; piece index; and fill byte.
    struct Step {
        bool accepting;
        bool ownToken;
        std::uint32_t value;
        std::uint32_t total;
        std::uint32_t piece;
        char fill;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // With no outcome, no event may have fired and the join must still be Joining.
        const char* outcome;  // after the last step; nullptr: still joining
        std::uint32_t value;
        Bytes data;
    };
    // Case by case: another token's acceptance is ignored. A foreign piece 1 doesn't spoil 'w'. A
    // 600-byte piece doesn't block the 8-byte answer. A repeated piece 0 gives no second event.
    // Value 6 and value 5 pieces never combine. A 600-byte rejection piece doesn't block the
    // 1,000-byte rejection.
    const Case cases[] = {
        {"another join's whole acceptance", {{true, false, 9, 8, 0, 's'}}, nullptr, 0, {}},
        {"another join's piece mixes into nothing",
         {{true, true, 5, 1000, 0, 'w'}, {true, false, 5, 1000, 1, 's'}, {true, true, 5, 1000, 1, 'w'}},
         "complete", 5, Bytes(1000, 'w')},
        {"stray acceptance piece of 600 first",
         {{true, true, 5, 600, 0, 's'}, {true, true, 5, 8, 0, 'w'}}, "complete", 5, Bytes(8, 'w')},
        {"stray piece between the honest ones",
         {{true, true, 5, 1000, 0, 'w'}, {true, true, 5, 600, 1, 's'}, {true, true, 5, 1000, 1, 'w'},
          {true, true, 5, 1000, 0, 'w'}},
         "complete", 5, Bytes(1000, 'w')},
        {"stray piece of another value", {{true, true, 6, 1000, 0, 's'}, {true, true, 5, 1000, 1, 'w'}}, nullptr, 0, {}},
        {"stray rejection piece of 600 first",
         {{false, true, 3, 600, 0, 's'}, {false, true, 4, 1000, 0, 'r'}, {false, true, 4, 1000, 1, 'r'}},
         "reject", 4, Bytes(1000, 'r')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvitedJoin join;
        const auto self = GX4::EndpointRecord::Ipv4(kHome, join.joining.port);
        for (const Step& step : c.steps) {
            const Bytes message(step.total, static_cast<std::uint8_t>(step.fill));
            const GX4::FragmentPiece piece = GX4::FragmentAt(step.total, step.piece);
            // A wrong token is `token + 1`. Secret and sender stay correct, so only the token
            // marks the piece as another join's.
            join.FromServer(step.accepting ? GX4::BuildAcceptFragment(0, step.ownToken ? join.token : join.token + 1, self,
                                                                      step.value, piece, step.total, message.data(), {},
                                                                      join.secret, 0x11A4)
                                           : GX4::BuildRejectFragment(step.value, piece, step.total, message.data(),
                                                                      join.secret));
        }
        const auto events = join.joining.callback.Events();
        if (c.outcome == nullptr) {
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(join.joining.udp->IsParentDisconnected(), UDP::Joining);
            continue;
        }
        EXPECT_EQ(events.size(), 1u);
        // Stops before indexing `events[0]` when the count is wrong.
        if (events.size() != 1) continue;
        EXPECT_EQ(events[0].what, c.outcome);
        EXPECT_EQ(events[0].value, c.value);
        EXPECT_EQ(events[0].data, c.data);
    }
}

// The same two rules for a request's pieces: a piece of another attempt (token, size) from the
// same node keeps out none of the honest request's pieces after it, and mixes into none.
TEST(TransportJoinTest, RequestPiecesOfAnotherAttemptKeepNoneOutAndMixIntoNone)
{
    // One request piece from the stub: token, total size, index and fill byte. The honest request
    // is token 5, 1,000 bytes of 'h'.
    struct Piece {
        std::uint32_t token;
        std::uint32_t total;
        std::uint32_t index;
        char fill;
    };
    // The first two cases put a piece of another token, or of the same token and another size,
    // before the honest pieces. The last two put one between them, then repeat piece 0.
    const std::vector<std::vector<Piece>> cases = {
        {{7, 600, 0, 's'}, {5, 1000, 0, 'h'}, {5, 1000, 1, 'h'}},
        {{5, 600, 0, 's'}, {5, 1000, 0, 'h'}, {5, 1000, 1, 'h'}},
        {{5, 1000, 0, 'h'}, {7, 1000, 1, 's'}, {5, 1000, 1, 'h'}, {5, 1000, 0, 'h'}},
        {{5, 1000, 0, 'h'}, {5, 600, 1, 's'}, {5, 1000, 1, 'h'}, {5, 1000, 0, 'h'}},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        MemoryNetwork network;
        ManualPeer server(network, 1);
        Stub joining(network);
        for (const Piece& p : cases[n]) {
            const std::vector<std::uint8_t> request(p.total, static_cast<std::uint8_t>(p.fill));
            // Every piece comes from the same endpoint, so only token and size tell the attempts
            // apart.
            NetTest::InjectProven(network, joining.Endpoint(), server.port,
                                  GX4::BuildRequestFragment(server.udp->GetSessionId(), p.token, 0,
                                                            GX4::FragmentAt(p.total, p.index), p.total, request.data()));
            network.Pump();
        }
        ASSERT_EQ(server.callback.Count("request"), 1u);
        // Exactly 1,000 'h' bytes: nothing of 's' was mixed in, and no stray piece kept the honest
        // ones out.
        EXPECT_EQ(server.callback.Events()[0].data, std::vector<std::uint8_t>(1000, 'h'));
        EXPECT_EQ(server.udp->GetChildState(0), UDP::Pending);
    }
}

}  // namespace

namespace {

// A joiner sent on to a server's child that has one slot left is introduced by that child to the
// child's own children; their greetings are reported to the child that introduced them, which
// then knows the joiner reachable and takes it in, instead of the server that never introduced
// them.
TEST(TransportJoinTest, AGreetingIsReportedToTheNodeThatIntroducedIt)
{
    MemoryNetwork network;
    // One slot: it is filled by `middle`, which turns the server into a full server.
    ManualPeer server(network, 1);
    NetTest::AcceptAll(server);
    // Two slots: `leaf` takes one, so `middle` has one left for the joiner.
    ManualPeer middle(network, 2);
    NetTest::AcceptAll(middle);
    ASSERT_TRUE(middle.udp->Connect("127.0.0.1", server.port, "m", 1));
    NetTest::RunJoin(network, middle);
    ASSERT_EQ(middle.udp->IsParentDisconnected(), UDP::Connected);
    ManualPeer leaf(network, 0);
    ASSERT_TRUE(leaf.udp->Connect("127.0.0.1", middle.port, "l", 1));
    NetTest::RunJoin(network, leaf);
    ASSERT_EQ(leaf.udp->IsParentDisconnected(), UDP::Connected);
    ManualPeer joiner(network, 0);
    ASSERT_TRUE(joiner.udp->Connect("127.0.0.1", server.port, "j", 1));
    // 120 is given to RunJoin instead of its default, leaving room for the redirect from the
    // server to `middle`.
    NetTest::RunJoin(network, joiner, 120);
    EXPECT_EQ(joiner.udp->IsParentDisconnected(), UDP::Connected) << "the middle child never took the joiner in";
    // The joiner's request reached `middle`, not the server, so `middle` took it in.
    EXPECT_EQ(middle.callback.Count("request"), 2u);  // the leaf's and the joiner's
    std::size_t reportsToMiddle = 0;
    for (const auto& sent : network.Log()) {
        // A report is an Introduction datagram whose second byte is the Report step. It must go
        // from the joiner to `middle`, which introduced it, and not to the server.
        reportsToMiddle += sent.from.port == joiner.port && sent.to.port == middle.port && sent.bytes[0] == kind(PacketKind::Introduction) &&
                           sent.bytes[1] == static_cast<std::uint8_t>(GX4::IntroductionStep::Report);
    }
    EXPECT_GE(reportsToMiddle, 1u);
}

}  // namespace
