/*
 * Exercises script-driven network server and client nodes under hostile conditions: callbacks that
 * re-run Init or drop their own node, events from a transport that Init replaced, Init and send
 * arguments out of range, peer tables that grow without end, join replies too large to send,
 * messages that inflate a thousandfold, and real UDP floods on loopback. Most tests build nodes
 * through the fixture, fire transport events by calling the nodes' On... entry points directly,
 * run the queued work with Engine().Tick, then read script variables and what the fake transports
 * recorded. Two tests instead open real UDP sockets and tick in real time through TickUntil, one
 * of them with a Flood thread sending noise at the server.
 */
#include "core/files/ByteCursor.h"
#include "core/files/data/TableMemoryBlob.h"
#include "core/script/bind/Sqrat.h"
#include "network/node/NetworkClient.h"
#include "network/node/NetworkServer.h"
#include "network/node/NetworkTableDst.h"
#include "network/node/NodeMessages.h"
#include "network/transport/UDP.h"
#include "host/udp/UdpSocket.h"
#include "tests/network/support/RecordingCallback.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/NodeTestSupport.h"

#include "tests/support/MachinePace.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Msg = Orrery::NodeMessages;

using EngineTests::EngineFixture;
using NetTest::FakeTransport;
using NetTest::Message;

// A server of four slots and a client over fake transports; Init from a script makes fake
// transports too, kept in `made` in the order made.
class NetworkNodeHostileTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        MakeNodes();
    }

    // New nodes in the script variables `server` and `client`; `asked` counts callbacks.
    void MakeNodes()
    {
        // Cleared because MakeNodes runs again for each case of a table-driven test; transports
        // left from an earlier case would otherwise count in AnswersEverywhere.
        made.clear();
        // Assigning the script globals again drops the script's hold on the previous nodes, and
        // `asked` restarts at 0 so each case counts only its own callbacks.
        Run("server <- orrery.NetworkServer(); client <- orrery.NetworkClient(); asked <- 0;");
        server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "server");
        client = NetTest::InstanceOf<Orrery::NetworkClient>(Engine(), "client");
        serverLink = std::make_shared<FakeTransport>();
        clientLink = std::make_shared<FakeTransport>();
        // Both nodes get the factory, so any Init called from a script builds a FakeTransport
        // recorded in `made` instead of a real socket; the first transports come from InitWith and
        // are not in `made`.
        for (Orrery::NetworkNode* node : {static_cast<Orrery::NetworkNode*>(server.get()),
                                          static_cast<Orrery::NetworkNode*>(client.get())}) {
            node->SetTransportFactory([this] {
                made.push_back(std::make_shared<FakeTransport>());
                return made.back();
            });
        }
        // An ASSERT here only returns from MakeNodes; gtest still marks the test failed.
        ASSERT_TRUE(server->InitWith(serverLink, 0, 4));
        ASSERT_TRUE(client->InitWith(clientLink, 0, 0));
    }

    std::size_t AnswersEverywhere() const
    {
        // Counts join answers on the two first transports and on every transport made since; a
        // total of 0 shows that no reply went out, not even through a transport that Init closed.
        std::size_t n = serverLink->answers.size() + clientLink->answers.size();
        for (const auto& link : made) n += link->answers.size();
        return n;
    }

    // Held by the test as well as by the script; tests reset these when only the script should
    // keep the nodes alive.
    std::shared_ptr<Orrery::NetworkServer> server;
    std::shared_ptr<Orrery::NetworkClient> client;
    std::shared_ptr<FakeTransport> serverLink;
    std::shared_ptr<FakeTransport> clientLink;
    std::vector<std::shared_ptr<FakeTransport>> made;
};

// A script message as a peer would send it.
std::vector<std::uint8_t> ScriptMessage(HSQUIRRELVM v, const Sqrat::Object& table, std::uint32_t sequence)
{
    // The table is compressed into a blob and then framed as a SyncMessage carrying `sequence`.
    std::vector<std::uint8_t> blob;
    GX4::CompressTableToVector(v, blob, table.GetObject());
    return Message(Msg::SyncMessage, sequence, blob);
}

// One case of the reentrancy test: a script that installs a callback, the event that triggers it,
// and how many join answers all transports together must have recorded once the queued work has
// run.
struct Reentry {
    const char* name;
    std::string script;          // sets the callback
    std::function<void()> event;  // what the transport reports
    std::size_t answers;          // answers sent in all afterwards
};

TEST_F(NetworkNodeHostileTest, CallbacksThatSetTheNodeUpAgainOrDropItHoldNothingThatDies)
{
    // Reports a join request on `slot` with the argument 7 and no request bytes; each case whose
    // callback calls Init uses a slot at or past the count that Init leaves, e.g. slot 2 after
    // Init(0, 1).
    const auto request = [this](std::uint32_t slot) {
        return [this, slot] { server->OnConnectRequest(slot, 7, nullptr, 0); };
    };
    const Reentry cases[] = {
        // The request came through the transport Init closed: nobody is answered.
        {"ConnectRequest calls Init with fewer slots and accepts",
         "server.ConnectRequest = function(i, v, q, r) { ::asked++; server.Init(0, 1); return true; };", request(2), 0},
        {"ConnectRequest calls Init without slots and rejects",
         "server.ConnectRequest = function(i, v, q, r) { ::asked++; server.Init(0, 0); return false; };", request(3), 0},
        {"ConnectRequest calls Init twice",
         "server.ConnectRequest = function(i, v, q, r) { ::asked++; server.Init(0, 4); server.Init(0, 2); return true; };",
         request(3), 0},
        // The node lives until the callback returns; its own transport answers.
        {"ConnectRequest drops the node and accepts",
         "server.ConnectRequest = function(i, v, q, r) { ::asked++; ::server = null; return true; };", request(1), 1},
        {"DisconnectChild calls Init",
         "server.DisconnectChild = function(i) { ::asked++; server.Init(0, 1); };",
         [this] { server->OnDisconnectChild(3); }, 0},
        {"ReceiveFromChild calls Init",
         "server.ReceiveFromChild = function(i, table) { ::asked++; server.Init(0, 0); };",
         [this] {
             const auto m = ScriptMessage(Engine().Vm(), Engine().Evaluate("{n = 1}"), 5);
             server->OnReceiveFromChild(3, m.data(), static_cast<std::uint32_t>(m.size()));
         },
         0},
        {"ConnectComplete calls Init",
         "client.ConnectComplete = function(i, v, r) { ::asked++; client.Init(0, 3); };",
         [this] { client->OnConnectComplete(0, 0, nullptr, 0); }, 0},
        {"ConnectReject calls Init",
         "client.ConnectReject = function(v, r) { ::asked++; client.Init(0, 0); };",
         [this] { client->OnConnectReject(1, nullptr, 0); }, 0},
        {"DisconnectParent calls Init and drops the node",
         "client.DisconnectParent = function() { ::asked++; client.Init(0, 2); ::client = null; };",
         [this] { client->OnDisconnectParent(); }, 0},
        {"ReceiveFromParent calls Init",
         "client.ReceiveFromParent = function(table) { ::asked++; client.Init(0, 0); };",
         [this] {
             const auto m = ScriptMessage(Engine().Vm(), Engine().Evaluate("{n = 1}"), 0);
             client->OnReceiveFromParent(m.data(), static_cast<std::uint32_t>(m.size()));
         },
         0},
        {"an asynchronous send's function calls Init",
         "client.SendToParentAsync({n = 1}, function(ok) { ::asked++; client.Init(0, 1); });",
         [this] {
             // The async send goes out only on a tick, so without this tick sent.back() would find
             // no message.
             Engine().Tick();
             const auto& sent = clientLink->sent.back().bytes;
             // The acknowledgement reuses the sequence the client stamped at kWordAt, so the send
             // completes and its function runs, calling Init from inside the answer.
             const auto ack = Message(Msg::Ack, GX4::LoadU32(sent.data() + Msg::kWordAt));
             client->OnReceiveFromParent(ack.data(), 8);
         },
         0},
    };
    // Each case starts from fresh nodes, and the test's pointers are dropped before ticking so the
    // scripts are the only owners; a callback that nulls `::server` or `::client`, or an Init that
    // closes the transport the event came through, then runs while the queued work still refers to
    // them.
    for (const Reentry& c : cases) {
        SCOPED_TRACE(c.name);
        MakeNodes();
        ASSERT_EQ(Engine().Run(c.script), "");
        c.event();
        server.reset();  // the scripts alone hold the nodes now
        client.reset();
        // Three ticks let the queued callbacks and replies run; `asked` of exactly 1 shows the
        // callback ran once, neither skipped nor repeated after the re-init.
        Engine().Tick(3);
        EXPECT_EQ(Engine().Evaluate("asked").Cast<int>(), 1);
        EXPECT_EQ(AnswersEverywhere(), c.answers);
        // When one answer is expected, it must come from the node's first transport and not from
        // one that Init made during the callback.
        if (c.answers == 1) {
            EXPECT_EQ(serverLink->answers.size(), 1u);
        }
    }
}

TEST_F(NetworkNodeHostileTest, EventsOfATransportThatInitReplacedAreDropped)
{
    Run("got <- 0;"
        "server.ConnectRequest = function(i, v, q, r) { ::asked++; return true; };"
        "server.ReceiveFromChild = function(i, t) { ::got++; };"
        "server.DisconnectChild = function(i) { ::got++; };");
    const auto m = ScriptMessage(Engine().Vm(), Engine().Evaluate("{n = 1}"), 0);
    // These three events are only queued until a tick, and the Init at the next step replaces the
    // transport before they are handled.
    server->OnConnectRequest(1, 0, nullptr, 0);
    server->OnReceiveFromChild(0, m.data(), static_cast<std::uint32_t>(m.size()));
    server->OnDisconnectChild(2);
    // The factory supplies made[0] as the new transport; the queued events belong to serverLink
    // and are all dropped, so neither counter moves and no join answer goes out.
    Run("server.Init(0, 4);");
    Engine().Tick(2);
    EXPECT_EQ(Engine().Evaluate("asked").Cast<int>(), 0);
    EXPECT_EQ(Engine().Evaluate("got").Cast<int>(), 0);
    EXPECT_EQ(AnswersEverywhere(), 0u);
    // The new transport's own events arrive.
    server->OnConnectRequest(1, 0, nullptr, 0);
    Engine().Tick();
    EXPECT_EQ(Engine().Evaluate("asked").Cast<int>(), 1);
    // The only transport made is the one Init built, and it alone records the accepted join.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->answers.size(), 1u);
}

TEST_F(NetworkNodeHostileTest, InitRefusesCountsAndPortsItCannotServeBeforeMakingAnything)
{
    // Refused outright: the node keeps its transport and tables.
    for (const char* call : {"server.Init(0, 257)", "server.Init(70000, 1)", "server.Init(-1, 1)"}) {
        SCOPED_TRACE(call);
        // Port 70000 and port -1 lie outside 0..65535, and 257 is past the 256 slots accepted
        // below; each call fails before any transport is made or any table built, so `made` stays
        // empty and table_child keeps its four entries.
        ASSERT_FALSE(Engine().Evaluate(call).Cast<bool>());
        EXPECT_EQ(server->Transport(), serverLink);
        ASSERT_EQ(Engine().Evaluate("server.table_child.len()").Cast<int>(), 4);
        EXPECT_TRUE(made.empty());
    }
    // The largest count: asked for with it, the node made a replica per slot first.
    EXPECT_FALSE(Engine().Evaluate("server.Init(0, 2147483647)").Cast<bool>());
    // The client refuses the same count.
    EXPECT_FALSE(Engine().Evaluate("client.Init(0, 2147483647)").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("server.table_child.len()").Cast<int>(), 4);
    EXPECT_TRUE(made.empty());
    // Both upper limits at once are accepted, so the limits are inclusive: port 65535 with 256
    // slots gives 256 child tables.
    EXPECT_TRUE(Engine().Evaluate("server.Init(65535, 256)").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("server.table_child.len()").Cast<int>(), 256);
}

// A table update from a peer (kind 1) adding slots "s<first>" .. with 250-byte strings.
std::vector<std::uint8_t> GrowingUpdate(std::uint32_t version, int first, int count, char fill)
{
    // Each entry has tag 3 and 250 bytes of `fill`, and `version` stamps both the message and its
    // body. For version 2, first 100 and count 100 it adds s100 through s199; the repeated fill
    // keeps the compressed message small.
    std::vector<NetTest::TableEntry> entries;
    for (int i = first; i < first + count; ++i)
        entries.push_back({"s" + std::to_string(i), 3, std::vector<std::uint8_t>(250, static_cast<std::uint8_t>(fill))});
    return Message(Msg::TableUpdate, version, NetTest::TableUpdateBody(version, entries));
}

TEST_F(NetworkNodeHostileTest, AChildsReplicaStaysWithinItsBoundAndGoesWhenTheChildLeaves)
{
    // DisconnectChild reads slot 0's table at leave time and keeps s0, so the test can tell the
    // replica was still whole inside the callback.
    Run("leftWith <- null; server.DisconnectChild = function(i) { ::leftWith = server.table_child[i].s0; };");
    // 40 updates of 100 new slots: 4,000 slots of 250 bytes, well past the bound.
    for (std::uint32_t version = 1; version <= 40; ++version) {
        // Version v adds s(100(v-1)) through s(100v-1), so version 40 ends at s3999: 1,000,000
        // bytes of strings in all.
        const auto m = GrowingUpdate(version, static_cast<int>(version - 1) * 100, 100, 'a');
        // Every message stays under 1280 bytes, so what limits growth is the inflated replica, not
        // the size on the wire.
        ASSERT_LT(m.size(), 1280u);
        server->OnReceiveFromChild(0, m.data(), static_cast<std::uint32_t>(m.size()));
    }
    // s0 from the first update was kept and s3999 from the last was refused: updates were applied
    // until the next one would pass the bound.
    EXPECT_EQ(Engine().Evaluate("server.table_child[0].s0.len()").Cast<int>(), 250);
    EXPECT_EQ(Engine().Evaluate("server.table_child[0].s3999").GetType(), OT_NULL);
    auto& replica = *server->ChildLink(0)->replica;
    EXPECT_LE(replica.Bytes(), Orrery::NetworkNode::kLargestPeerTable);
    // The replica ends within 40,000 bytes (100 * 400) of the bound, so it filled up before
    // refusing rather than stopping early.
    EXPECT_GT(replica.Bytes(), Orrery::NetworkNode::kLargestPeerTable - 100 * 400);
    // The refused updates were acknowledged with the version the replica holds.
    const auto lastAck = serverLink->Last(Msg::TableAck);
    ASSERT_FALSE(lastAck.empty());
    // Refused updates are still acknowledged, but with the replica's version, which is below 40.
    EXPECT_LT(GX4::LoadU32(lastAck.data() + Msg::kWordAt), 40u);
    // Changing slots it holds does not grow it: still taken.
    const auto change = GrowingUpdate(41, 0, 100, 'b');
    server->OnReceiveFromChild(0, change.data(), static_cast<std::uint32_t>(change.size()));
    EXPECT_EQ(Engine().Evaluate("server.table_child[0].s99.slice(0, 1)").Cast<std::string>(), "b");

    // Leaving: the scripts see the table in DisconnectChild, and then it is gone.
    server->OnDisconnectChild(0);
    Engine().Tick();
    EXPECT_EQ(Engine().Evaluate("leftWith.slice(0, 1)").Cast<std::string>(), "b");
    EXPECT_EQ(Engine().Evaluate("server.table_child[0].s0").GetType(), OT_NULL);
    // The test reads the same replica object after the leave and expects it empty.
    EXPECT_EQ(replica.Bytes(), 0u);
}

TEST_F(NetworkNodeHostileTest, TheParentsReplicaGoesWhenTheParentLeaves)
{
    const auto m = GrowingUpdate(1, 0, 3, 'p');
    // Version 1 holds three 250-byte slots, s0 to s2.
    client->OnReceiveFromParent(m.data(), static_cast<std::uint32_t>(m.size()));
    // `before` is read now and `inside` during the leave callback; both must hold the whole
    // string, and after the leave the slot is gone.
    Run("before <- client.table_parent.s2; inside <- null; client.DisconnectParent = function() { ::inside = client.table_parent.s2; };");
    EXPECT_EQ(Engine().Evaluate("before.len()").Cast<int>(), 250);
    client->OnDisconnectParent();
    Engine().Tick();
    EXPECT_EQ(Engine().Evaluate("inside.len()").Cast<int>(), 250);
    EXPECT_EQ(Engine().Evaluate("client.table_parent.s2").GetType(), OT_NULL);
}

// Ticks about 60 times a second until done or the limit (stretched for sanitizer builds) has
// passed; whether done.
bool TickUntil(EngineTests::EngineHarness& engine, std::chrono::milliseconds limit, const std::function<bool()>& done)
{
    // Each pass ticks once and sleeps 16 ms; done() is checked again after the loop, so a
    // condition that turns true on the last tick still counts.
    const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(limit);
    while (!done() && std::chrono::steady_clock::now() < end) {
        engine.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return done();
}

// Random, forged and half-sent datagrams to one port of 127.0.0.1 from four ports of its own,
// about 5,000 a second, until stopped.
class Flood {
public:
    // Four sockets on any free port, each ignoring what it receives; the sending thread starts
    // only once all four are open.
    Flood(std::uint16_t target, const GX4::SessionId& session) : target_(target), session_(session)
    {
        for (auto& link : links_) {
            link = std::make_unique<Host::UdpSocket>();
            EXPECT_NE(link->Open(0, [](const Host::Ipv4Endpoint&, const std::uint8_t*, std::size_t) {}), 0);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~Flood()
    {
        // stop_ is set and the thread joined before the sockets close, so Run never sends on a
        // closed socket.
        stop_ = true;
        thread_.join();
        for (auto& link : links_) link->Close();
    }
    std::size_t Sent() const { return sent_; }

private:
    void Run()
    {
        // The fixed seed 7 gives the same series of datagrams on every run.
        std::mt19937 random(7);
        const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
        static constexpr std::size_t kSizes[] = {12, 12, 32, 32, 1, 12, 20, 32, 44, 64, 0, 56, 24, 156, 0, 12, 12, 0, 1, 2};
        std::vector<std::uint8_t> request(3000);
        while (!stop_) {
            std::vector<std::uint8_t> datagram;
            // Kinds 0 to 22: 9 and 20 build request fragments; of the rest, kinds below 20 start
            // with their kind as the first byte, while 21 and 22 start with a random one.
            const std::uint32_t kind = below(23);
            if (kind == 9 || kind == 20) {
                // The first piece of a request that never goes on, or its second alone.
                const std::uint32_t total = 600 + below(2400);
                datagram = GX4::BuildRequestFragment(session_, random(), 0, GX4::FragmentAt(total, below(2)), total,
                                                     request.data());
            } else {
                // For kinds below 20, three times in four the size comes from kSizes for that
                // kind, sometimes lengthened by up to 39 bytes; otherwise it is random below 1400,
                // 0 included.
                datagram.resize(kind < 20 && below(4) != 0 ? kSizes[kind] + below(2) * below(40) : below(1400));
                for (auto& byte : datagram) byte = static_cast<std::uint8_t>(random());
                if (!datagram.empty()) datagram[0] = static_cast<std::uint8_t>(kind < 20 ? kind : random());
                // Kinds 8 and 21 that are long enough carry the server's real session id right
                // after the first byte.
                if ((kind == 8 || kind == 21) && datagram.size() >= 17) {
                    std::copy(session_.begin(), session_.end(), datagram.begin() + 1);
                }
                // Half the time the second byte is forced to 0, 1 or 2.
                if (datagram.size() > 1 && below(2) == 0) datagram[1] = static_cast<std::uint8_t>(below(3));
            }
            // Each datagram goes from one of the four sockets, picked at random, to the target
            // port on loopback; the 200 µs pause keeps the rate near 5,000 a second at most.
            links_[below(4)]->Send({Host::kLoopbackAddress, target_}, datagram.data(), datagram.size());
            ++sent_;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::uint16_t target_;
    GX4::SessionId session_;
    std::unique_ptr<Host::UdpSocket> links_[4];
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

// A script server on 127.0.0.1 under a flood, while a node joins with a request of six pieces,
// then grows its table without end, then leaves. VIREO_NET_SOAK_SECONDS sets how long the growing
// goes on (2 by default).
TEST_F(NetworkNodeHostileTest, AServerUnderAFloodAsksAboutAJoinAndKeepsTheJoinersTableBounded)
{
    const char* soak = std::getenv("VIREO_NET_SOAK_SECONDS");
    // With no variable it runs 2 seconds; a value of 0, or one atoi cannot read, gives 1.
    const int seconds = soak != nullptr ? std::max(1, std::atoi(soak)) : 2;
    // `hostile` has no transport factory, so its Init opens a real UDP transport with two slots;
    // its callbacks count joins and leaves.
    ASSERT_EQ(Engine().Run("hostile <- orrery.NetworkServer(); asked <- 0; gone <- 0;"
                           "hostile.ConnectRequest = function(i, v, q, r) { ::asked++; return true; };"
                           "hostile.DisconnectChild = function(i) { ::gone++; };"
                           "ok <- hostile.Init(0, 2);"),
              "");
    ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    const auto node = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "hostile");
    // The transport must really be UDP, since its port and session id aim the flood.
    auto* udp = dynamic_cast<GX4::UDP*>(node->Transport().get());
    ASSERT_NE(udp, nullptr);
    Flood flood(udp->OwnEndpoint().Port(), udp->GetSessionId());

    NetTest::RecordingCallback heard;
    GX4::UDP joiner;
    joiner.SetReceiveCallback(&heard);
    ASSERT_TRUE(joiner.Open(0, 0, nullptr));
    std::vector<std::uint8_t> request(2900, 3);  // six pieces
    // The 2900-byte request goes out in pieces while the flood sends forged fragments to the same
    // port.
    ASSERT_TRUE(joiner.Connect("127.0.0.1", udp->OwnEndpoint().Port(), request.data(), 2900));
    // Waits up to 20 seconds, scaled for slow builds, for exactly one completed join recorded by
    // RecordingCallback.
    ASSERT_TRUE(TickUntil(Engine(), std::chrono::seconds(20), [&] { return heard.Count("complete") == 1; }));
    EXPECT_GE(Engine().Evaluate("asked").Cast<int>(), 1);
    // The first recorded event is the completion, and its index is the slot the server gave, one
    // of its two.
    const std::uint32_t slot = heard.Events().front().index;
    ASSERT_LT(slot, 2u);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::uint32_t version = 1;
    while (std::chrono::steady_clock::now() < end) {
        // Version v adds s(100v) through s(100v+99) with a letter that cycles through the
        // alphabet; versions only grow, so each update is new to the server.
        const auto m = GrowingUpdate(version, static_cast<int>(version) * 100, 100, static_cast<char>('a' + version % 26));
        joiner.SendToParent(m.data(), static_cast<std::uint32_t>(m.size()));
        ++version;
        Engine().Tick();
        // The bound must hold after every tick, while the flood goes on.
        ASSERT_LE(node->ChildLink(slot)->replica->Bytes(), Orrery::NetworkNode::kLargestPeerTable);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    // More than half the bound shows the joiner's updates were really applied under the flood, not
    // all dropped.
    EXPECT_TRUE(TickUntil(Engine(), std::chrono::seconds(5), [&] {
        return node->ChildLink(slot)->replica->Bytes() > Orrery::NetworkNode::kLargestPeerTable / 2;
    }));
    joiner.DisconnectParent();
    // The leave reaches the script once, and the slot's replica is empty afterwards.
    EXPECT_TRUE(TickUntil(Engine(), std::chrono::seconds(5), [&] { return Engine().Evaluate("gone").Cast<int>() == 1; }));
    Engine().Tick();
    EXPECT_EQ(node->ChildLink(slot)->replica->Bytes(), 0u);
    joiner.Close();
    // More than 100 datagrams shows the flood really ran throughout.
    EXPECT_GT(flood.Sent(), 100u);
}

// Bytes 1 to 255 from a seeded generator, as a string of n characters: a table holding it does
// not shrink when compressed.
const char* const kNoiseScript =
    "function Noise(n, seed) { local s = \"\", chunk = \"\";"
    "  for (local i = 0; i < n; i++) {"
    "    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF; chunk += (1 + (seed >> 16) % 255).tochar();"
    "    if (chunk.len() == 100) { s += chunk; chunk = \"\"; } }"
    "  return s + chunk; }";

TEST_F(NetworkNodeHostileTest, ASendThatCannotArriveWholeAnswersFalseAndConnectRefusesPortsOutOfRange)
{
    // Noise masks each step of a linear congruential update to 31 bits and makes each character 1
    // + (seed >> 16) % 255, so no character is NUL. From seed 1 the first update gives 1103527590,
    // which >> 16 is 16838; 16838 % 255 is 8, so the first character has code 9. Characters are
    // gathered in chunks of 100 before being added to the result.
    Run(kNoiseScript);
    Run("big <- {s = Noise(3000, 1)};");
    // State 0 marks child 0 connected in the fake transport, so sends to slot 0 can go out; slot 1
    // stays unconnected.
    serverLink->childStates[0] = 0;
    const std::pair<const char*, bool> cases[] = {
        {"client.SendToParent({n = 1})", true},
        {"client.SendToParent(big)", false},
        {"server.SendToChild(0, {n = 1})", true},
        {"server.SendToChild(0, big)", false},
        {"server.SendToChild(1, {n = 1})", false},  // nobody there
        {"client.Connect(\"127.0.0.1\", 65535, {})", true},
        {"client.Connect(\"127.0.0.1\", 65536 + 80, {})", false},
        {"client.Connect(\"127.0.0.1\", -1, {})", false},
    };
    // Every call must return a boolean; ports 65536 + 80 and -1 are out of range and refused,
    // while 65535 is accepted.
    for (const auto& [call, expected] : cases) {
        SCOPED_TRACE(call);
        const Sqrat::Object result = Engine().Evaluate(call);
        ASSERT_EQ(result.GetType(), OT_BOOL);
        EXPECT_EQ(result.Cast<bool>(), expected);
    }
    // Only the small tables went out.
    EXPECT_EQ(clientLink->Count(Msg::SyncMessage), 1u);
    EXPECT_EQ(serverLink->Count(Msg::SyncMessage), 1u);
}

TEST_F(NetworkNodeHostileTest, AJoinReplyThatCannotArriveWholeTurnsTheChildAwayWithAScriptError)
{
    Run(kNoiseScript);
    // The reply table holds eight noise strings of bytes / 8 characters: 1000 in total is
    // accepted, while 80000 is past 65535, so the child is turned away and stderr names the reply
    // table.
    for (const int bytes : {1000, 80000}) {
        SCOPED_TRACE(bytes);
        MakeNodes();
        Run("server.ConnectRequest = function(i, v, q, r) { for (local k = 0; k < 8; k++) r[k] <- Noise(" +
            std::to_string(bytes / 8) + ", k + 1); return true; };");
        testing::internal::CaptureStderr();
        server->OnConnectRequest(1, 0, nullptr, 0);
        Engine().Tick();
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(serverLink->answers.size(), 1u);
        // The single answer goes to slot 1, and its flag says whether the join was accepted.
        EXPECT_EQ(serverLink->answers[0].first, 1u);
        EXPECT_EQ(serverLink->answers[0].second, bytes < 65535);
        EXPECT_EQ(said.find("reply table") != std::string::npos, bytes > 65535) << said;
    }
    // Nor is a reply sent without an entry the format cannot carry.
    MakeNodes();
    // 0x100000005 needs more than 32 bits; the reply is refused and the error names the key big.
    Run("server.ConnectRequest = function(i, v, q, r) { r.big <- 0x100000005; return true; };");
    testing::internal::CaptureStderr();
    server->OnConnectRequest(1, 0, nullptr, 0);
    Engine().Tick();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(serverLink->answers.size(), 1u);
    EXPECT_FALSE(serverLink->answers[0].second);
    EXPECT_NE(said.find("reply table is not sent: key big"), std::string::npos) << said;
}

// A message from the parent whose table inflates to `inflated` bytes of one repeated letter.
std::vector<std::uint8_t> InflatingMessage(HSQUIRRELVM v, std::uint32_t sequence, int inflated)
{
    // The table is made on the VM stack, held as an object, then popped so the stack is left as it
    // was; the repeated 'z' compresses far below its inflated size.
    sq_newtable(v);
    Sqrat::Object table = Sqrat::Object::FromStack(v, -1);
    sq_pop(v, 1);
    Sqrat::Table(table).SetValue("s", std::string(static_cast<std::size_t>(inflated), 'z'));
    return ScriptMessage(v, table, sequence);
}

// Messages of a child held back by the per-tick budget when it leaves, and of a parent that
// leaves, never reach the scripts after the leave callback.
TEST_F(NetworkNodeHostileTest, NoMessageOfAPeerFollowsItsLeave)
{
    Run("events <- [];"
        "server.ReceiveFromChild = function(i, t) { ::events.append(\"child message\"); };"
        "server.DisconnectChild = function(i) { ::events.append(\"child left\"); };"
        "client.ReceiveFromParent = function(t) { ::events.append(\"parent message\"); };"
        "client.DisconnectParent = function() { ::events.append(\"parent left\"); };");
    // Child 1 is marked connected so its messages are taken.
    serverLink->childStates[1] = 0;
    const auto heavy = InflatingMessage(Engine().Vm(), 1, 1000000);
    // Each copy gets its own sequence so none is dropped as a duplicate; each inflates to a
    // megabyte, twenty per peer, more than one tick can deliver.
    for (std::uint32_t sequence = 1; sequence <= 20; ++sequence) {
        auto m = heavy;
        GX4::StoreU32(m.data() + Msg::kWordAt, sequence);
        server->OnReceiveFromChild(1, m.data(), static_cast<std::uint32_t>(m.size()));
        client->OnReceiveFromParent(m.data(), static_cast<std::uint32_t>(m.size()));
    }
    // Both peers leave while their messages still wait; forty ticks give anything still queued the
    // chance to surface.
    server->OnDisconnectChild(1);
    client->OnDisconnectParent();
    Engine().Tick(40);
    const int count = Engine().Evaluate("events.len()").Cast<int>();
    ASSERT_GE(count, 2);
    std::string after;
    bool childLeft = false;
    bool parentLeft = false;
    // Walks the events in order; any message after its own peer's leave is added to `after` with
    // its position.
    for (int i = 0; i < count; ++i) {
        const auto e = Engine().Evaluate("events[" + std::to_string(i) + "]").Cast<std::string>();
        if ((childLeft && e == "child message") || (parentLeft && e == "parent message")) after += e + " at " + std::to_string(i) + "; ";
        childLeft = childLeft || e == "child left";
        parentLeft = parentLeft || e == "parent left";
    }
    EXPECT_TRUE(childLeft && parentLeft);
    EXPECT_EQ(after, "") << count << " events";
}

TEST_F(NetworkNodeHostileTest, MessagesThatInflateAThousandfoldWaitTheirTurnAndDelayOnlyTheirPeer)
{
    Run("fromParent <- 0; fromChild <- 0;"
        "client.ReceiveFromParent = function(t) { ::fromParent++; };"
        "server.ReceiveFromChild = function(i, t) { ::fromChild++; };");
    // Under 1280 bytes on the wire, 1,000,000 bytes once inflated.
    const auto heavy = InflatingMessage(Engine().Vm(), 1, 1000000);
    ASSERT_LT(heavy.size(), 1280u);
    // 300 distinct sequences from the parent.
    for (std::uint32_t sequence = 1; sequence <= 300; ++sequence) {
        auto m = heavy;
        GX4::StoreU32(m.data() + Msg::kWordAt, sequence);
        client->OnReceiveFromParent(m.data(), static_cast<std::uint32_t>(m.size()));
    }
    // What the client cannot hold it does not acknowledge: the parent sends it again later.
    const std::size_t acknowledged = clientLink->Count(Msg::Ack);
    // Between 16 and 299 are acknowledged: some are held for delivery, the rest refused without an
    // acknowledgement.
    EXPECT_LT(acknowledged, 300u);
    EXPECT_GE(acknowledged, 16u);
    // Each tick inflates a few of them, not all.
    Engine().Tick();
    // The first tick delivers 1 to 4 of them.
    const int firstTick = Engine().Evaluate("fromParent").Cast<int>();
    EXPECT_GE(firstTick, 1);
    EXPECT_LE(firstTick, 4);
    // Another peer's message meanwhile arrives at the next tick.
    const auto light = ScriptMessage(Engine().Vm(), Engine().Evaluate("{n = 1}"), 7);
    // Child slot 2 sends sequence 7, and it is delivered on the next tick even though the parent's
    // queue is still long.
    server->OnReceiveFromChild(2, light.data(), static_cast<std::uint32_t>(light.size()));
    Engine().Tick();
    EXPECT_EQ(Engine().Evaluate("fromChild").Cast<int>(), 1);
    // Every acknowledged one arrives, once; a resend of one not taken is taken now.
    Engine().Tick(200);
    // After 200 ticks the queue is drained, and the number delivered equals the number
    // acknowledged exactly.
    EXPECT_EQ(Engine().Evaluate("fromParent").Cast<int>(), static_cast<int>(acknowledged));
    auto resent = heavy;
    // Sequence 300 was the last sent; with fewer than 300 taken it is expected among those
    // refused, so this resend is delivered as new.
    GX4::StoreU32(resent.data() + Msg::kWordAt, 300);
    client->OnReceiveFromParent(resent.data(), static_cast<std::uint32_t>(resent.size()));
    Engine().Tick();
    EXPECT_EQ(Engine().Evaluate("fromParent").Cast<int>(), static_cast<int>(acknowledged) + 1);
}

// A transport callback that only notes a completed join; a flooder hears thousands of
// acknowledgements and keeps none.
class JoinWatch final : public GX4::IUDPReceiveCallback {
public:
    // Only OnConnectComplete does anything; `joined` is atomic because the test polls it with
    // load() while the transport reports its events.
    std::atomic<bool> joined{false};
    void OnConnectRequest(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
    void OnDisconnectChild(std::uint32_t) override {}
    void OnReceiveFromChild(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
    void OnConnectComplete(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint32_t) override { joined = true; }
    void OnConnectReject(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
    void OnDisconnectParent() override {}
    void OnReceiveFromParent(const std::uint8_t*, std::uint32_t) override {}
};

// A joined child sends script messages with new sequence numbers as fast as one thread can,
// each inflating a thousandfold, while a script client joins the same script server over 127.0.0.1: it is in within a second.
TEST_F(NetworkNodeHostileTest, AClientJoinsWithinASecondWhileAnotherChildFloodsMessages)
{
    // `host` is a real UDP server of four slots that accepts every join and counts child messages;
    // `late` is a real UDP client that flags its join.
    ASSERT_EQ(Engine().Run("host <- orrery.NetworkServer(); heard <- 0; late <- orrery.NetworkClient(); joined <- false;"
                           "host.ConnectRequest = function(i, v, q, r) { return true; };"
                           "host.ReceiveFromChild = function(i, t) { ::heard++; };"
                           "late.ConnectComplete = function(i, v, r) { ::joined = true; };"
                           "ok <- host.Init(0, 4) && late.Init(0, 0);"),
              "");
    ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    const auto host = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "host");
    // A dynamic_cast to a reference throws std::bad_cast if the transport is not UDP.
    const std::uint16_t port = dynamic_cast<GX4::UDP&>(*host->Transport()).OwnEndpoint().Port();

    JoinWatch watch;
    GX4::UDP flooder;
    flooder.SetReceiveCallback(&watch);
    ASSERT_TRUE(flooder.Open(0, 0, nullptr));
    // The flooder joins with no request bytes, and the flood starts only once its completion is
    // seen.
    ASSERT_TRUE(flooder.Connect("127.0.0.1", port, nullptr, 0));
    ASSERT_TRUE(TickUntil(Engine(), std::chrono::seconds(10), [&] { return watch.joined.load(); }));

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> sent{0};
    // Each inflates to about a megabyte, as a hostile peer would choose.
    const auto message = InflatingMessage(Engine().Vm(), 1, 1000000);
    // The thread rewrites the sequence before each send, so every message is new to the server and
    // must be inflated; it sends until `stop` is set.
    std::thread flood([&] {
        auto m = message;
        for (std::uint32_t sequence = 1; !stop; ++sequence) {
            GX4::StoreU32(m.data() + Msg::kWordAt, sequence);
            flooder.SendToParent(m.data(), static_cast<std::uint32_t>(m.size()));
            ++sent;
        }
    });
    // Two seconds of ticking with a condition that never holds lets the flood build up before the
    // join is asked.
    TickUntil(Engine(), std::chrono::seconds(2), [] { return false; });
    TestSupport::PacedLimit paced;
    const auto asked = std::chrono::steady_clock::now();
    // Timing starts just before the script asks to join.
    ASSERT_TRUE(Engine().Evaluate("late.Connect(\"127.0.0.1\", " + std::to_string(port) + ", {})").Cast<bool>());
    const bool joined = TickUntil(Engine(), std::chrono::seconds(5), [&] { return Engine().Evaluate("joined").Cast<bool>(); });
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    // The flood is stopped and its thread joined before any check, so it no longer sends through
    // the flooder.
    stop = true;
    flood.join();
    EXPECT_TRUE(joined);
    EXPECT_LT(took, paced.Limit(std::chrono::milliseconds(0), std::chrono::milliseconds(1000))) << "the join took " << took.count() << " ms during a flood of " << sent << " messages";
    // More than 10,000 messages, and at least one reaching the script, show the join was timed
    // under real load.
    EXPECT_GT(sent.load(), 10000u);
    EXPECT_GT(Engine().Evaluate("heard").Cast<int>(), 0);
    std::printf("joined after %lld ms; %llu messages flooded, %d reached the script\n",
                static_cast<long long>(took.count()), static_cast<unsigned long long>(sent.load()),
                Engine().Evaluate("heard").Cast<int>());
    flooder.Close();
}

}  // namespace
