#include "platform/graphics/image/ByteCursor.h"
#include "app/files/data/TableMemoryBlob.h"
#include "app/script/bind/Sqrat.h"
#include "network/node/NetworkClient.h"
#include "network/node/NetworkServer.h"
#include "network/node/NetworkTableDst.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/NodeTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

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
        made.clear();
        Run("server <- orrery.NetworkServer(); client <- orrery.NetworkClient(); asked <- 0;");
        server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "server");
        client = NetTest::InstanceOf<Orrery::NetworkClient>(Engine(), "client");
        serverLink = std::make_shared<FakeTransport>();
        clientLink = std::make_shared<FakeTransport>();
        for (Orrery::NetworkNode* node : {static_cast<Orrery::NetworkNode*>(server.get()),
                                          static_cast<Orrery::NetworkNode*>(client.get())}) {
            node->SetTransportFactory([this] {
                made.push_back(std::make_shared<FakeTransport>());
                return made.back();
            });
        }
        ASSERT_TRUE(server->InitWith(serverLink, 0, 4));
        ASSERT_TRUE(client->InitWith(clientLink, 0, 0));
    }

    std::size_t AnswersEverywhere() const
    {
        std::size_t n = serverLink->answers.size() + clientLink->answers.size();
        for (const auto& link : made) n += link->answers.size();
        return n;
    }

    std::shared_ptr<Orrery::NetworkServer> server;
    std::shared_ptr<Orrery::NetworkClient> client;
    std::shared_ptr<FakeTransport> serverLink;
    std::shared_ptr<FakeTransport> clientLink;
    std::vector<std::shared_ptr<FakeTransport>> made;
};

// A script message as a peer would send it.
std::vector<std::uint8_t> ScriptMessage(HSQUIRRELVM v, const Sqrat::Object& table, std::uint32_t sequence)
{
    std::vector<std::uint8_t> blob;
    GX4::CompressTableToVector(v, blob, table.GetObject());
    return Message(14, sequence, blob);
}

struct Reentry {
    const char* name;
    std::string script;          // sets the callback
    std::function<void()> event;  // what the transport reports
    std::size_t answers;          // answers sent in all afterwards
};

TEST_F(NetworkNodeHostileTest, CallbacksThatSetTheNodeUpAgainOrDropItHoldNothingThatDies)
{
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
             Engine().Tick();
             const auto& sent = clientLink->sent.back().bytes;
             const auto ack = Message(15, GX4::LoadU32(sent.data() + 4));
             client->OnReceiveFromParent(ack.data(), 8);
         },
         0},
    };
    for (const Reentry& c : cases) {
        SCOPED_TRACE(c.name);
        MakeNodes();
        ASSERT_EQ(Engine().Run(c.script), "");
        c.event();
        server.reset();  // the scripts alone hold the nodes now
        client.reset();
        Engine().Tick(3);
        EXPECT_EQ(Engine().Evaluate("asked").Cast<int>(), 1);
        EXPECT_EQ(AnswersEverywhere(), c.answers);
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
    server->OnConnectRequest(1, 0, nullptr, 0);
    server->OnReceiveFromChild(0, m.data(), static_cast<std::uint32_t>(m.size()));
    server->OnDisconnectChild(2);
    Run("server.Init(0, 4);");
    Engine().Tick(2);
    EXPECT_EQ(Engine().Evaluate("asked").Cast<int>(), 0);
    EXPECT_EQ(Engine().Evaluate("got").Cast<int>(), 0);
    EXPECT_EQ(AnswersEverywhere(), 0u);
    // The new transport's own events arrive.
    server->OnConnectRequest(1, 0, nullptr, 0);
    Engine().Tick();
    EXPECT_EQ(Engine().Evaluate("asked").Cast<int>(), 1);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->answers.size(), 1u);
}

TEST_F(NetworkNodeHostileTest, InitRefusesCountsAndPortsItCannotServeBeforeMakingAnything)
{
    // Refused outright: the node keeps its transport and tables.
    for (const char* call : {"server.Init(0, 257)", "server.Init(70000, 1)", "server.Init(-1, 1)"}) {
        SCOPED_TRACE(call);
        ASSERT_FALSE(Engine().Evaluate(call).Cast<bool>());
        EXPECT_EQ(server->Transport(), serverLink);
        ASSERT_EQ(Engine().Evaluate("server.table_child.len()").Cast<int>(), 4);
        EXPECT_TRUE(made.empty());
    }
    // The largest count: asked for with it, the node made a replica per slot first.
    EXPECT_FALSE(Engine().Evaluate("server.Init(0, 2147483647)").Cast<bool>());
    EXPECT_FALSE(Engine().Evaluate("client.Init(0, 2147483647)").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("server.table_child.len()").Cast<int>(), 4);
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(Engine().Evaluate("server.Init(65535, 256)").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("server.table_child.len()").Cast<int>(), 256);
}

// A table update from a peer (kind 1) adding slots "s<first>" .. with 250-byte strings.
std::vector<std::uint8_t> GrowingUpdate(std::uint32_t version, int first, int count, char fill)
{
    std::vector<std::uint8_t> raw(4);
    GX4::StoreU32(raw.data(), version);
    for (int i = first; i < first + count; ++i) {
        const std::string name = "s" + std::to_string(i);
        raw.push_back(static_cast<std::uint8_t>(name.size()));
        raw.insert(raw.end(), name.begin(), name.end());
        raw.push_back(3);
        raw.push_back(250);
        raw.insert(raw.end(), 250, static_cast<std::uint8_t>(fill));
    }
    raw.push_back(5);
    std::vector<std::uint8_t> body(2 + compressBound(raw.size()));
    uLongf packed = body.size() - 2;
    EXPECT_EQ(compress2(body.data() + 2, &packed, raw.data(), raw.size(), 9), Z_OK);
    GX4::StoreU16(body.data(), static_cast<std::uint16_t>(raw.size()));
    body.resize(2 + packed);
    return Message(1, version, body);
}

TEST_F(NetworkNodeHostileTest, AChildsReplicaStaysWithinItsBoundAndGoesWhenTheChildLeaves)
{
    Run("leftWith <- null; server.DisconnectChild = function(i) { ::leftWith = server.table_child[i].s0; };");
    // 40 updates of 100 new slots: 4,000 slots of 250 bytes, well past the bound.
    for (std::uint32_t version = 1; version <= 40; ++version) {
        const auto m = GrowingUpdate(version, static_cast<int>(version - 1) * 100, 100, 'a');
        ASSERT_LT(m.size(), 1280u);
        server->OnReceiveFromChild(0, m.data(), static_cast<std::uint32_t>(m.size()));
    }
    EXPECT_EQ(Engine().Evaluate("server.table_child[0].s0.len()").Cast<int>(), 250);
    EXPECT_EQ(Engine().Evaluate("server.table_child[0].s3999").GetType(), OT_NULL);
    auto& replica = *server->ChildLink(0)->replica;
    EXPECT_LE(replica.Bytes(), Orrery::NetworkNode::kLargestPeerTable);
    EXPECT_GT(replica.Bytes(), Orrery::NetworkNode::kLargestPeerTable - 100 * 400);
    // The refused updates were acknowledged with the version the replica holds.
    const auto lastAck = serverLink->Last(0);
    ASSERT_FALSE(lastAck.empty());
    EXPECT_LT(GX4::LoadU32(lastAck.data() + 4), 40u);
    // Changing slots it holds does not grow it: still taken.
    const auto change = GrowingUpdate(41, 0, 100, 'b');
    server->OnReceiveFromChild(0, change.data(), static_cast<std::uint32_t>(change.size()));
    EXPECT_EQ(Engine().Evaluate("server.table_child[0].s99.slice(0, 1)").Cast<std::string>(), "b");

    // Leaving: the scripts see the table in DisconnectChild, and then it is gone.
    server->OnDisconnectChild(0);
    Engine().Tick();
    EXPECT_EQ(Engine().Evaluate("leftWith.slice(0, 1)").Cast<std::string>(), "b");
    EXPECT_EQ(Engine().Evaluate("server.table_child[0].s0").GetType(), OT_NULL);
    EXPECT_EQ(replica.Bytes(), 0u);
}

TEST_F(NetworkNodeHostileTest, TheParentsReplicaGoesWhenTheParentLeaves)
{
    const auto m = GrowingUpdate(1, 0, 3, 'p');
    client->OnReceiveFromParent(m.data(), static_cast<std::uint32_t>(m.size()));
    Run("before <- client.table_parent.s2; inside <- null; client.DisconnectParent = function() { ::inside = client.table_parent.s2; };");
    EXPECT_EQ(Engine().Evaluate("before.len()").Cast<int>(), 250);
    client->OnDisconnectParent();
    Engine().Tick();
    EXPECT_EQ(Engine().Evaluate("inside.len()").Cast<int>(), 250);
    EXPECT_EQ(Engine().Evaluate("client.table_parent.s2").GetType(), OT_NULL);
}

}  // namespace
