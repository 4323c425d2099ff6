#include "host/udp/UdpSocket.h"
#include "network/transport/UDP.h"
#include "tests/network/support/LossyLink.h"
#include "tests/network/support/RecordingCallback.h"
#include "tests/support/MachinePace.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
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

    explicit LoopbackPeer(std::uint32_t children, std::uint32_t probeBaseMs = 40, std::uint16_t bindPort = 0,
                          std::uint32_t missLimit = 10)
    {
        link = std::make_shared<NetTest::LossyLink>(std::make_shared<Host::UdpSocket>());
        UDP::Options options;
        options.link = link;
        options.timing.probeBaseMs = probeBaseMs;
        options.timing.missLimit = missLimit;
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
        EXPECT_TRUE(udp->Open(children, bindPort, nullptr));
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
    TestSupport::PacedLimit paced;
    middle.udp->Close();
    EXPECT_TRUE(top.callback.WaitFor("child-gone", 1, paced.Stretch(2000ms)));
    EXPECT_TRUE(bottom.callback.WaitFor("parent-gone", 1, paced.Stretch(2000ms)));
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
    // Well within the probes' ten rounds of a second, however busy the machine.
    TestSupport::PacedLimit paced;
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.udp->Connect("127.0.0.1", server.port, nullptr, 0));
    EXPECT_TRUE(server.callback.WaitFor("child-gone", 1, paced.Stretch(1000ms)));
    EXPECT_TRUE(client.callback.WaitFor("complete", 2, paced.Stretch(2000ms)));
    std::printf("left and joined again in %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()));
    EXPECT_EQ(server.udp->GetChildState(0), UDP::Connected);
    EXPECT_EQ(client.callback.Count("parent-gone"), 0u);
    // Reconnect leaves aloud too.
    client.udp->Reconnect();
    EXPECT_TRUE(server.callback.WaitFor("child-gone", 2, paced.Stretch(1000ms)));
}

// Whether a link continues the ended one is one fact of its join: the program that joins names
// its last link, the parent finds it (on whichever slot it ran) and says so in its acceptance,
// so both ends always say the same. The same program joining again continues, however the link
// ended; a program restarted on the same port, or another program, is new.
TEST(TransportLoopbackTest, BothEndsOfALinkAgreeWhetherItContinuesTheEndedOne)
{
    LoopbackPeer server(2);
    auto client = std::make_unique<LoopbackPeer>(0);
    server.AcceptAll();
    int joins = 1;
    const auto agree = [&](const char* what, std::optional<std::uint32_t> continued, std::uint32_t slot) {
        SCOPED_TRACE(what);
        EXPECT_EQ(client->udp->ParentContinues(), continued.has_value());
        EXPECT_EQ(server.udp->ChildContinues(slot), continued);
        EXPECT_EQ(server.udp->GetChildState(slot), UDP::Connected);
    };
    ASSERT_TRUE(client->JoinTo(server));
    agree("a first link", std::nullopt, 0);

    client->udp->Reconnect();
    ASSERT_TRUE(client->callback.WaitFor("complete", ++joins, 15000ms));
    agree("Reconnect", 0, 0);

    // Ended by the parent: the same program still continues it.
    server.udp->DisconnectChild(0, false);
    ASSERT_TRUE(client->callback.WaitFor("parent-gone", 1, 2000ms));
    ASSERT_TRUE(client->udp->Connect("127.0.0.1", server.port, nullptr, 0));
    ASSERT_TRUE(client->callback.WaitFor("complete", ++joins, 15000ms));
    agree("Connect after the parent ended the link", 0, 0);

    // Its leave notice lost, while another program holds slot 1: the old link ends at once and
    // the new one continues it.
    LoopbackPeer other(0);
    ASSERT_TRUE(other.JoinTo(server));
    const std::size_t gone = server.callback.Count("child-gone");
    client->link->SetDroppedKind(static_cast<int>(GX4::PacketKind::LeaveNotice));
    client->udp->Reconnect();
    ASSERT_TRUE(client->callback.WaitFor("complete", ++joins, 15000ms));
    client->link->SetDroppedKind(-1);
    EXPECT_EQ(server.callback.Count("child-gone"), gone + 1) << "the link it left ends when it joins again";
    agree("Reconnect with the leave notice lost", 0, 0);
    EXPECT_EQ(server.udp->GetChildState(1), UDP::Connected) << "the other program keeps its slot";

    // Another slot: the other program leaves slot 1 free, this one is made to take it.
    other.udp->DisconnectParent();
    ASSERT_TRUE(Eventually([&] { return server.udp->GetChildState(1) != UDP::Connected; }));
    LoopbackPeer third(0);
    client->udp->DisconnectParent();
    ASSERT_TRUE(Eventually([&] { return server.udp->GetChildState(0) != UDP::Connected; }));
    ASSERT_TRUE(third.JoinTo(server));  // takes slot 0
    ASSERT_TRUE(client->udp->Connect("127.0.0.1", server.port, nullptr, 0));
    ASSERT_TRUE(client->callback.WaitFor("complete", ++joins, 15000ms));
    EXPECT_EQ(server.udp->ChildContinues(0), std::nullopt) << "the third program";
    agree("the slot it had taken by another program meanwhile", std::nullopt, 1);

    // A program restarted on the same port is new, also to a parent that still holds its slot.
    const std::uint16_t clientPort = client->port;
    client->udp->DisconnectParent();
    ASSERT_TRUE(Eventually([&] { return server.udp->GetChildState(1) != UDP::Connected; }));
    client->udp->Close();
    client.reset();
    client = std::make_unique<LoopbackPeer>(0, 40, clientPort);
    ASSERT_EQ(client->port, clientPort);
    joins = 1;
    ASSERT_TRUE(client->JoinTo(server));
    agree("a program restarted on the same port", std::nullopt, 1);
}

// A continuing link into another slot: the program in slot 1 rejoins while slot 0 is free; the
// parent names slot 1 as where the continued link ran.
TEST(TransportLoopbackTest, ALinkContinuedInAnotherSlotNamesTheSlotItRanOn)
{
    LoopbackPeer server(2);
    LoopbackPeer first(0);
    LoopbackPeer client(0);
    server.AcceptAll();
    ASSERT_TRUE(first.JoinTo(server));
    ASSERT_TRUE(client.JoinTo(server));
    ASSERT_EQ(server.udp->GetChildState(1), UDP::Connected);
    first.udp->DisconnectParent();
    ASSERT_TRUE(Eventually([&] { return server.udp->GetChildState(0) != UDP::Connected; }));
    client.udp->Reconnect();
    ASSERT_TRUE(client.callback.WaitFor("complete", 2, 15000ms));
    EXPECT_TRUE(client.udp->ParentContinues());
    EXPECT_EQ(server.udp->ChildContinues(0), std::optional<std::uint32_t>(1));
    EXPECT_NE(server.udp->GetChildState(1), UDP::Connected);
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

// The server is restarted on its port and its notice to the child was lost: the new program
// holds no link of the child's probe and says so, so the child learns at its next probe instead
// of after its misses (here so many that they never run out within the test).
TEST(TransportLoopbackTest, AChildOfARestartedServerLearnsItAtItsNextProbe)
{
    auto server = std::make_unique<LoopbackPeer>(1);
    LoopbackPeer client(0, 40, 0, 1000000);
    server->AcceptAll();
    ASSERT_TRUE(client.JoinTo(*server));
    const std::uint16_t port = server->port;
    server->link->SetMuted(true);
    server.reset();
    LoopbackPeer restarted(1, 40, port);
    ASSERT_EQ(restarted.port, port);
    EXPECT_TRUE(client.callback.WaitFor("parent-gone", 1, 10000ms));
    EXPECT_EQ(client.udp->IsParentDisconnected(), UDP::Closed);
}

TEST(TransportLoopbackTest, OpenOnAPortInUseFails)
{
    LoopbackPeer first(0);
    UDP second;
    EXPECT_FALSE(second.Open(0, first.port, nullptr));
    EXPECT_FALSE(second.Connect("127.0.0.1", first.port, nullptr, 0));  // not open
}

}  // namespace
