// A real two-player match over 127.0.0.1 broadcast to a spectator: the spectator plays the
// steps the players played, each with the words they played, and no more.

#include "core/script/bind/Sqrat.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkStreamingSession.h"
#include "network/node/Node.h"
#include "network/transport/UDP.h"
#include "platform/input/InputDevice.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/MatchSteps.h"
#include "tests/network/node/NodeTestSupport.h"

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

// Fixture for a loopback match over a real UDP socket: Instance finds the C++ node behind a script
// global, and TickUntil drives the engine while the transports work.
class NetworkStreamingLoopbackTest : public EngineFixture {
protected:
    template <class T>
    std::shared_ptr<T> Instance(const std::string& name)
    {
        // Goes through NetTest::InstanceOf on the engine's script VM, so the name must be a global
        // the script has already assigned.
        return NetTest::InstanceOf<T>(Engine(), name);
    }
    // Ticks (a millisecond apart, so the transports' threads work between them) until the
    // expression is true; false after `limit` ticks.
    bool TickUntil(const std::string& expression, int limit = 5000)
    {
        // The limit is multiplied by kTimingFactor. With the default 5000 and a factor of 2, it
        // allows up to 10,000 one-millisecond ticks.
        for (int i = 0; i < limit * TestSupport::kTimingFactor; ++i) {
            const Sqrat::Object value = Engine().Evaluate(expression);
            // Only a bool that is true ends the wait. Any other type, such as null before the
            // script sets the value, keeps ticking instead of failing a cast.
            if (value.GetType() == OT_BOOL && value.GetObject()._unVal.nInteger != 0) return true;
            Engine().Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(NetworkStreamingLoopbackTest, TheSpectatorPlaysExactlyTheStepsThePlayersPlayed)
{
    // The match is long enough that the spectator has to keep asking its parent for more words
    // over many ticks before it holds them all.
    constexpr std::size_t kSteps = 600;
    // The server's Init(0, 2) gives it two child slots. Each client's ConnectComplete callback
    // sets its own flag, which TickUntil waits on.
    Run("server <- orrery.NetworkServer(); ok <- server.Init(0, 2);"
        "client <- orrery.NetworkClient(); client.Init(0, 0);"
        "watcher <- orrery.NetworkClient(); watcher.Init(0, 0);"
        "joined <- {client = false, watcher = false};"
        "client.ConnectComplete = function(index, value, reply) { ::joined.client = true; };"
        "watcher.ConnectComplete = function(index, value, reply) { ::joined.watcher = true; };"
        "started <- false; ended <- 0;");
    ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    const auto server = Instance<Orrery::NetworkServer>("server");
    const auto client = Instance<Orrery::NetworkClient>("client");
    const auto watcher = Instance<Orrery::NetworkClient>("watcher");
    // The port is read from the server's own UDP endpoint. A transport that is not UDP makes the
    // cast null, and the assert stops the test there.
    auto* udp = dynamic_cast<GX4::UDP*>(server->Transport().get());
    ASSERT_NE(udp, nullptr);
    const std::string port = std::to_string(udp->OwnEndpoint().Port());
    // The players take child slot 0 (device 1), the spectator slot 1.
    ASSERT_TRUE(Engine().Evaluate("client.Connect(\"127.0.0.1\", " + port + ", {})").Cast<bool>());
    ASSERT_TRUE(TickUntil("joined.client"));
    // The watcher connects only after the client has joined, so the client takes slot 0 and the
    // watcher slot 1.
    ASSERT_TRUE(Engine().Evaluate("watcher.Connect(\"127.0.0.1\", " + port + ", {})").Cast<bool>());
    ASSERT_TRUE(TickUntil("joined.watcher"));

    // Both players begin the same two-device match before the server streams it. The watcher's
    // callbacks record the start and count the ends.
    Run("server.BeginSyncInput(null, 2, false); client.BeginSyncInput(null, 2, false); server.BeginStreaming();"
        "watcher.BeginStreamingPlay(function() { ::started = true; }, function() { ::ended++; });");
    const auto serverMatch = server->currentInput.load();
    const auto clientMatch = client->currentInput.load();
    auto serverPad = NetTest::GivePad(*serverMatch);
    auto clientPad = NetTest::GivePad(*clientMatch);

    // The fixed seed makes the presses the same on every run. Masking with 0x3FFF keeps each word
    // to 14 bits.
    std::mt19937 random(80);
    std::vector<Step> serverSteps;
    std::vector<Step> clientSteps;
    std::vector<Step> watcherSteps;
    bool streamEnded = false;
    int drainTicks = 0;
    // Bounded: the match takes about a tick a step; the spectator's end follows within a few
    // requests; after it, a while to show that no step is left over.
    for (int tick = 0; tick < 40000 * TestSupport::kTimingFactor && drainTicks < 100; ++tick) {
        Press(*serverPad, random() & 0x3FFF);
        Press(*clientPad, random() & 0x3FFF);
        while (serverSteps.size() < kSteps && server->SyncInput()) serverSteps.push_back(PlayStep(*serverMatch));
        // The stream is ended once, right after the server has played all kSteps. From then on the
        // spectator's requests lead to the end instead of more words.
        if (serverSteps.size() == kSteps && !streamEnded) {
            Run("server.EndStreaming();");
            streamEnded = true;
        }
        while (clientSteps.size() < kSteps && client->SyncInput()) clientSteps.push_back(PlayStep(*clientMatch));
        // The stream's session stays null until the header has arrived, and until then the
        // spectator plays no step.
        const auto watched = watcher->stream.load()->input.load();
        while (watched && watcher->StreamingPlay()) watcherSteps.push_back(PlayStep(*watched));
        // Each tick after the end callback counts. The loop stops after 100 of them, which leaves
        // time for any extra step to show up.
        if (Engine().Evaluate("ended").Cast<int>() > 0) ++drainTicks;
        Engine().Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(serverSteps.size(), kSteps);
    ASSERT_EQ(clientSteps.size(), kSteps);
    EXPECT_EQ(clientSteps, serverSteps);
    EXPECT_TRUE(Engine().Evaluate("started").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("ended").Cast<int>(), 1);
    ASSERT_EQ(watcherSteps.size(), kSteps);
    // The steps are compared one by one so that a failure names the first step that differs.
    for (std::size_t s = 0; s < kSteps; ++s) {
        ASSERT_EQ(watcherSteps[s], serverSteps[s]) << "step " << s;
    }
}

}  // namespace
