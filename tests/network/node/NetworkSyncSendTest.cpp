// A sync send to a peer that has gone answers false at once, and one waiting when its peer
// leaves stops waiting; async sends answer the same way. Real nodes and transports on
// 127.0.0.1, bounded in time.

#include "core/script/bind/Sqrat.h"
#include "network/node/Node.h"
#include "network/transport/UDP.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/node/ScriptedPeer.h"
#include "tests/support/MachinePace.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A send that does not wait for a peer still takes a little time: well under one resend.
constexpr auto kAtOnce = 100ms;

class NetworkSyncSendTest : public EngineTests::EngineFixture {
protected:
    // Ticks every millisecond until the expression is true, within the limit stretched for
    // sanitizer builds.
    bool TickUntil(const std::string& expression, std::chrono::milliseconds limit = 10s)
    {
        const auto end = Clock::now() + TestSupport::Scaled(limit);
        while (Clock::now() < end) {
            if (Engine().Evaluate(expression).Cast<bool>()) return true;
            Engine().Tick();
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    // Waits without ticking, so no script callback runs meanwhile.
    bool WaitUntil(const std::string& expression, std::chrono::milliseconds limit = 10s)
    {
        const auto end = Clock::now() + TestSupport::Scaled(limit);
        while (Clock::now() < end) {
            if (Engine().Evaluate(expression).Cast<bool>()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    // Evaluates a script expression giving a bool; the time it took.
    std::chrono::milliseconds Timed(const std::string& expression, bool& answer)
    {
        const auto start = Clock::now();
        answer = Engine().Evaluate(expression).Cast<bool>();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
    std::string ServerPort()
    {
        const auto server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "server");
        return std::to_string(dynamic_cast<GX4::UDP&>(*server->Transport()).OwnEndpoint().Port());
    }
    // A server with one slot and a client joined to it; both answer sync sends.
    void Join()
    {
        Run("server <- orrery.NetworkServer(); server.Init(0, 1); left <- 0; answers <- [];"
            "server.ConnectRequest = function(i, v, q, r) { return true; };"
            "client <- orrery.NetworkClient(); client.Init(0, 0); joined <- false;"
            "client.ConnectComplete = function(i, v, r) { ::joined = true; };");
        ASSERT_TRUE(Engine().Evaluate("client.Connect(\"127.0.0.1\", " + ServerPort() + ", {})").Cast<bool>());
        ASSERT_TRUE(TickUntil("joined"));
    }
};

// The server leaves aloud: the client's sync sends, also one from inside DisconnectParent,
// answer false at once, an async send at the next tick, and DisconnectParent comes at once.
TEST_F(NetworkSyncSendTest, ASyncSendToAParentThatLeftAnswersFalseAtOnce)
{
    Join();
    bool answer = false;
    Timed("client.SendToParentSync({n = 1})", answer);
    ASSERT_TRUE(answer) << "a parent that is there acknowledges";
    Run("client.DisconnectParent = function() { ::left++; ::answers.append(client.SendToParentSync({n = 4})); };");
    Run("server.Init(0, 1);");  // a new transport: the old one tells its child it leaves
    ASSERT_TRUE(WaitUntil("client.GetConnectState() != 0"));

    TestSupport::PacedLimit paced;
    const auto took = Timed("client.SendToParentSync({n = 2})", answer);
    EXPECT_FALSE(answer);
    EXPECT_LT(took, paced.Limit(0ms, kAtOnce)) << "took " << took.count() << " ms";

    Run("client.SendToParentAsync({n = 3}, function(ok) { ::answers.append(ok); });");
    const auto tick = Clock::now();
    Engine().Tick();
    const auto tickTook = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tick);
    Engine().Tick();
    EXPECT_EQ(Engine().Evaluate("left").Cast<int>(), 1);
    EXPECT_LT(tickTook, paced.Limit(0ms, kAtOnce)) << "DisconnectParent's sync send took " << tickTook.count() << " ms";
    ASSERT_EQ(Engine().Evaluate("answers.len()").Cast<int>(), 2) << "the async send has not answered after two ticks";
    EXPECT_FALSE(Engine().Evaluate("answers[0]").Cast<bool>());
    EXPECT_FALSE(Engine().Evaluate("answers[1]").Cast<bool>());
}

// The same for a server whose child left.
TEST_F(NetworkSyncSendTest, ASyncSendToAChildThatLeftAnswersFalseAtOnce)
{
    Join();
    Run("server.DisconnectChild = function(i) { ::left++; };");
    bool answer = false;
    Timed("server.SendToChildSync(0, {n = 1})", answer);
    ASSERT_TRUE(answer) << "a child that is there acknowledges";
    Run("client.Init(0, 0);");  // the client's old transport leaves its parent aloud
    // Without ticking, so DisconnectChild has not run yet.
    const auto server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "server");
    const auto end = Clock::now() + TestSupport::Scaled(std::chrono::milliseconds(10s));
    while (server->Transport()->GetChildState(0) == 0 && Clock::now() < end) std::this_thread::sleep_for(1ms);
    ASSERT_NE(server->Transport()->GetChildState(0), 0u);

    TestSupport::PacedLimit paced;
    const auto took = Timed("server.SendToChildSync(0, {n = 2})", answer);
    EXPECT_FALSE(answer);
    EXPECT_LT(took, paced.Limit(0ms, kAtOnce)) << "took " << took.count() << " ms";
    Run("server.SendToChildAsync(0, {n = 3}, function(ok) { ::answers.append(ok); });");
    Engine().Tick(2);
    EXPECT_EQ(Engine().Evaluate("left").Cast<int>(), 1);
    ASSERT_EQ(Engine().Evaluate("answers.len()").Cast<int>(), 1) << "the async send has not answered after two ticks";
    EXPECT_FALSE(Engine().Evaluate("answers[0]").Cast<bool>());
}

// A parent of the test's own never acknowledges; 300 ms into a sync send it leaves aloud. The
// send stops waiting when the leave arrives, not 2.2 s and more later.
TEST_F(NetworkSyncSendTest, ASyncSendStopsWaitingWhenItsParentLeaves)
{
    std::promise<std::uint16_t> port;
    std::promise<void> go;
    std::thread parent([&port, started = go.get_future()]() mutable {
        auto peer = std::make_unique<NetTest::ScriptedPeer>(1, 0);
        port.set_value(peer->Port());
        started.wait();
        std::this_thread::sleep_for(300ms);
        peer.reset();  // closes: the leave notice goes to its child
    });
    Run("client <- orrery.NetworkClient(); client.Init(0, 0); joined <- false;"
        "client.ConnectComplete = function(i, v, r) { ::joined = true; };");
    const std::uint16_t parentPort = port.get_future().get();
    ASSERT_TRUE(Engine().Evaluate("client.Connect(\"127.0.0.1\", " + std::to_string(parentPort) + ", {})").Cast<bool>());
    const bool joined = TickUntil("joined");
    go.set_value();
    bool answer = true;
    TestSupport::PacedLimit paced;
    const auto took = Timed("client.SendToParentSync({n = 1})", answer);
    parent.join();
    ASSERT_TRUE(joined);
    EXPECT_FALSE(answer);
    EXPECT_LT(took, paced.Limit(300ms, 500ms)) << "took " << took.count() << " ms";
}

}  // namespace
