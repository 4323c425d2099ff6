// A server whose program ends and starts again on its port, over 127.0.0.1: the client that
// joins it again plays the new server's matches, whatever numbers they carry.

#include "network/node/NetworkInputSession.h"
#include "network/node/Node.h"
#include "platform/input/InputDevice.h"
#include "tests/network/node/LoopbackMatchFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using NetTest::PlayStep;
using NetTest::Press;
using NetTest::Step;

class NetworkMatchRestartLoopbackTest : public NetTest::LoopbackMatchFixture {
protected:
    // The script's server and client each begin a two-player match and play up to `steps`
    // steps of random input, a tick at a time (bounded); the steps each played.
    void PlayMatch(std::size_t steps, std::vector<Step>& serverSteps, std::vector<Step>& clientSteps, unsigned seed)
    {
        Run("server.BeginSyncInput(null, 2, false); client.BeginSyncInput(null, 2, false);");
        const auto server = Instance<Orrery::NetworkServer>("server");
        const auto client = Instance<Orrery::NetworkClient>("client");
        const auto serverMatch = server->currentInput.load();
        const auto clientMatch = client->currentInput.load();
        auto serverPad = NetTest::GivePad(*serverMatch);
        auto clientPad = NetTest::GivePad(*clientMatch);
        std::mt19937 random(seed);
        for (int tick = 0; tick < Ticks(4000) && (serverSteps.size() < steps || clientSteps.size() < steps); ++tick) {
            Press(*serverPad, random() & 0x3FFF);
            Press(*clientPad, random() & 0x3FFF);
            while (serverSteps.size() < steps && server->SyncInput()) serverSteps.push_back(PlayStep(*serverMatch));
            while (clientSteps.size() < steps && client->SyncInput()) clientSteps.push_back(PlayStep(*clientMatch));
            TickOnce();
        }
    }
};

TEST_F(NetworkMatchRestartLoopbackTest, AServerStartedAgainOnItsPortPlaysItsFirstMatchWithTheClientThatJoinsAgain)
{
    constexpr std::size_t kSteps = 120;
    Run("server <- orrery.NetworkServer(); ok <- server.Init(0, 2);"
        "client <- orrery.NetworkClient(); client.Init(0, 0);"
        "joins <- 0; client.ConnectComplete = function(index, value, reply) { ::joins++; };");
    ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    const std::string port = PortOf(*Instance<Orrery::NetworkServer>("server"));
    Run("client.Connect(\"127.0.0.1\", " + port + ", {});");
    ASSERT_TRUE(TickUntil("joins == 1"));
    std::vector<Step> serverSteps;
    std::vector<Step> clientSteps;
    PlayMatch(kSteps, serverSteps, clientSteps, 83);
    ASSERT_EQ(serverSteps.size(), kSteps);
    ASSERT_EQ(clientSteps, serverSteps);

    // The server's program ends; another starts on the same port and numbers its first match
    // as the first one did. The client joins it as a game's script would and plays again.
    const std::weak_ptr<Orrery::NetworkServer> first = Instance<Orrery::NetworkServer>("server");
    Run("server = null;");
    ASSERT_TRUE(first.expired());
    Run("server = orrery.NetworkServer(); ok = server.Init(" + port + ", 2);");
    ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    Run("client.Connect(\"127.0.0.1\", " + port + ", {});");
    ASSERT_TRUE(TickUntil("joins == 2"));
    serverSteps.clear();
    clientSteps.clear();
    PlayMatch(kSteps, serverSteps, clientSteps, 84);
    EXPECT_EQ(Instance<Orrery::NetworkServer>("server")->currentInput.load()->id.load(), 1u);
    ASSERT_EQ(serverSteps.size(), kSteps) << "the new server's first match never began on the client";
    EXPECT_EQ(clientSteps, serverSteps);
}

}  // namespace
