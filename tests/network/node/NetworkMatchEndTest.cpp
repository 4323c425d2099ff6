// The last steps of a real match over 127.0.0.1, through a relay that loses datagrams: the
// server's last frames toward the client are lost and the server stops calling SyncInput right
// after its last step; the client still gets every step the server played, with the same words.

#include "core/script/bind/Sqrat.h"
#include "engine/input/InputRecorder.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/Node.h"
#include "network/transport/UDP.h"
#include "platform/input/InputDevice.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/MatchSteps.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/node/ServerClientFixture.h"
#include "tests/network/support/DatagramCrafter.h"
#include "tests/network/support/LossyRelay.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using NetTest::PlayStep;
using NetTest::Press;
using NetTest::Step;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class NetworkMatchEndTest : public EngineTests::EngineFixture {
protected:
    bool TickUntil(const std::string& expression, std::chrono::milliseconds limit)
    {
        const auto end = Clock::now() + TestSupport::Scaled(limit);
        while (Clock::now() < end) {
            if (Engine().Evaluate(expression).Cast<bool>()) return true;
            Engine().Tick();
            std::this_thread::sleep_for(2ms);
        }
        return Engine().Evaluate(expression).Cast<bool>();
    }
};

// The server's way to the client is cut, and it plays on as far as the client's words already let
// it, until the client lacks the server's words of steps the server played. The server stops
// calling SyncInput there: that was its last step. The way is made whole again (still losing 40%),
// and the client, still calling SyncInput, must play up to the server's last step.
TEST_F(NetworkMatchEndTest, AClientGetsTheLastStepsOfAServerThatStoppedAfterThem)
{
    for (const std::uint32_t seed : {91u, 92u, 93u, 94u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Run("server <- orrery.NetworkServer(); ok <- server.Init(0, 1);"
            "client <- orrery.NetworkClient(); client.Init(0, 0);"
            "joined <- false; client.ConnectComplete = function(index, value, reply) { ::joined = true; };");
        ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
        const auto server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "server");
        const auto client = NetTest::InstanceOf<Orrery::NetworkClient>(Engine(), "client");
        const std::uint16_t serverPort = dynamic_cast<GX4::UDP&>(*server->Transport()).OwnEndpoint().Port();
        NetTest::LossyRelay relay(serverPort, {.loss = 0.4, .duplicate = 0.1, .maxDelayMs = 30}, seed);
        ASSERT_TRUE(Engine().Evaluate("client.Connect(\"127.0.0.1\", " + std::to_string(relay.Port()) + ", {})").Cast<bool>());
        ASSERT_TRUE(TickUntil("joined", 20s));

        Run("server.BeginSyncInput(null, 2, false); client.BeginSyncInput(null, 2, false);");
        const auto serverMatch = server->currentInput.load();
        const auto clientMatch = client->currentInput.load();
        auto serverPad = NetTest::GivePad(*serverMatch);
        auto clientPad = NetTest::GivePad(*clientMatch);
        std::mt19937 random(seed);
        std::vector<Step> serverSteps;
        std::vector<Step> clientSteps;
        const auto tick = [&](bool serverPlays) {
            Press(*serverPad, random() & 0x3FFF);
            Press(*clientPad, random() & 0x3FFF);
            while (serverPlays && server->SyncInput()) serverSteps.push_back(PlayStep(*serverMatch));
            while (client->SyncInput()) clientSteps.push_back(PlayStep(*clientMatch));
            Engine().Tick();
            std::this_thread::sleep_for(2ms);
        };

        // Ten steps at a time, then the cut: the server plays on while the client's words let it,
        // and a while without a new step ends that. Once the client lacks words of steps the server
        // played, the server stops there; otherwise the way is made whole and the match goes on.
        const auto limit = Clock::now() + TestSupport::Scaled(std::chrono::milliseconds(60s));
        bool cutShort = false;
        while (!cutShort && Clock::now() < limit) {
            const std::size_t target = serverSteps.size() + 10;
            while (serverSteps.size() < target && Clock::now() < limit) tick(true);
            relay.CutTowardChild(true);
            auto lastStep = Clock::now();
            std::size_t played = serverSteps.size();
            while (Clock::now() - lastStep < TestSupport::Scaled(std::chrono::milliseconds(300ms))) {
                tick(true);
                if (serverSteps.size() != played) {
                    played = serverSteps.size();
                    lastStep = Clock::now();
                }
            }
            cutShort = clientMatch->Written(0) < serverSteps.size();
            if (!cutShort) relay.CutTowardChild(false);
        }
        ASSERT_TRUE(cutShort) << "the client never lacked the server's words of a step it played";
        const std::size_t last = serverSteps.size();
        const std::uint32_t clientHeld = clientMatch->Written(0);
        relay.CutTowardChild(false);
        std::printf("seed %u: the server's last step is %zu; the client holds %u of its words\n", seed, last, clientHeld);

        const auto end = Clock::now() + TestSupport::Scaled(std::chrono::milliseconds(10s));
        while (clientSteps.size() < last && Clock::now() < end) tick(false);
        EXPECT_GE(clientSteps.size(), last) << "the client stays short of the server's last step";
        for (std::size_t s = 0; s < clientSteps.size() && s < last; ++s) ASSERT_EQ(clientSteps[s], serverSteps[s]) << "step " << s;
        Run("server = null; client = null;");
        Engine().Tick();
    }
}

class NetworkMatchEndFakeTest : public NetTest::ServerClientFixture {
protected:
    void SetUp() override { SetUpNodes(""); }
};

// Once the script said EndSyncInput, a peer's frames are answered with the words it lacks at
// once; before that, SyncInput sends them.
TEST_F(NetworkMatchEndFakeTest, AfterEndSyncInputAPeersFramesAreAnsweredWithWhatItLacks)
{
    Run("server.BeginSyncInput(null, 2, false);");
    const auto session = server->currentInput.load();
    for (std::uint16_t w : {5, 6, 7}) session->recorder->PushWord(0, w);
    // The child holds one of the server's words and none of its own.
    const auto lacking = NetTest::DatagramCrafter(7, 24).U8(1, 1).U32(12, session->id).U32(16, 1).U32(20, 0).Done();
    server->OnReceiveFromChild(0, lacking.data(), static_cast<std::uint32_t>(lacking.size()));
    EXPECT_EQ(serverLink->Count(7), 0u) << "answered while the game still plays";
    ASSERT_TRUE(Engine().Evaluate("server.EndSyncInput()").Cast<bool>());
    server->OnReceiveFromChild(0, lacking.data(), static_cast<std::uint32_t>(lacking.size()));
    ASSERT_EQ(serverLink->Count(7), 1u);
    const auto answer = NetTest::DatagramCrafter(7, 24).U8(1, 0).U16(2, 5).U16(4, 6).U16(6, 7).U32(12, session->id)
                            .U32(16, 3).U32(20, 0).Done();
    EXPECT_EQ(serverLink->Last(7), answer);
}

}  // namespace
