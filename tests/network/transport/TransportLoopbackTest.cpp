#include "host/udp/UdpSocket.h"
#include "network/transport/UDP.h"
#include "tests/network/support/LossyLink.h"
#include "tests/network/support/RecordingCallback.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using GX4::UDP;
using NetTest::RecordingCallback;
using namespace std::chrono_literals;

// A transport on a real socket of 127.0.0.1 with shrunk timing: rounds of about 40 ms.
struct LoopbackPeer {
    RecordingCallback callback;
    std::shared_ptr<NetTest::LossyLink> link;
    std::unique_ptr<UDP> udp;
    std::uint16_t port = 0;
    std::atomic<bool> accepting{false};

    explicit LoopbackPeer(std::uint32_t children, std::uint32_t probeBaseMs = 40)
    {
        link = std::make_shared<NetTest::LossyLink>(std::make_shared<Host::UdpSocket>());
        UDP::Options options;
        options.link = link;
        options.timing.probeBaseMs = probeBaseMs;
        options.timing.joinPauseMs = 10;
        udp = std::make_unique<UDP>(options);
        // Set before the receive thread starts, which calls it; AcceptAll only turns it on.
        UDP* self = udp.get();
        callback.onRequest = [this, self](std::uint32_t i, const std::vector<std::uint8_t>&) {
            if (!accepting) return;
            const char reply[] = "welcome";
            self->AcceptChild(i, 7, reply, sizeof reply);
        };
        udp->SetReceiveCallback(&callback);
        EXPECT_TRUE(udp->Open(children, 0, nullptr));
        port = udp->OwnEndpoint().Port();
    }
    void AcceptAll() { accepting = true; }
    bool JoinTo(const LoopbackPeer& parent)
    {
        const char request[] = "hello";
        if (!udp->Connect("127.0.0.1", parent.port, request, sizeof request)) return false;
        return callback.WaitFor("complete", 1, 15000ms);
    }
};

template <typename Predicate>
bool Eventually(Predicate predicate, std::chrono::milliseconds timeout = 10000ms)
{
    const auto until = std::chrono::steady_clock::now() + TestSupport::Scaled(timeout);
    while (std::chrono::steady_clock::now() < until) {
        if (predicate()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return predicate();
}

TEST(TransportLoopbackTest, DataSizesDelaysAndSlotQueries)
{
    LoopbackPeer server(2);
    LoopbackPeer client(0);
    server.AcceptAll();
    EXPECT_EQ(client.udp->GetParentDelay(), UDP::kDelayUnknown);
    EXPECT_EQ(server.udp->GetChildDelay(0), UDP::kDelayUnknown);
    ASSERT_TRUE(client.JoinTo(server));
    EXPECT_EQ(server.callback.Events()[0].data, std::vector<std::uint8_t>({'h', 'e', 'l', 'l', 'o', 0}));
    EXPECT_EQ(client.callback.Events()[0].value, 7u);

    EXPECT_EQ(server.udp->GetChildState(2), UDP::Closed);
    EXPECT_EQ(server.udp->GetChildDelay(2), 0u);
    EXPECT_EQ(server.udp->GetChildState(0), UDP::Connected);

    std::vector<std::uint8_t> payload(1280, 0x5A);
    client.udp->SendToParent(payload.data(), 1280);
    client.udp->SendToParent(payload.data(), 1279);
    ASSERT_TRUE(server.callback.WaitFor("from-child"));
    server.udp->SendToChild(0, payload.data(), 1280);
    server.udp->SendToChild(0, payload.data(), 1279);
    ASSERT_TRUE(client.callback.WaitFor("from-parent"));
    server.udp->SendToAllChildren(payload.data(), 1280);
    server.udp->SendToChild(1, payload.data(), 10);  // no child there
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.callback.Count("from-child"), 1u);
    EXPECT_EQ(server.callback.Events().back().data.size(), 1279u);
    EXPECT_EQ(client.callback.Count("from-parent"), 1u);
    EXPECT_EQ(client.callback.Events().back().data.size(), 1279u);

    EXPECT_TRUE(Eventually([&] {
        return client.udp->GetParentDelay() < UDP::kDelayUnknown && server.udp->GetChildDelay(0) < UDP::kDelayUnknown;
    }));
    EXPECT_LT(client.udp->GetParentDelay(), 100u);
}

TEST(TransportLoopbackTest, SilentChildIsReportedOnceAfterTenRounds)
{
    LoopbackPeer server(1);
    LoopbackPeer client(0);
    server.AcceptAll();
    ASSERT_TRUE(client.JoinTo(server));
    client.link->SetMuted(true);
    const auto muted = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.callback.WaitFor("child-gone", 1, 10000ms));
    // Ten rounds of about 40 ms each.
    EXPECT_GE(std::chrono::steady_clock::now() - muted, 300ms);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server.callback.Count("child-gone"), 1u);
    EXPECT_EQ(server.udp->GetChildState(0), UDP::Closed);
}

TEST(TransportLoopbackTest, CloseSendsLeaveAndDisconnectNoticesBeforeStopping)
{
    LoopbackPeer top(1);
    LoopbackPeer middle(1);
    LoopbackPeer bottom(0);
    top.AcceptAll();
    middle.AcceptAll();
    ASSERT_TRUE(middle.JoinTo(top));
    ASSERT_TRUE(bottom.JoinTo(middle));
    middle.udp->Close();
    EXPECT_TRUE(top.callback.WaitFor("child-gone", 1, 2000ms));
    EXPECT_TRUE(bottom.callback.WaitFor("parent-gone", 1, 2000ms));
    middle.udp->Close();  // closed already: nothing
    EXPECT_EQ(top.callback.Count("child-gone"), 1u);
}

// A joined node that connects again leaves its parent aloud, so the parent frees the slot at
// once and takes the rejoin into it, instead of holding it until its probes give up (rounds of
// a second here, as a game's are).
TEST(TransportLoopbackTest, ConnectWhileJoinedLeavesTheParentAloud)
{
    LoopbackPeer server(1, 1000);
    LoopbackPeer client(0, 1000);
    server.AcceptAll();
    ASSERT_TRUE(client.JoinTo(server));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.udp->Connect("127.0.0.1", server.port, nullptr, 0));
    EXPECT_TRUE(server.callback.WaitFor("child-gone", 1, 1000ms));
    EXPECT_TRUE(client.callback.WaitFor("complete", 2, 2000ms));
    std::printf("left and joined again in %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()));
    EXPECT_EQ(server.udp->GetChildState(0), UDP::Connected);
    EXPECT_EQ(client.callback.Count("parent-gone"), 0u);
    // Reconnect leaves aloud too.
    client.udp->Reconnect();
    EXPECT_TRUE(server.callback.WaitFor("child-gone", 2, 1000ms));
}

// Data datagrams carry nothing of their link: a link back to the peer of the link before it is
// named so, for the node to tell the ended link's late datagrams from the new one's. The parent
// counts as the same only when this node itself left it; a child slot whenever the same
// endpoint takes it again.
TEST(TransportLoopbackTest, ALinkSaysWhetherItLeadsBackToThePeerOfTheLinkBefore)
{
    LoopbackPeer server(1);
    auto client = std::make_unique<LoopbackPeer>(0);
    server.AcceptAll();
    ASSERT_TRUE(client->JoinTo(server));
    EXPECT_FALSE(client->udp->ParentRejoined()) << "a first link";
    EXPECT_FALSE(server.udp->ChildRejoined(0)) << "a first link";

    client->udp->Reconnect();
    ASSERT_TRUE(client->callback.WaitFor("complete", 2, 15000ms));
    EXPECT_TRUE(client->udp->ParentRejoined()) << "left by this node";
    EXPECT_TRUE(server.udp->ChildRejoined(0)) << "the same endpoint again";

    server.udp->DisconnectChild(0, false);
    ASSERT_TRUE(client->callback.WaitFor("parent-gone", 1, 2000ms));
    ASSERT_TRUE(client->udp->Connect("127.0.0.1", server.port, nullptr, 0));
    ASSERT_TRUE(client->callback.WaitFor("complete", 3, 15000ms));
    EXPECT_FALSE(client->udp->ParentRejoined()) << "ended by the parent";
    EXPECT_TRUE(server.udp->ChildRejoined(0)) << "the same endpoint again";

    client.reset();  // leaves
    ASSERT_TRUE(Eventually([&] { return server.udp->GetChildState(0) != UDP::Connected; }));
    LoopbackPeer other(0);
    ASSERT_TRUE(other.JoinTo(server));
    EXPECT_FALSE(server.udp->ChildRejoined(0)) << "another endpoint";
}

// Notices that come several times (the network doubled them) report the loss of the parent once.
TEST(TransportLoopbackTest, RepeatedDisconnectNoticesReportTheLossOnce)
{
    LoopbackPeer server(1);
    LoopbackPeer client(0);
    server.AcceptAll();
    ASSERT_TRUE(client.JoinTo(server));
    server.link->SetCopies(5);
    server.udp->DisconnectChild(0, false);
    ASSERT_TRUE(client.callback.WaitFor("parent-gone", 1, 2000ms));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(client.callback.Count("parent-gone"), 1u);
}

TEST(TransportLoopbackTest, ServerAndThreeClientsOfOneSlotEachFormAChain)
{
    LoopbackPeer server(1);
    LoopbackPeer a(1), b(1), c(1);
    for (LoopbackPeer* peer : {&server, &a, &b, &c}) peer->AcceptAll();
    ASSERT_TRUE(a.JoinTo(server));
    ASSERT_TRUE(b.JoinTo(server));
    ASSERT_TRUE(c.JoinTo(server));
    EXPECT_EQ(server.udp->GetChildState(0), UDP::Connected);
    EXPECT_EQ(a.udp->GetChildState(0), UDP::Connected);
    EXPECT_EQ(b.udp->GetChildState(0), UDP::Connected);
    EXPECT_EQ(c.udp->GetChildState(0), UDP::Closed);
    EXPECT_EQ(server.callback.Count("request"), 1u);
    EXPECT_EQ(a.callback.Count("request"), 1u);
    EXPECT_EQ(b.callback.Count("request"), 1u);
    for (LoopbackPeer* peer : {&a, &b, &c}) EXPECT_EQ(peer->udp->IsParentDisconnected(), UDP::Connected);
}

TEST(TransportLoopbackTest, OpenOnAPortInUseFails)
{
    LoopbackPeer first(0);
    UDP second;
    EXPECT_FALSE(second.Open(0, first.port, nullptr));
    EXPECT_FALSE(second.Connect("127.0.0.1", first.port, nullptr, 0));  // not open
}

}  // namespace
