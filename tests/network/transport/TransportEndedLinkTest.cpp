// A node that holds no link of a probe (the slot ended and another child took it, or the node is
// a new program on the old one's port) answers the probe with the end of that link, so the old
// child learns at once instead of after its own misses; the notice names only the probe's link,
// and whoever probes gets such notices only at the node's pace.

#include "network/transport/UDP.h"
#include "tests/network/support/ManualPeer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using GX4::PacketKind;
using GX4::UDP;
using NetTest::ManualPeer;
using NetTest::MemoryNetwork;

constexpr std::uint32_t kHome = Host::kLoopbackAddress;

// A transport of `children` slots on a given port of the memory network.
std::unique_ptr<UDP> OpenOn(MemoryNetwork& network, std::uint32_t children, std::uint16_t port)
{
    UDP::Options options;
    options.link = network.NewLink();
    options.clock = network.Clock();
    options.threads = false;
    auto udp = std::make_unique<UDP>(options);
    EXPECT_TRUE(udp->Open(children, port, nullptr));
    return udp;
}

struct Case {
    const char* name;
    int newProgramSlots;  // -1: the same server, whose slot another child took
    bool secondSlot;      // the old child holds slot 1 (another joined before it)
};

TEST(TransportEndedLinkTest, TheOldChildLearnsAtItsNextProbe)
{
    const Case cases[] = {
        {"the slot was taken by another child", -1, false},
        {"the server is a new program", 2, false},
        {"the server is a new program with fewer slots", 1, true},
        {"the server is a new program without child slots", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryNetwork network;
        auto server = std::make_unique<ManualPeer>(network, c.newProgramSlots < 0 ? 1 : 2);
        NetTest::AcceptAll(*server);
        ManualPeer first(network, 0);
        if (c.secondSlot) {
            ASSERT_TRUE(first.udp->Connect("127.0.0.1", server->port, nullptr, 0));
            NetTest::RunJoin(network, first);
        }
        ManualPeer child(network, 0);
        ASSERT_TRUE(child.udp->Connect("127.0.0.1", server->port, nullptr, 0));
        NetTest::RunJoin(network, child);
        ASSERT_EQ(child.udp->IsParentDisconnected(), UDP::Connected);
        network.SetKnobs({.drop = 1});  // the notice of the end is lost
        const std::uint16_t port = server->port;
        std::unique_ptr<UDP> restarted;
        std::unique_ptr<ManualPeer> other;
        if (c.newProgramSlots < 0) {
            server->udp->DisconnectChild(0, false);
            network.Pump();
            network.SetKnobs({});
            other = std::make_unique<ManualPeer>(network, 0);
            ASSERT_TRUE(other->udp->Connect("127.0.0.1", port, nullptr, 0));
            NetTest::RunJoin(network, *other);
            ASSERT_EQ(other->udp->IsParentDisconnected(), UDP::Connected);
        } else {
            server.reset();
            network.SetKnobs({});
            restarted = OpenOn(network, static_cast<std::uint32_t>(c.newProgramSlots), port);
        }
        network.ClearLog();
        child.udp->ProbeRound();
        network.Pump();
        EXPECT_EQ(child.callback.Count("parent-gone"), 1u) << "the child heard nothing of the end";
        EXPECT_EQ(child.udp->IsParentDisconnected(), UDP::Closed);
        if (other) {
            other->udp->ProbeRound();
            network.Pump();
            EXPECT_EQ(other->udp->IsParentDisconnected(), UDP::Connected) << "the notice ended the new child's link";
            EXPECT_EQ(server->udp->GetChildState(0), UDP::Connected);
        }
    }
}

// Probes of one link the node does not hold draw its end at that link's pace; probes of links
// made up (any endpoint, any secret) draw at most one notice each, smaller than the probe.
TEST(TransportEndedLinkTest, NoticesToProbesOfLinksNotHeldArePacedForEachLink)
{
    MemoryNetwork network;
    ManualPeer server(network, 2);
    const GX4::TransportTiming timing;
    constexpr std::uint32_t kProbes = 4000;
    for (std::uint32_t i = 0; i < kProbes; ++i) {
        network.Advance(1);
        network.Inject({kHome, 40000}, server.port, GX4::BuildChildProbe(0, 77, 0, 0, i, 0x5EC2E7));
        network.Pump();
    }
    const std::size_t notices = network.CountSent(server.port, static_cast<std::uint8_t>(PacketKind::DisconnectNotice));
    EXPECT_LE(notices, timing.endNoticesSavedPerLink + kProbes / timing.endNoticeLinkIntervalMs + 1);
    EXPECT_GE(notices, timing.endNoticesSavedPerLink);
    network.ClearLog();
    for (std::uint32_t i = 0; i < kProbes; ++i) {
        network.Inject({kHome, static_cast<std::uint16_t>(41000 + i % 1000)}, server.port,
                       GX4::BuildChildProbe(static_cast<std::uint8_t>(i % 3), i, 0, 0, i, i));
    }
    network.Pump();
    std::size_t bytes = 0;
    for (const auto& sent : network.Log()) bytes += sent.from.port == server.port ? sent.bytes.size() : 0;
    EXPECT_LE(bytes, kProbes * GX4::kNoticeBytes) << "more than a notice a probe";
    EXPECT_LT(GX4::kNoticeBytes, GX4::kChildProbeBytes);
    // Made-up links all probed in one address's name: that address is sent no more than its pace.
    network.ClearLog();
    for (std::uint32_t i = 0; i < kProbes; ++i) {
        network.Inject({kHome, 42000}, server.port, GX4::BuildChildProbe(0, i, 0, 0, i, 0xABC000 + i));
    }
    network.Pump();
    EXPECT_LE(network.CountSent(server.port, static_cast<std::uint8_t>(PacketKind::DisconnectNotice)),
              timing.endNoticesSavedPerEndpoint + 1);
}

}  // namespace
