// A real match between a script server and a script client over 127.0.0.1, through a relay
// that loses, delays, reorders and doubles datagrams: both sides play the same steps, every
// acknowledged message arrives once, and the client's replica ends equal to the server's table.

#include "core/script/bind/Sqrat.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/Node.h"
#include "network/transport/UDP.h"
#include "platform/input/InputDevice.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/MatchSteps.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/support/LossyRelay.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using EngineTests::EngineFixture;
using NetTest::PlayStep;
using NetTest::Press;
using NetTest::Step;
using namespace std::chrono_literals;

// Fixture adding two helpers over EngineFixture: Instance fetches a script variable as a native
// node, and TickUntil drives the engine until a script condition holds.
class NetworkLossyRelayTest : public EngineFixture {
protected:
    template <class T>
    std::shared_ptr<T> Instance(const std::string& name)
    {
        return NetTest::InstanceOf<T>(Engine(), name);
    }
    // Checks the expression, then ticks and sleeps 2 ms, until it is true or the scaled limit
    // passes; it checks once more after the deadline so a condition met on the last tick still
    // counts.
    bool TickUntil(const std::string& expression, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(limit);
        while (std::chrono::steady_clock::now() < end) {
            if (Engine().Evaluate(expression).Cast<bool>()) return true;
            Engine().Tick();
            std::this_thread::sleep_for(2ms);
        }
        return Engine().Evaluate(expression).Cast<bool>();
    }
};

TEST_F(NetworkLossyRelayTest, AMatchMessagesAndTablesStayExactThroughLossDelayReorderingAndDuplication)
{
    // Both sides must record exactly kSteps steps, and kMessages messages of each kind are sent.
    constexpr std::size_t kSteps = 300;
    constexpr int kMessages = 30;
    // The greeting is written before the client joins, so the final check shows that table state
    // from before the connect reaches the replica; the callbacks count joins, heard values, async
    // answers and plain receipts.
    Run("server <- orrery.NetworkServer(); ok <- server.Init(0, 1);"
        "client <- orrery.NetworkClient(); client.Init(0, 0);"
        "server.table_this.greeting <- \"set before the join\";"
        "joined <- false; client.ConnectComplete = function(index, value, reply) { ::joined = true; };"
        "heard <- []; server.ReceiveFromChild = function(i, t) { ::heard.append(t.n); };"
        "answers <- []; plain <- 0; client.ReceiveFromParent = function(t) { ::plain++; };");
    ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    const auto server = Instance<Orrery::NetworkServer>("server");
    const auto client = Instance<Orrery::NetworkClient>("client");
    // Init was given port 0, so the server's real port is read from its UDP transport for the
    // relay to forward to.
    const std::uint16_t serverPort = dynamic_cast<GX4::UDP&>(*server->Transport()).OwnEndpoint().Port();

    // Seed 83 makes the relay's loss, duplication and delay choices repeat from run to run.
    NetTest::LossyRelay relay(serverPort, {.loss = 0.15, .duplicate = 0.1, .maxDelayMs = 40}, 83);
    // The client dials the relay's port, not the server's, so every datagram in both directions
    // crosses the relay.
    ASSERT_TRUE(Engine().Evaluate("client.Connect(\"127.0.0.1\", " + std::to_string(relay.Port()) + ", {})").Cast<bool>());
    ASSERT_TRUE(TickUntil("joined", 20s));

    Run("server.BeginSyncInput(null, 2, false); client.BeginSyncInput(null, 2, false);");
    const auto serverMatch = server->currentInput.load();
    const auto clientMatch = client->currentInput.load();
    auto serverPad = NetTest::GivePad(*serverMatch);
    auto clientPad = NetTest::GivePad(*clientMatch);

    std::mt19937 random(83);
    std::vector<Step> serverSteps;
    std::vector<Step> clientSteps;
    int sent = 0;
    const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(std::chrono::milliseconds(90s));
    for (int tick = 0; std::chrono::steady_clock::now() < end; ++tick) {
        // Each tick presses a random 14-bit mask on each pad; the mask 0x3FFF keeps only the low
        // 14 bits.
        Press(*serverPad, random() & 0x3FFF);
        Press(*clientPad, random() & 0x3FFF);
        while (serverSteps.size() < kSteps && server->SyncInput()) serverSteps.push_back(PlayStep(*serverMatch));
        while (clientSteps.size() < kSteps && client->SyncInput()) clientSteps.push_back(PlayStep(*clientMatch));
        // Every tenth tick until 30 are sent: an acknowledged client send, a plain server send,
        // and the server's step count written to its table.
        if (tick % 10 == 0 && sent < kMessages) {
            Run("client.SendToParentAsync({n = " + std::to_string(sent) + "}, function(ok) { ::answers.append(ok); });"
                "server.SendToChild(0, {n = " + std::to_string(sent) + "});"
                "server.table_this.step <- " + std::to_string(serverSteps.size()) + ";");
            ++sent;
        }
        // The loop ends only once both sides hold all steps, every async send has answered, and
        // the replica's step matches the server's latest.
        const bool done = serverSteps.size() == kSteps && clientSteps.size() == kSteps &&
                          Engine().Evaluate("answers.len() == " + std::to_string(kMessages) +
                                            " && client.table_parent.step == server.table_this.step")
                              .Cast<bool>();
        if (done) break;
        Engine().Tick();
        std::this_thread::sleep_for(2ms);
    }
    std::printf("relay lost %llu datagrams and doubled %llu\n", static_cast<unsigned long long>(relay.Lost()),
                static_cast<unsigned long long>(relay.Doubled()));
    // Nonzero counts show the relay really disturbed the traffic; without them the test would
    // prove nothing.
    EXPECT_GT(relay.Lost(), 0u);
    EXPECT_GT(relay.Doubled(), 0u);

    ASSERT_EQ(serverSteps.size(), kSteps);
    ASSERT_EQ(clientSteps.size(), kSteps);
    for (std::size_t s = 0; s < kSteps; ++s) ASSERT_EQ(clientSteps[s], serverSteps[s]) << "step " << s;

    // Async sends answer true and arrive once each; what a script was told arrived, arrived.
    ASSERT_EQ(Engine().Evaluate("answers.len()").Cast<int>(), kMessages);
    for (int i = 0; i < kMessages; ++i) {
        EXPECT_TRUE(Engine().Evaluate("answers[" + std::to_string(i) + "]").Cast<bool>()) << "message " << i;
    }
    // Twenty more ticks give the server's script time to take each message before heard is
    // counted.
    Engine().Tick(20);
    ASSERT_EQ(Engine().Evaluate("heard.len()").Cast<int>(), kMessages);
    // The relay reorders, so arrival order varies; after sorting, heard must hold exactly 0 to 29,
    // none missing or doubled.
    Run("heard.sort();");
    for (int i = 0; i < kMessages; ++i) EXPECT_EQ(Engine().Evaluate("heard[" + std::to_string(i) + "]").Cast<int>(), i);
    // Plain sends promise nothing; some get through.
    EXPECT_GT(Engine().Evaluate("plain").Cast<int>(), 0);

    // The greeting written before the join must still reach the client's replica.
    EXPECT_EQ(Engine().Evaluate("client.table_parent.greeting").Cast<std::string>(), "set before the join");
    EXPECT_EQ(Engine().Evaluate("client.table_parent.step").Cast<int>(),
              Engine().Evaluate("server.table_this.step").Cast<int>());
}

}  // namespace
