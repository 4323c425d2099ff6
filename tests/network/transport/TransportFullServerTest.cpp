// A full server passes joiners on to its children for as long as they are linked: whether a child
// reaches newcomers is kept with its link, proven by the link's secret, and not with the records
// kept of addresses that probed, which are forgotten a minute after they were last touched.

#include "network/transport/UDP.h"
#include "tests/network/support/ManualPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using GX4::UDP;
using NetTest::ManualPeer;
using NetTest::MemoryNetwork;

// A server whose slots are all taken by children of two slots each; the children join one after
// the other, each `apartMs` after the one before, and every link is kept alive meanwhile.
struct FullServer {
    MemoryNetwork network;
    ManualPeer server;
    std::vector<std::unique_ptr<ManualPeer>> children;

    explicit FullServer(std::uint32_t slots) : server(network, slots) { NetTest::AcceptAll(server); }

    // Probe rounds of every node, one a second, for `ms`.
    void Live(std::uint32_t ms)
    {
        for (std::uint32_t spent = 0; spent < ms; spent += 1000) {
            server.udp->ProbeRound();
            for (auto& child : children) child->udp->ProbeRound();
            network.Pump();
            network.Advance(1000);
            network.Pump();
        }
    }

    void Fill(std::uint32_t apartMs)
    {
        for (std::uint32_t i = 0; i < server.udp->ChildCount(); ++i) {
            children.push_back(std::make_unique<ManualPeer>(network, 2));
            NetTest::AcceptAll(*children.back());
            ASSERT_TRUE(children.back()->udp->Connect("127.0.0.1", server.port, "c", 1));
            NetTest::RunJoin(network, *children.back());
            ASSERT_EQ(children.back()->udp->IsParentDisconnected(), UDP::Connected);
            Live(apartMs);
        }
    }

    std::size_t RequestsAtChildren() const
    {
        return std::accumulate(children.begin(), children.end(), std::size_t{0},
                               [](std::size_t n, const auto& child) { return n + child->callback.Count("request"); });
    }
};

// A joiner comes to a full server 5 s and 65 s (longer than a record of a probe is kept) after its
// children joined, one after the other as far apart: it is passed on to a child and joins there.
TEST(TransportFullServerTest, AFullServerPassesJoinersOnForAsLongAsItsChildrenAreLinked)
{
    struct Case {
        std::uint32_t slots;
        std::uint32_t apartMs;
    };
    // 65 s is longer than a record lives (the transport's own lifetime, not shortened: the clock is
    // the memory network's).
    const Case cases[] = {{1, 5000}, {2, 5000}, {3, 5000}, {1, 65000}, {2, 65000}, {3, 65000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slots) + " slots, children joined " + std::to_string(c.apartMs) + " ms apart");
        FullServer tree(c.slots);
        tree.Fill(c.apartMs);
        ManualPeer joiner(tree.network, 0);
        ASSERT_TRUE(joiner.udp->Connect("127.0.0.1", tree.server.port, "j", 1));
        NetTest::RunJoin(tree.network, joiner, 120);
        EXPECT_EQ(joiner.udp->IsParentDisconnected(), UDP::Connected) << "the full server sent the joiner nowhere";
        EXPECT_EQ(tree.server.callback.Count("request"), c.slots);
        EXPECT_EQ(tree.RequestsAtChildren(), 1u);
    }
}

// What a slot knew of a child's reach ends with its link: a newcomer in the slot is offered to
// joiners only once its own report, carrying its own link's secret, says it reaches them.
TEST(TransportFullServerTest, AChildsReachEndsWithItsLink)
{
    FullServer tree(1);
    tree.Fill(1000);
    ManualPeer joiner(tree.network, 0);
    ASSERT_TRUE(joiner.udp->Connect("127.0.0.1", tree.server.port, "j", 1));
    NetTest::RunJoin(tree.network, joiner, 120);
    ASSERT_EQ(joiner.udp->IsParentDisconnected(), UDP::Connected);
    ASSERT_NE(tree.server.udp->ChildReachable(0), 0);
    // The child leaves aloud; another program takes its slot.
    tree.children.front()->udp->DisconnectParent();
    tree.network.Pump();
    EXPECT_EQ(tree.server.udp->ChildReachable(0), 0);
    ManualPeer next(tree.network, 2);
    ASSERT_TRUE(next.udp->Connect("127.0.0.1", tree.server.port, "n", 1));
    NetTest::RunJoin(tree.network, next);
    ASSERT_EQ(next.udp->IsParentDisconnected(), UDP::Connected);
    EXPECT_EQ(tree.server.udp->ChildReachable(0), 0);
}

}  // namespace
