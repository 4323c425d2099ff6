// What a node holds of a peer ends with the peer: a parent restarted on its port, a new child
// in the slot another left and a join whose first table update comes before the game thread's
// next tick are heard from their first message, over real sockets of 127.0.0.1.

#include "core/files/LittleEndian.h"
#include "core/files/data/TableMemoryBlob.h"
#include "core/script/bind/Sqrat.h"
#include "network/node/Node.h"
#include "network/node/NodeMessages.h"
#include "network/transport/UDP.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fuzz/support/NodeFuzzHost.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/node/ScriptedPeer.h"
#include "tests/network/support/RecordingCallback.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Msg = Orrery::NodeMessages;

using EngineTests::EngineFixture;
using namespace std::chrono_literals;

class NetworkPeerChangeTest : public EngineFixture {
protected:
    // Ticks about 60 times a second until the script expression is true, within the limit
    // stretched for sanitizer builds.
    bool TickUntil(const std::string& expression, std::chrono::milliseconds limit = 10s, std::chrono::milliseconds tick = 16ms)
    {
        const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(limit);
        while (std::chrono::steady_clock::now() < end) {
            if (Engine().Evaluate(expression).Cast<bool>()) return true;
            Engine().Tick();
            std::this_thread::sleep_for(tick);
        }
        return Engine().Evaluate(expression).Cast<bool>();
    }
    // A script message {b = value} with a sequence number, as a peer sends it.
    std::vector<std::uint8_t> Numbered(std::uint32_t sequence, int value)
    {
        std::vector<std::uint8_t> blob;
        GX4::CompressTableToVector(Engine().Vm(), blob, Engine().Evaluate("{b = " + std::to_string(value) + "}").GetObject());
        return NetTest::Message(Msg::SyncMessage, sequence, blob);
    }
    std::uint16_t PortOf(const std::string& node)
    {
        const auto server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), node);
        return dynamic_cast<GX4::UDP&>(*server->Transport()).OwnEndpoint().Port();
    }
};

using NetTest::ScriptedPeer;

TEST_F(NetworkPeerChangeTest, AParentRestartedOnItsPortIsHeardFromItsFirstMessage)
{
    Run("client <- orrery.NetworkClient(); client.Init(0, 0); got <- []; joins <- 0; left <- 0;"
        "client.ConnectComplete = function(i, v, r) { ::joins++; };"
        "client.DisconnectParent = function() { ::left++; };"
        "client.ReceiveFromParent = function(t) { ::got.append(t.b); };");
    auto parent = std::make_unique<ScriptedPeer>(1, 0);
    const std::uint16_t port = parent->Port();
    const std::string connect = "client.Connect(\"127.0.0.1\", " + std::to_string(port) + ", {})";
    ASSERT_TRUE(Engine().Evaluate(connect).Cast<bool>());
    ASSERT_TRUE(TickUntil("joins == 1"));
    for (std::uint32_t s = 1; s <= 3; ++s) {
        const auto m = Numbered(s, static_cast<int>(s));
        parent->udp->SendToChild(0, m.data(), static_cast<std::uint32_t>(m.size()));
    }
    ASSERT_TRUE(TickUntil("got.len() == 3"));

    // The parent program ends and a new one starts on the same port, numbering from 1 again.
    parent.reset();
    ASSERT_TRUE(TickUntil("left == 1"));
    parent = std::make_unique<ScriptedPeer>(1, port);
    ASSERT_TRUE(Engine().Evaluate(connect).Cast<bool>());
    ASSERT_TRUE(TickUntil("joins == 2"));
    for (std::uint32_t s = 1; s <= 3; ++s) {
        const auto m = Numbered(s, static_cast<int>(s) + 3);
        parent->udp->SendToChild(0, m.data(), static_cast<std::uint32_t>(m.size()));
    }
    EXPECT_TRUE(TickUntil("got.len() == 6", 3s)) << Engine().Evaluate("got.len()").Cast<int>() << " of 6 arrived";
    // Each was acknowledged as it arrived.
    EXPECT_EQ(Engine().Evaluate("got.reduce(@(a, b) a + b)").Cast<int>(), 21);
}

TEST_F(NetworkPeerChangeTest, ANewChildInTheSlotAnotherLeftIsHeardFromItsFirstMessage)
{
    Run("server <- orrery.NetworkServer(); ok <- server.Init(0, 1); got <- []; left <- 0;"
        "server.ConnectRequest = function(i, v, q, r) { return true; };"
        "server.DisconnectChild = function(i) { ::left++; };"
        "server.ReceiveFromChild = function(i, t) { ::got.append(t.b); };");
    ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    const std::uint16_t port = PortOf("server");
    for (int child = 0; child < 2; ++child) {
        ScriptedPeer peer(0, 0);
        ASSERT_TRUE(peer.udp->Connect("127.0.0.1", port, nullptr, 0));
        const auto joined = [&] { return peer.heard.Count("complete") == 1; };
        const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(std::chrono::milliseconds(10s));
        while (!joined() && std::chrono::steady_clock::now() < end) {
            Engine().Tick();
            std::this_thread::sleep_for(16ms);
        }
        ASSERT_TRUE(joined()) << "child " << child;
        ASSERT_EQ(peer.heard.Events().back().index, 0u) << "child " << child << " is in slot 0";
        for (std::uint32_t s = 1; s <= 3; ++s) {
            const auto m = Numbered(s, child * 3 + static_cast<int>(s));
            peer.udp->SendToParent(m.data(), static_cast<std::uint32_t>(m.size()));
        }
        const std::string all = std::to_string(3 * (child + 1));
        EXPECT_TRUE(TickUntil("got.len() == " + all, 3s))
            << Engine().Evaluate("got.len()").Cast<int>() << " of " << all << " arrived";
        peer.udp->Close();  // leaves: the slot is free at once
        ASSERT_TRUE(TickUntil("left == " + std::to_string(child + 1)));
    }
    EXPECT_EQ(Engine().Evaluate("got.reduce(@(a, b) a + b)").Cast<int>(), 21);
}

// A parent that set its table once, before anyone joined, sends it right after its acceptance
// and again until it is acknowledged, as a node does. The client's ticks take 100 ms while it
// joins (as a loading game's do), so the update is applied before the client's next tick: the
// client still holds the slot afterwards.
TEST_F(NetworkPeerChangeTest, AReplicaHoldsWhatTheParentSetBeforeTheJoinWhateverTheTicks)
{
    Run("client <- orrery.NetworkClient(); client.Init(0, 0); joined <- false;"
        "client.ConnectComplete = function(i, v, r) { ::joined = true; };");
    const std::string once = "set at the start";
    const auto update =
        NetTest::Message(Msg::TableUpdate, 1, NetTest::TableUpdateBody(1, {{"once", 3, std::vector<std::uint8_t>(once.begin(), once.end())}}));
    ScriptedPeer parent(1, 0, [&update](GX4::UDP& self, std::uint32_t i) {
        self.SendToChild(i, update.data(), static_cast<std::uint32_t>(update.size()));
    });
    GX4::UDP* udp = parent.udp.get();
    const auto acknowledged = [&] {
        for (const auto& e : parent.heard.Events()) {
            if (e.what == "from-child" && e.data.size() >= 8 && e.data[0] == Msg::TableAck && GX4::LoadU32(e.data.data() + Msg::kWordAt) >= 1) return true;
        }
        return false;
    };
    ASSERT_TRUE(Engine().Evaluate("client.Connect(\"127.0.0.1\", " + std::to_string(parent.Port()) + ", {})").Cast<bool>());
    const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(std::chrono::milliseconds(10s));
    while (!(Engine().Evaluate("joined").Cast<bool>() && acknowledged()) && std::chrono::steady_clock::now() < end) {
        Engine().Tick();
        std::this_thread::sleep_for(100ms);
        if (Engine().Evaluate("joined").Cast<bool>() && !acknowledged()) {
            udp->SendToChild(0, update.data(), static_cast<std::uint32_t>(update.size()));
        }
    }
    ASSERT_TRUE(acknowledged());
    Engine().Tick(3);
    EXPECT_EQ(Engine().Evaluate("client.table_parent.once").GetType(), OT_STRING);
    EXPECT_TRUE(Engine().Evaluate("client.table_parent.once == \"set at the start\"").Cast<bool>());
}

class NetworkPeerChangeFakeTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        Run("client <- orrery.NetworkClient(); seen <- [];"
            "client.DisconnectParent = function() { ::seen.append(client.table_parent.s); };");
        client = NetTest::InstanceOf<Orrery::NetworkClient>(Engine(), "client");
        link = std::make_shared<NetTest::FakeTransport>();
        ASSERT_TRUE(client->InitWith(link, 0, 0));
    }
    void Update(std::uint32_t version, const std::string& s)
    {
        const auto m = NetTest::Message(Msg::TableUpdate, version,
                                        NetTest::TableUpdateBody(version, {{"s", 3, std::vector<std::uint8_t>(s.begin(), s.end())}}));
        client->OnReceiveFromParent(m.data(), static_cast<std::uint32_t>(m.size()));
    }
    std::shared_ptr<Orrery::NetworkClient> client;
    std::shared_ptr<NetTest::FakeTransport> link;
};

// The transport applies the new parent's first update on its thread before the game thread's
// next tick: the join's clearing of the replica comes before it, not after.
TEST_F(NetworkPeerChangeFakeTest, AnUpdateRightAfterTheJoinIsKept)
{
    client->OnConnectComplete(0, 0, nullptr, 0);
    Update(1, "first");
    Engine().Tick(2);
    EXPECT_EQ(Engine().Evaluate("client.table_parent.s").Cast<std::string>(), "first");
}

// The scripts hear the old parent leave (and still see its table then) after a new parent has
// already joined and sent its table: the leave clears nothing of the new parent.
TEST_F(NetworkPeerChangeFakeTest, ALeaveHeardAfterTheNextJoinKeepsTheNewParentsTable)
{
    Update(1, "old");
    client->OnDisconnectParent();
    client->OnConnectComplete(0, 0, nullptr, 0);
    Update(1, "new");
    Engine().Tick(2);
    EXPECT_EQ(Engine().Evaluate("seen.len()").Cast<int>(), 1);
    EXPECT_EQ(Engine().Evaluate("client.table_parent.s").Cast<std::string>(), "new");
}

// A child accepted with no ConnectRequest function to ask is sent the table too.
TEST_F(NetworkPeerChangeFakeTest, AChildAcceptedUnaskedIsSentTheTable)
{
    Run("server <- orrery.NetworkServer();");
    const auto server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "server");
    auto serverLink = std::make_shared<NetTest::FakeTransport>();
    ASSERT_TRUE(server->InitWith(serverLink, 0, 2));
    Run("server.table_this.x <- 5;");
    Engine().Tick(2);
    serverLink->childStates[1] = 0;  // as the transport's acceptance makes it
    server->OnConnectRequest(1, 0, nullptr, 0);
    Engine().Tick(3);
    ASSERT_EQ(serverLink->answers.size(), 1u);
    EXPECT_GE(serverLink->Count(Msg::TableUpdate), 1u);  // resent each tick until acknowledged
}

// The receive thread files messages and updates and meets joins and leaves while the game
// thread ticks, delivers, reads the replica and connects again (each a reset of the parent
// link): the sanitizer build checks that what a link holds is shared safely.
TEST_F(NetworkPeerChangeFakeTest, ResetsOnEitherThreadRaceReceiptSafely)
{
    ASSERT_TRUE(client->InitWith(std::make_shared<NodeFuzzHost::SilentTransport>(), 0, 0));
    Run("got <- 0; client.ReceiveFromParent = function(t) { ::got++; };");
    std::vector<std::uint8_t> blob;
    GX4::CompressTableToVector(Engine().Vm(), blob, Engine().Evaluate("{n = 1}").GetObject());
    std::vector<std::vector<std::uint8_t>> updates;
    for (std::uint32_t v = 1; v <= 4; ++v) {
        updates.push_back(NetTest::Message(Msg::TableUpdate, v, NetTest::TableUpdateBody(v, {{"s", 3, {'a', static_cast<std::uint8_t>('0' + v)}}})));
    }
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        for (std::uint32_t i = 1; !stop; ++i) {
            const auto m = NetTest::Message(Msg::SyncMessage, i % 50 + 1, blob);
            client->OnReceiveFromParent(m.data(), static_cast<std::uint32_t>(m.size()));
            const auto& u = updates[i % updates.size()];
            client->OnReceiveFromParent(u.data(), static_cast<std::uint32_t>(u.size()));
            if (i % 97 == 0) client->OnConnectComplete(0, 0, nullptr, 0);
            if (i % 89 == 0) client->OnDisconnectParent();
            if (i % 16 == 0) std::this_thread::yield();
        }
    });
    for (int tick = 0; tick < 300; ++tick) {
        Engine().Tick();
        if (tick % 10 == 0) Run("client.Connect(\"127.0.0.1\", 5000, {});");
        Engine().Evaluate("client.table_parent.s");
        std::this_thread::sleep_for(1ms);
    }
    stop = true;
    receiver.join();
    Engine().Tick(5);
    EXPECT_GT(Engine().Evaluate("got").Cast<int>(), 0);
}

}  // namespace
