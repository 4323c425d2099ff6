// One program, one slot; the owner hears what became of every request it was asked about; what
// a repeated or a stranger's request may make a node do; and a join that was invited gets its
// own attempts. Transports without threads on a memory network, counted datagram by datagram.

#include "core/files/LittleEndian.h"
#include "network/transport/UDP.h"
#include "tests/network/support/LossyRelay.h"
#include "tests/network/support/ManualPeer.h"
#include "tests/network/support/ProofEcho.h"
#include "tests/network/support/StubPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using GX4::PacketKind;
using GX4::UDP;
using NetTest::ManualPeer;
using NetTest::MemoryNetwork;

constexpr auto kind = [](PacketKind k) { return static_cast<std::uint8_t>(k); };

using Stub = NetTest::StubPort;

// The secret a test program draws for its attempt `token`.
constexpr std::uint64_t SecretOf(std::uint32_t token)
{
    return 0x5EC0000000000000ull + token;
}

// A whole request of one piece, from a program that hears at `from` (it echoes the ticket).
void Request(MemoryNetwork& network, const Stub& from, ManualPeer& to, std::uint32_t token,
             GX4::JoinClaim claim = {}, const std::string& text = "hi", NetTest::ProofCache* cache = nullptr)
{
    claim.proof.attemptSecret = SecretOf(token);
    NetTest::ProofCache once;
    (cache != nullptr ? *cache : once).Inject(network, from.Endpoint(), to.port,
                          GX4::BuildRequestFragment(to.udp->GetSessionId(), token, 0,
                                                    GX4::FragmentAt(static_cast<std::uint32_t>(text.size()), 0),
                                                    static_cast<std::uint32_t>(text.size()),
                                                    reinterpret_cast<const std::uint8_t*>(text.data()), claim));
    network.Pump();
}

// Slots that are not closed.
std::uint32_t HeldSlots(UDP& udp, std::uint32_t slots)
{
    std::uint32_t held = 0;
    for (std::uint32_t i = 0; i < slots; ++i) {
        const std::uint32_t state = udp.GetChildState(i);
        held += state == UDP::Connected || state == UDP::Pending ? 1 : 0;
    }
    return held;
}

std::string EventsOf(const NetTest::RecordingCallback& callback)
{
    std::string said;
    for (const auto& e : callback.Events()) said += e.what + "(" + std::to_string(e.index) + ") ";
    return said;
}

// A program joins (token 5) and is accepted; it makes a new attempt (token 6) before it heard
// the acceptance, or rejoins naming the link it had; then a copy of its first request comes
// late. A new attempt that proved its address ends the old slot at once (only a program that
// hears there could send it), and the late copy, whose ticket is older than that, takes none.
TEST(TransportSlotTest, AProgramHoldsOneSlotWhateverItsAttemptsAndTheirLateCopies)
{
    struct Case {
        const char* name;
        GX4::JoinClaim newAttempt;
        const char* said;
    };
    const Case cases[] = {
        {"a second Connect while the acceptance travels", {}, "request(0) child-gone(0) request(0) "},
        {"a rejoin naming the link it had", {{}, SecretOf(5)}, "request(0) child-gone(0) request(0) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryNetwork network;
        network.ClearLog();
        ManualPeer server(network, 2);
        NetTest::AcceptAll(server);
        Stub program(network);
        NetTest::ProofCache sent;  // the late copy is a copy: it echoes the ticket the first one did
        Request(network, program, server, 5, {}, "hi", &sent);
        ASSERT_EQ(server.udp->GetChildState(0), UDP::Connected);
        Request(network, program, server, 6, c.newAttempt, "hi", &sent);
        EXPECT_EQ(HeldSlots(*server.udp, 2), 1u);
        network.Advance(1500);
        Request(network, program, server, 5, {}, "hi", &sent);  // the late copy
        EXPECT_EQ(HeldSlots(*server.udp, 2), 1u);
        EXPECT_EQ(EventsOf(server.callback), c.said);
    }
}

// The script takes longer than the slot's miss limit to answer: the owner hears the request
// ended, and the late answer sends nothing and holds no slot.
TEST(TransportSlotTest, ARequestPastItsMissLimitIsReportedAndItsLateAnswerStartsNothing)
{
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        MemoryNetwork network;
        ManualPeer server(network, 1);
        Stub program(network);
        Request(network, program, server, 5);
        ASSERT_EQ(server.udp->GetChildState(0), UDP::Pending);
        for (std::uint32_t round = 0; round < GX4::TransportTiming{}.missLimit; ++round) server.udp->ProbeRound();
        EXPECT_EQ(EventsOf(server.callback), "request(0) child-gone(0) ");
        network.ClearLog();
        const std::string reply = "late";
        if (accept) {
            server.udp->AcceptChild(0, 0, reply.data(), static_cast<std::int32_t>(reply.size()));
        } else {
            server.udp->RejectChild(0, 0, reply.data(), static_cast<std::int32_t>(reply.size()));
        }
        network.Pump();
        EXPECT_EQ(network.CountSent(server.port, kind(PacketKind::AcceptFragment)), 0u);
        EXPECT_EQ(network.CountSent(server.port, kind(PacketKind::RejectFragment)), 0u);
        EXPECT_EQ(server.udp->GetChildState(0), UDP::Closed);
        // The slot is free for the next request.
        Request(network, program, server, 7);
        EXPECT_EQ(server.udp->GetChildState(0), UDP::Pending);
    }
}

// A joined child, or a stranger the owner rejected, repeats its request every millisecond for
// two seconds: its answer (several pieces) goes again at most once a half join pause, and many
// such senders together get only the node's allowance of repeated answers.
TEST(TransportSlotTest, RepeatedRequestsGetTheirAnswerAgainOnlySoOften)
{
    const GX4::TransportTiming timing;
    constexpr std::uint32_t kRepeatsMs = 2000;
    const std::vector<std::uint8_t> reply(3000, 'r');  // several pieces
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        for (const std::uint32_t senders : {1u, 48u}) {
            SCOPED_TRACE(senders);
            MemoryNetwork network;
            ManualPeer server(network, senders);
            GX4::UDP* udp = server.udp.get();
            server.callback.onRequest = [&](std::uint32_t i, const std::vector<std::uint8_t>&) {
                if (accept) {
                    udp->AcceptChild(i, 0, reply.data(), static_cast<std::int32_t>(reply.size()));
                } else {
                    udp->RejectChild(i, 0, reply.data(), static_cast<std::int32_t>(reply.size()));
                }
            };
            std::vector<Stub> programs;
            NetTest::ProofCache proofs;
            for (std::uint32_t s = 0; s < senders; ++s) programs.emplace_back(network);
            for (std::uint32_t s = 0; s < senders; ++s) {
                Request(network, programs[s], server, 100 + s);
                network.Advance(timing.RequestIntervalPerNodeMs());
            }
            ASSERT_EQ(server.callback.Count("request"), senders);
            network.ClearLog();
            for (std::uint32_t ms = 0; ms < kRepeatsMs; ++ms) {
                network.Advance(1);
                for (std::uint32_t s = 0; s < senders; ++s) Request(network, programs[s], server, 100 + s, {}, "hi", &proofs);
            }
            const std::size_t pieces = network.CountSent(server.port, kind(accept ? PacketKind::AcceptFragment
                                                                                   : PacketKind::RejectFragment));
            const std::size_t perSender = kRepeatsMs / timing.AnswerRepeatSpacingMs() + 1;
            const std::size_t perNode =
                timing.answerRepeatsSavedPerNode + kRepeatsMs / timing.answerRepeatIntervalPerNodeMs + 1;
            std::printf("%u sender(s), %u repeats each: %zu answer pieces sent again\n", senders, kRepeatsMs, pieces);
            EXPECT_GT(pieces, 0u);
            EXPECT_LE(pieces, GX4::FragmentCount(3000) * std::min(senders * perSender, perNode));
            EXPECT_EQ(server.callback.Count("request"), senders);
        }
    }
}

// Eight strangers each send a new attempt every millisecond for two seconds, all rejected;
// an honest program repeats its one attempt every join pause. The owner (which builds each
// request's table before its script sees it) is handed only a few requests of each sender and
// not many in all, and the honest program is among them.
TEST(TransportSlotTest, StrangersRequestsHandedToTheOwnerAreFewPerSenderAndPerNode)
{
    const GX4::TransportTiming timing;
    constexpr std::uint32_t kFloodMs = 2000;
    constexpr std::uint32_t kStrangers = 8;
    MemoryNetwork network;
    ManualPeer server(network, 4);
    GX4::UDP* udp = server.udp.get();
    std::uint32_t accepted = 0;
    server.callback.onRequest = [&](std::uint32_t i, const std::vector<std::uint8_t>& request) {
        const std::string text(request.begin(), request.end());
        if (text == "honest") {
            ++accepted;
            udp->AcceptChild(i, 0, nullptr, 0);
        } else {
            udp->RejectChild(i, 0, nullptr, 0);
        }
    };
    std::vector<Stub> strangers;
    for (std::uint32_t s = 0; s < kStrangers; ++s) strangers.emplace_back(network);
    Stub honest(network);
    std::uint32_t token = 1000;
    NetTest::ProofCache proofs;
    for (std::uint32_t ms = 0; ms < kFloodMs; ++ms) {
        for (const Stub& stranger : strangers) Request(network, stranger, server, ++token, {}, "flood", &proofs);
        if (ms % timing.joinPauseMs == 0) Request(network, honest, server, 7, {}, "honest", &proofs);
        network.Advance(1);
    }
    const std::size_t handed = server.callback.Count("request");
    const std::size_t perSender = timing.requestsSavedPerSender + kFloodMs / timing.RequestIntervalPerSenderMs() + 1;
    const std::size_t perNode = timing.requestsSavedPerNode + kFloodMs / timing.RequestIntervalPerNodeMs() + 1;
    std::printf("%u strangers, a new attempt each a millisecond for %u ms: %zu requests handed over\n", kStrangers, kFloodMs,
                handed);
    EXPECT_LE(handed, std::min((kStrangers + 1) * perSender, perNode));
    EXPECT_EQ(accepted, 1u);
    EXPECT_EQ(server.udp->GetChildState(0) == UDP::Connected || server.udp->GetChildState(1) == UDP::Connected ||
                  server.udp->GetChildState(2) == UDP::Connected || server.udp->GetChildState(3) == UDP::Connected,
              true);
}

// A join whose datagrams take 1.1 or 1.5 s each way, and a join whose server answers only after a
// long outage of the search: the invited join gets its own attempts and proves its address,
// completes, and the server holds one slot for it; what the joiner sends as soon as it is accepted
// reaches the server's owner (nothing waits for a proof after the acceptance).
TEST(TransportSlotTest, AnInvitedJoinGetsItsOwnAttempts)
{
    struct Case {
        const char* name;
        std::uint32_t delayMs;
        std::uint32_t outagePasses;  // passes whose datagrams are all lost
    };
    const Case cases[] = {
        {"1.1 s each way", 1100, 0},
        {"1.5 s each way", 1500, 0},
        {"after a search of 197 passes", 0, 196},   // invited as the search's count reaches 32
        {"after a search of 230 passes", 0, 229},   // and near the search's last pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryNetwork network;
        ManualPeer server(network, 4);
        NetTest::AcceptAll(server);
        ManualPeer joining(network, 0);
        ASSERT_TRUE(joining.udp->Connect("127.0.0.1", server.port, "hi", 2));
        MemoryNetwork::Knobs lost;
        lost.drop = 1;
        MemoryNetwork::Knobs slow;
        slow.delayMs = c.delayMs;
        network.SetKnobs(c.outagePasses > 0 ? lost : slow);
        std::uint32_t passes = 0;
        while (passes < 1000 && joining.udp->IsParentDisconnected() != UDP::Connected) {
            if (passes == c.outagePasses) network.SetKnobs(slow);
            if (!joining.udp->SessionStep()) break;
            ++passes;
            network.Pump();
            network.Advance(128);
            network.Pump();
        }
        EXPECT_EQ(EventsOf(joining.callback), "complete(0) ");
        EXPECT_EQ(joining.udp->IsParentDisconnected(), UDP::Connected);
        EXPECT_EQ(server.callback.Count("request"), 1u);
        EXPECT_EQ(HeldSlots(*server.udp, 4), 1u);
        joining.udp->SendToParent("first", 5);
        network.Advance(c.delayMs);
        network.Pump();
        EXPECT_EQ(server.callback.Count("from-child"), 1u);
    }
}

// Real transports on 127.0.0.1 through the tests' relay, every datagram 1.1 s late each way: the
// join completes, and the server holds one slot for it.
TEST(TransportSlotTest, AJoinOverASlowPathCompletes)
{
    NetTest::RecordingCallback serverEvents;
    UDP server;
    serverEvents.onRequest = [&server](std::uint32_t i, const std::vector<std::uint8_t>&) { server.AcceptChild(i, 0, "ok", 3); };
    server.SetReceiveCallback(&serverEvents);
    ASSERT_TRUE(server.Open(4, 0, nullptr));
    NetTest::LossyRelay relay(server.OwnEndpoint().Port(), {.hold = 1.0, .holdMs = 1100}, 1);
    NetTest::RecordingCallback clientEvents;
    UDP client;
    client.SetReceiveCallback(&clientEvents);
    ASSERT_TRUE(client.Open(0, 0, nullptr));
    ASSERT_TRUE(client.Connect("127.0.0.1", relay.Port(), "hi", 2));
    // A join that misses its answer gives up about 4.3 s after Connect; the answer comes after 4.4 s.
    const auto limit = std::chrono::steady_clock::now() + TestSupport::Scaled(std::chrono::milliseconds(12000));
    while (clientEvents.Events().empty() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(EventsOf(clientEvents), "complete(0) ");
    EXPECT_EQ(serverEvents.Count("request"), 1u);
    EXPECT_EQ(HeldSlots(server, 4), 1u);
    client.Close();
    server.Close();
}

}  // namespace

namespace {

// A forger repeats a request in a player's name (a token of its own, naming no link) every join
// pause for five seconds, on a path of 200 ms each way: the player's link is probed each time, and
// its answers (each to a probe after which the next has gone) keep it; the forged requests take
// nothing while it runs.
TEST(TransportSlotTest, ForgedRequestsEndNoLinkThatAnswersOnASlowPath)
{
    MemoryNetwork network(MemoryNetwork::Knobs{0, 0, 0, 200, 1});
    ManualPeer server(network, 2);
    NetTest::AcceptAll(server);
    ManualPeer player(network, 0);
    ASSERT_TRUE(player.udp->Connect("127.0.0.1", server.port, "hi", 2));
    NetTest::RunJoin(network, player);
    ASSERT_EQ(player.udp->IsParentDisconnected(), UDP::Connected);
    for (int round = 0; round < 3; ++round) {
        server.udp->ProbeRound();
        player.udp->ProbeRound();
        network.Advance(500);
        network.Pump();
    }
    ASSERT_EQ(server.udp->GetChildState(0), UDP::Connected);
    const std::string text = "forged";
    const GX4::Datagram forged = GX4::BuildRequestFragment(
        server.udp->GetSessionId(), 0x7FFF0001, 0, GX4::FragmentAt(static_cast<std::uint32_t>(text.size()), 0),
        static_cast<std::uint32_t>(text.size()), reinterpret_cast<const std::uint8_t*>(text.data()));
    for (int pause = 0; pause < 40; ++pause) {
        network.Inject(player.Endpoint(), server.port, forged);
        network.Pump();
        if (pause % 8 == 7) {
            server.udp->ProbeRound();
            player.udp->ProbeRound();
        }
        network.Advance(128);
        network.Pump();
    }
    EXPECT_EQ(server.udp->GetChildState(0), UDP::Connected);
    EXPECT_EQ(EventsOf(server.callback), "request(0) ");
    EXPECT_EQ(player.callback.Count("parent-gone"), 0u);
}

}  // namespace
