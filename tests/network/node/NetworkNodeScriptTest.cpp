#include "core/script/bind/Sqrat.h"
#include "engine/input/InputRecorder.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/Node.h"
#include "network/transport/UDP.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/NodeTestSupport.h"

#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>
#include <string>
#include <thread>

namespace {

using EngineTests::EngineFixture;

// A server and a client in one script machine, talking over 127.0.0.1.
class NetworkNodeScriptTest : public EngineFixture {
protected:
    // Ticks (16 ms apart, so the transports' threads work between them) until the expression
    // is true; false after `limit` ticks.
    bool TickUntil(const std::string& expression, int limit = 600)
    {
        // The limit is multiplied by kTimingFactor, so the default 600 gives 600 polls at factor 1
        // (about 9.6 s of sleeping) and more in slower builds.
        for (int i = 0; i < limit * TestSupport::kTimingFactor; ++i) {
            const Sqrat::Object value = Engine().Evaluate(expression);
            // Only a true Squirrel bool ends the wait. Null, or any other type from an expression
            // not yet meaningful, counts as false and ticking goes on.
            if (value.GetType() == OT_BOOL && value.GetObject()._unVal.nInteger != 0) return true;
            Engine().Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return false;
    }
    // Resolves a script variable to its native NetworkServer by pushing it on the VM stack. It
    // returns 0 when the object is not a server or its transport is not UDP.
    int ServerPort(const std::string& name)
    {
        const Sqrat::Object object = Engine().Evaluate(name);
        HSQUIRRELVM v = Engine().Vm();
        sq_pushobject(v, object.GetObject());
        auto* server = Sqrat::GetInstance<Orrery::NetworkServer>(v, -1);
        // Pops the pushed object so the VM stack is left as it was found.
        sq_pop(v, 1);
        auto* udp = server ? dynamic_cast<GX4::UDP*>(server->Transport().get()) : nullptr;
        return udp ? udp->OwnEndpoint().Port() : 0;
    }
    void StartServer(const std::string& setup)
    {
        // The setup script runs before Init, so callbacks such as ConnectRequest are in place
        // before any child can arrive. The bound port is read back afterwards rather than assumed.
        Run("server <- orrery.NetworkServer();" + setup + "ok <- server.Init(0, 2);");
        ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
        port_ = ServerPort("server");
        ASSERT_NE(port_, 0);
    }
    void Connect(const std::string& request)
    {
        // completed and rejected are reset to null so TickUntil waits on this join's outcome. The
        // request text is spliced in raw, so callers pass script source such as "{}" or "null".
        Run("client <- orrery.NetworkClient(); client.Init(0, 0);"
            "completed <- null; rejected <- null;"
            "client.ConnectComplete = function(index, value, reply) { ::completed = reply; };"
            "client.ConnectReject = function(value, reply) { ::rejected = value; };"
            "connected <- client.Connect(\"127.0.0.1\", " + std::to_string(port_) + ", " + request + ");");
        // True only means the attempt started; acceptance or rejection arrives later through the
        // callbacks while ticking.
        ASSERT_TRUE(Engine().Evaluate("connected").Cast<bool>());
    }

    // Stays 0 until StartServer has read the server's UDP port.
    int port_ = 0;
};

TEST_F(NetworkNodeScriptTest, RequestAndReplyTablesCrossTheJoin)
{
    // The callback records request.name and adds a field to the reply. Returning true accepts the
    // child, and the reply table reaches the client's ConnectComplete.
    StartServer("seen <- null;"
                "server.ConnectRequest = function(index, value, request, reply) {"
                "  ::seen = request.name; reply.answer <- \"welcome \" + request.name; return true; };");
    Connect("{name = \"c\"}");
    ASSERT_TRUE(TickUntil("completed != null"));
    EXPECT_EQ(Engine().Evaluate("seen").Cast<std::string>(), "c");
    EXPECT_EQ(Engine().Evaluate("completed.answer").Cast<std::string>(), "welcome c");
    // After a completed join the state is 0; before Init it is 1, as the getters test shows.
    EXPECT_EQ(Engine().Evaluate("client.GetConnectState()").Cast<int>(), 0);
    EXPECT_EQ(Engine().Evaluate("server.GetInputDelay(0)").Cast<int>(), 0);
    // Index 0 of GetInputDelay is the server itself (0), and index 1 tracks child 0's measured
    // delay. The test waits until that delay is measured and below 1000.
    ASSERT_TRUE(TickUntil("server.GetInputDelay(1) == server.GetChildDelay(0) && server.GetChildDelay(0) < 1000"));
}

TEST_F(NetworkNodeScriptTest, WithoutConnectRequestEveryChildIsAcceptedWithAnEmptyReply)
{
    StartServer("");
    Connect("5");  // not a table: an empty request
    ASSERT_TRUE(TickUntil("completed != null"));
    EXPECT_EQ(Engine().Evaluate("completed.len()").Cast<int>(), 0);
}

TEST_F(NetworkNodeScriptTest, ARequestThatIsNotATableArrivesAsAnEmptyTable)
{
    StartServer("count <- -1;"
                "server.ConnectRequest = function(index, value, request, reply) { ::count = request.len(); return false; };");
    Connect("null");
    ASSERT_TRUE(TickUntil("rejected != null"));
    EXPECT_EQ(Engine().Evaluate("count").Cast<int>(), 0);
}

TEST_F(NetworkNodeScriptTest, AFailingConnectRequestRejectsTheChild)
{
    StartServer("server.ConnectRequest = function(index, value, request, reply) { throw \"no\"; };");
    Connect("{}");
    ASSERT_TRUE(TickUntil("rejected != null"));
    // A throwing callback counts as a rejection, and ConnectComplete is never called.
    EXPECT_EQ(Engine().Evaluate("completed").GetType(), OT_NULL);
}

TEST_F(NetworkNodeScriptTest, GettersBeforeInitAndEmptyChildTables)
{
    Run("c <- orrery.NetworkClient(); s <- orrery.NetworkServer();");
    // Before Init the client reports state 1, and every send or connect returns false rather than
    // raising. EndSyncInput still returns true.
    EXPECT_EQ(Engine().Evaluate("c.GetConnectState()").Cast<int>(), 1);
    EXPECT_EQ(Engine().Evaluate("c.GetParentDelay()").Cast<int>(), 0);
    EXPECT_EQ(Engine().Evaluate("s.GetInputDelay(1)").Cast<int>(), 0);
    EXPECT_FALSE(Engine().Evaluate("c.Connect(\"127.0.0.1\", 9, {})").Cast<bool>());
    EXPECT_FALSE(Engine().Evaluate("c.SendToParentSync({a = 1})").Cast<bool>());
    EXPECT_TRUE(Engine().Evaluate("c.EndSyncInput()").Cast<bool>());
    Run("c.Reconnect(); c.SendToParent({}); s.SendToChild(0, {});");
    Run("s.Init(0, 0);");
    EXPECT_EQ(Engine().Evaluate("s.table_child.len()").Cast<int>(), 0);
    // Run returns the script error text, so a non-empty result means the call raised.
    EXPECT_NE(Engine().Run("s.Init(0)"), "");  // wrong number of parameters
    EXPECT_NE(Engine().Run("s.BeginSyncInput(null, 0, true)"), "");
}

TEST_F(NetworkNodeScriptTest, TablesReplicateBothWaysAndReplicasIgnoreWrites)
{
    StartServer("");
    Connect("{}");
    ASSERT_TRUE(TickUntil("completed != null"));
    Run("server.table_this.score <- 10; server.table_this.name <- \"srv\"; client.table_this.ready <- true;"
        "client.table_this.speed <- 1.5;");
    ASSERT_TRUE(TickUntil("client.table_parent.score == 10 && client.table_parent.name == \"srv\""));
    ASSERT_TRUE(TickUntil("server.table_child[0].ready == true && server.table_child[0].speed == 1.5"));
    Run("server.table_this.score = 11;");
    ASSERT_TRUE(TickUntil("client.table_parent.score == 11"));
    // Writes to a replica are ignored: score stays at the parent's 11 and the new slot is never
    // added.
    Run("client.table_parent.score = 99; client.table_parent.other <- 1;");
    EXPECT_EQ(Engine().Evaluate("client.table_parent.score").Cast<int>(), 11);
    EXPECT_EQ(Engine().Evaluate("client.table_parent.other").GetType(), OT_NULL);
    // Reading a missing key gives null instead of raising.
    EXPECT_EQ(Engine().Evaluate("server.table_this.never").GetType(), OT_NULL);
}

TEST_F(NetworkNodeScriptTest, SyncAndAsyncMessagesAreDeliveredOnce)
{
    StartServer("got <- [];"
                "server.ReceiveFromChild = function(index, table) { ::got.append(table.n); };");
    Connect("{}");
    ASSERT_TRUE(TickUntil("completed != null"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Engine().Evaluate("client.SendToParentSync({n = 1})").Cast<bool>());
    // The sync send blocks the game thread until it has an answer, so the call is expected to take
    // over 128 ms.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(128));
    Run("outcome <- null; client.SendToParentAsync({n = 2}, function(ok) { ::outcome = ok; });");
    ASSERT_TRUE(TickUntil("outcome == true"));
    Run("client.SendToParent({n = 3});");
    ASSERT_TRUE(TickUntil("got.len() == 3"));
    // Twenty extra ticks with the count still at 3 show no message was delivered twice.
    for (int i = 0; i < 20; ++i) Engine().Tick();
    EXPECT_EQ(Engine().Evaluate("got.len()").Cast<int>(), 3);
    // This encodes arrival order: 1, 2, 3 gives 100 + 20 + 3 = 123, while 2, 1, 3 would give 213.
    EXPECT_EQ(Engine().Evaluate("got[0] * 100 + got[1] * 10 + got[2]").Cast<int>(), 123);
    // Too large for one datagram: fails at once.
    Run("big <- {}; for (local i = 0; i < 400; ++i) big[\"k\" + i] <- i * 7919;"
        "bigOutcome <- null; client.SendToParentAsync(big, function(ok) { ::bigOutcome = ok; });");
    // The oversized table also fails the sync send. The async callback must report false within
    // two ticks.
    EXPECT_FALSE(Engine().Evaluate("client.SendToParentSync(big)").Cast<bool>());
    Engine().Tick(2);
    EXPECT_FALSE(Engine().Evaluate("bigOutcome").Cast<bool>());
}

TEST_F(NetworkNodeScriptTest, ANodeDroppedWithARequestQueuedAnswersNothing)
{
    StartServer("asked <- false; server.ConnectRequest = function(i, v, q, r) { ::asked = true; return true; };");
    Connect("{}");
    // Wait until the request is queued for the next tick, then drop the server before it runs.
    for (int i = 0; i < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Clears the script's reference to the server while its join request is still waiting for a
    // tick.
    Run("server = null;");
    Engine().Tick(5);
    EXPECT_FALSE(Engine().Evaluate("asked").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("completed").GetType(), OT_NULL);
}

// The game thread plays a match, streams it, writes tables and sends messages while the
// transports' threads receive; run it in the TSan build too. The two nodes end with the same
// words for both players.
TEST_F(NetworkNodeScriptTest, ALockstepMatchOverLoopbackWhileTheReceiveThreadsWork)
{
    StartServer("");
    Connect("{}");
    ASSERT_TRUE(TickUntil("completed != null"));
    // Play drains every step SyncInput makes ready, updating each device and counting steps per
    // node (0 server, 1 client).
    ASSERT_TRUE(Engine().Run("a <- orrery.InputSingle(); b <- orrery.InputSingle(); steps <- [0, 0]; acked <- 0;"
                    "server.BeginSyncInput(a, 2, false); client.BeginSyncInput(b, 2, false);"
                    "server.BeginStreaming();"
                    "function Play(node, who) {"
                    "  while (node.SyncInput()) { foreach (d in node.device) d.Update(); ::steps[who]++; }"
                    "}")
                    .empty());
    for (int tick = 0; tick < 400; ++tick) {
        const std::string t = std::to_string(tick);
        // a.x cycles -1, 0, 1 and b.b0 changes every 5 ticks (0 for ticks 0–4, 1 for 5–9). Every
        // 20th tick the client also sends an async message.
        ASSERT_TRUE(Engine().Run("a.x = " + std::to_string(tick % 3 - 1) + "; b.b0 = " + std::to_string(tick / 5 % 2) +
                        "; Play(server, 0); Play(client, 1);"
                        "client.table_this.tick <- " + t + "; server.table_this.tick = " + t + ";" +
                        (tick % 20 == 0 ? "client.SendToParentAsync({n = " + t + "}, function(ok) { ::acked++; });" : ""))
                        .empty());
        Engine().Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(Engine().Evaluate("steps[0]").Cast<int>(), 50);
    EXPECT_GT(Engine().Evaluate("steps[1]").Cast<int>(), 50);
    // Same words on both sides, as far as both have them.
    const auto server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "server");
    const auto client = NetTest::InstanceOf<Orrery::NetworkClient>(Engine(), "client");
    for (std::uint32_t device = 0; device < 2; ++device) {
        const std::vector<std::uint16_t> words[2] = {NetTest::WordsOf(*server->currentInput.load(), device),
                                                     NetTest::WordsOf(*client->currentInput.load(), device)};
        // Only the shared prefix is compared, because one node may have played more steps than the
        // other when the loop stops.
        const std::size_t common = std::min(words[0].size(), words[1].size());
        EXPECT_GT(common, 50u);
        EXPECT_TRUE(std::equal(words[0].begin(), words[0].begin() + static_cast<std::ptrdiff_t>(common), words[1].begin()));
    }
}

}  // namespace
