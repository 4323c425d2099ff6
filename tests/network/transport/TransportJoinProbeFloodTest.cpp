// Join probes of strangers are answered at a pace per sender and for the node: a probe draws an
// introduction to its sender and one to every child, so a flood of them would make a node send
// many times the bytes it receives. An honest joiner, probing every join pause, meets neither.

#include "network/transport/UDP.h"
#include "tests/network/support/ManualPeer.h"
#include "tests/network/support/ProofEcho.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using GX4::PacketKind;
using GX4::UDP;
using NetTest::ManualPeer;
using NetTest::MemoryNetwork;

constexpr std::uint32_t kHome = Host::kLoopbackAddress;
constexpr std::uint32_t kSlots = 8;
constexpr std::uint32_t kChildren = 7;

// A server of eight slots with seven children joined.
struct Tree {
    MemoryNetwork network;
    ManualPeer server{network, kSlots};
    std::vector<std::unique_ptr<ManualPeer>> children;
    // The senders hear at their addresses: their probes echo the server's tickets (a probe that
    // does not draws only its ticket, see TransportProofTest).
    NetTest::ProofCache proofs;

    Tree()
    {
        NetTest::AcceptAll(server);
        for (std::uint32_t i = 0; i < kChildren; ++i) {
            children.push_back(std::make_unique<ManualPeer>(network, 0));
            EXPECT_TRUE(children.back()->udp->Connect("127.0.0.1", server.port, nullptr, 0));
            NetTest::RunJoin(network, *children.back());
            EXPECT_EQ(children.back()->udp->IsParentDisconnected(), UDP::Connected);
        }
        network.ClearLog();
    }

    // Datagrams the server sent answering `probes` join probes from `from`, one every `everyMs`.
    std::size_t Answers(std::uint16_t fromPort, std::uint32_t probes, std::uint32_t everyMs)
    {
        network.ClearLog();
        for (std::uint32_t i = 0; i < probes; ++i) {
            network.Advance(everyMs);
            proofs.Inject(network, {kHome, fromPort}, server.port, GX4::BuildJoinProbe(server.udp->GetSessionId(), 77));
            network.Pump();
        }
        return Sent();
    }

    std::size_t Sent() const
    {
        std::size_t n = 0;
        for (const PacketKind kind : {PacketKind::Introduction, PacketKind::JoinInvite, PacketKind::JoinRedirect}) {
            n += network.CountSent(server.port, static_cast<std::uint8_t>(kind));
        }
        return n;
    }
};

// Each answered probe draws an introduction to its sender and one to each child, and may draw a
// redirect to the children that can be reached.
constexpr std::size_t kAnswersAProbe = 2 * kChildren + 1;

TEST(TransportJoinProbeFloodTest, AStrangersFloodOfJoinProbesIsAnsweredAtItsPace)
{
    Tree tree;
    const GX4::TransportTiming timing;
    // A thousand probes in a second: what the sender saved up and one a pace interval.
    constexpr std::uint32_t kProbes = 1000;
    const std::size_t answered = tree.Answers(40000, kProbes, 1);
    const std::size_t most = (timing.joinProbesSaved + kProbes / timing.joinProbeIntervalMs + 1) * kAnswersAProbe;
    EXPECT_LE(answered, most) << "for " << kProbes << " probes";
    EXPECT_GE(answered, 2 * kChildren);
}

TEST(TransportJoinProbeFloodTest, ManyStrangersShareTheNodesPace)
{
    Tree tree;
    const GX4::TransportTiming timing;
    // Two hundred senders, each probing five times within a second.
    tree.network.ClearLog();
    constexpr std::uint32_t kSenders = 200;
    for (std::uint32_t round = 0; round < 5; ++round) {
        for (std::uint16_t s = 0; s < kSenders; ++s) {
            tree.network.Advance(1);
            tree.proofs.Inject(tree.network, {kHome, static_cast<std::uint16_t>(41000 + s)}, tree.server.port,
                               GX4::BuildJoinProbe(tree.server.udp->GetSessionId(), 5));
            tree.network.Pump();
        }
    }
    const std::uint32_t elapsedMs = 5 * kSenders;
    const std::size_t most = (timing.joinProbesSavedByNode + elapsedMs / timing.joinProbeNodeIntervalMs + 1) * kAnswersAProbe;
    EXPECT_LE(tree.Sent(), most) << "for " << 5 * kSenders << " probes";
}

// An honest joiner probes once a join pause, beside a stranger's flood: every probe of it is
// answered in full.
TEST(TransportJoinProbeFloodTest, AnHonestJoinerIsAnsweredEveryProbeBesideAFlood)
{
    Tree tree;
    const GX4::TransportTiming timing;
    tree.network.ClearLog();
    constexpr std::uint32_t kProbes = 40;
    std::size_t toHonest = 0;
    for (std::uint32_t i = 0; i < kProbes; ++i) {
        for (std::uint32_t ms = 0; ms < timing.joinPauseMs; ++ms) {
            tree.network.Advance(1);
            tree.proofs.Inject(tree.network, {kHome, 40000}, tree.server.port, GX4::BuildJoinProbe(tree.server.udp->GetSessionId(), 9));
            tree.network.Pump();
        }
        tree.proofs.Inject(tree.network, {kHome, 40500}, tree.server.port, GX4::BuildJoinProbe(tree.server.udp->GetSessionId(), 3));
        tree.network.Pump();
    }
    for (const auto& sent : tree.network.Log()) {
        toHonest += sent.from.port == tree.server.port && sent.to.port == 40500 &&
                    sent.bytes[0] == static_cast<std::uint8_t>(PacketKind::Introduction);
    }
    EXPECT_EQ(toHonest, kProbes * kChildren);
}

}  // namespace
