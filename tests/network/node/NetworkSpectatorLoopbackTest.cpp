// Spectators of a real two-player match over 127.0.0.1 through what breaks their stream: one
// that falls behind while the players begin their next match, one that loses its parent and
// joins again with the same node. Each still plays every step the players played.

#include "engine/input/InputRecorder.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkStreamingSession.h"
#include "network/node/Node.h"
#include "platform/input/InputDevice.h"
#include "tests/network/node/LoopbackMatchFixture.h"
#include "tests/network/support/LossyLink.h"
#include "host/udp/UdpSocket.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using NetTest::PlayStep;
using NetTest::Press;
using NetTest::Step;

class NetworkSpectatorLoopbackTest : public NetTest::LoopbackMatchFixture {
protected:
    // The steps a spectator played of one match it watched; a match watched afresh is another.
    struct Watch {
        std::shared_ptr<Orrery::NetworkInputSession> session;
        std::vector<Step> steps;
    };

    // A server of two slots, a player in slot 0 and a spectator in slot 1, whose sends go
    // through `watcherLink` when one is given; `joins` counts each one's joins.
    void JoinPlayerAndSpectator(std::shared_ptr<NetTest::LossyLink> watcherLink = nullptr)
    {
        Run("server <- orrery.NetworkServer(); ok <- server.Init(0, 2);"
            "client <- orrery.NetworkClient(); client.Init(0, 0); watcher <- orrery.NetworkClient();"
            "joins <- {client = 0, watcher = 0};"
            "client.ConnectComplete = function(index, value, reply) { ::joins.client++; };"
            "watcher.ConnectComplete = function(index, value, reply) { ::joins.watcher++; };"
            "started <- 0; ended <- 0;");
        ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
        server = Instance<Orrery::NetworkServer>("server");
        client = Instance<Orrery::NetworkClient>("client");
        watcher = Instance<Orrery::NetworkClient>("watcher");
        if (watcherLink) {
            watcher->SetTransportFactory([watcherLink] {
                GX4::UDP::Options options;
                options.link = watcherLink;
                return std::make_shared<GX4::UDP>(options);
            });
        }
        Run("watcher.Init(0, 0);");
        port = PortOf(*server);
        Run("client.Connect(\"127.0.0.1\", " + port + ", {});");
        ASSERT_TRUE(TickUntil("joins.client == 1"));
        Run("watcher.Connect(\"127.0.0.1\", " + port + ", {});");
        ASSERT_TRUE(TickUntil("joins.watcher == 1"));
    }
    // Both players begin a match that the server streams; their pads take random input.
    void BeginMatch()
    {
        Run("server.BeginSyncInput(null, 2, false); client.BeginSyncInput(null, 2, false); server.BeginStreaming();");
        serverMatch = server->currentInput.load();
        clientMatch = client->currentInput.load();
        serverMatch->localDevice = serverPad;
        clientMatch->localDevice = clientPad;
    }
    // One tick of play: each player as far as its match lets it, up to `steps`; the spectator
    // as far as its stream lets it.
    void PlayTick(std::size_t steps)
    {
        Press(*serverPad, random() & 0x3FFF);
        Press(*clientPad, random() & 0x3FFF);
        while (serverSteps.size() < steps && server->SyncInput()) serverSteps.push_back(PlayStep(*serverMatch));
        while (clientSteps.size() < steps && client->SyncInput()) clientSteps.push_back(PlayStep(*clientMatch));
        const auto stream = watcher->stream.load();
        const auto watched = stream ? stream->input.load() : nullptr;
        if (watched && (watches.empty() || watches.back().session != watched)) watches.push_back({watched, {}});
        while (watched && watcher->StreamingPlay()) watches.back().steps.push_back(PlayStep(*watched));
        TickOnce();
    }
    int Ended() { return Engine().Evaluate("ended").Cast<int>(); }

    std::shared_ptr<Orrery::NetworkServer> server;
    std::shared_ptr<Orrery::NetworkClient> client;
    std::shared_ptr<Orrery::NetworkClient> watcher;
    std::string port;
    std::shared_ptr<Orrery::NetworkInputSession> serverMatch;
    std::shared_ptr<Orrery::NetworkInputSession> clientMatch;
    std::shared_ptr<GX4::InputDevice> serverPad = std::make_shared<GX4::InputDevice>();
    std::shared_ptr<GX4::InputDevice> clientPad = std::make_shared<GX4::InputDevice>();
    std::mt19937 random{80};
    std::vector<Step> serverSteps;
    std::vector<Step> clientSteps;
    std::vector<Watch> watches;
};

// A spectator whose path falls silent while the players finish their match and begin the next
// one still plays the match it watched, to the last step the players played, and then ends.
TEST_F(NetworkSpectatorLoopbackTest, ASpectatorBehindWhenTheNextMatchBeginsPlaysItsMatchToTheLastStep)
{
    constexpr std::size_t kSteps = 300;
    const auto link = std::make_shared<NetTest::LossyLink>(std::make_shared<Host::UdpSocket>());
    JoinPlayerAndSpectator(link);
    BeginMatch();
    Run("watcher.BeginStreamingPlay(function() { ::started++; }, function() { ::ended++; });");
    for (int tick = 0; tick < Ticks(8000) && (serverSteps.size() < kSteps || clientSteps.size() < kSteps); ++tick) {
        if (!watches.empty() && watches.front().steps.size() >= 20) link->SetMuted(true);
        PlayTick(kSteps);
    }
    ASSERT_EQ(serverSteps.size(), kSteps);
    ASSERT_EQ(clientSteps, serverSteps);
    ASSERT_EQ(watches.size(), 1u);
    ASSERT_LT(watches.front().steps.size(), kSteps) << "the spectator did not fall behind";

    const std::vector<Step> firstMatch = serverSteps;
    serverSteps.clear();
    clientSteps.clear();
    BeginMatch();
    link->SetMuted(false);
    for (int tick = 0, drain = 0; tick < Ticks(8000) && drain < 100; ++tick) {
        PlayTick(kSteps);
        if (Ended() > 0) ++drain;
    }
    EXPECT_EQ(Engine().Evaluate("started").Cast<int>(), 1);
    EXPECT_EQ(Ended(), 1);
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches.front().steps.size(), kSteps);
    EXPECT_TRUE(watches.front().steps == firstMatch);
}

// A spectator that loses its parent, joins again with the same node and begins watching again
// gets the match it watched, from its first step, and plays every step the players played.
TEST_F(NetworkSpectatorLoopbackTest, ASpectatorThatJoinsAgainWatchesItsMatchAgainFromTheStart)
{
    constexpr std::size_t kSteps = 300;
    JoinPlayerAndSpectator();
    Run("lost <- 0; watcher.DisconnectParent = function() { ::lost++; };");
    BeginMatch();
    Run("watcher.BeginStreamingPlay(function() { ::started++; }, function() { ::ended++; });");
    bool cut = false;
    bool rejoining = false;
    bool watchingAgain = false;
    bool streamEnded = false;
    for (int tick = 0, drain = 0; tick < Ticks(8000) && drain < 100; ++tick) {
        if (!cut && !watches.empty() && watches.front().steps.size() >= 20) {
            server->Transport()->DisconnectChild(1, false);
            cut = true;
        }
        if (cut && !rejoining && Engine().Evaluate("lost").Cast<int>() == 1) {
            Run("watcher.Connect(\"127.0.0.1\", " + port + ", {});");
            rejoining = true;
        }
        if (rejoining && !watchingAgain && Engine().Evaluate("joins.watcher").Cast<int>() == 2) {
            Run("watcher.BeginStreamingPlay(function() { ::started++; }, function() { ::ended++; });");
            watchingAgain = true;
        }
        PlayTick(kSteps);
        if (serverSteps.size() == kSteps && !streamEnded) {
            Run("server.EndStreaming();");
            streamEnded = true;
        }
        if (Ended() > 0) ++drain;
    }
    ASSERT_TRUE(watchingAgain);
    ASSERT_EQ(serverSteps.size(), kSteps);
    EXPECT_EQ(clientSteps, serverSteps);
    EXPECT_EQ(Engine().Evaluate("started").Cast<int>(), 2) << "the header of the match watched before was ignored";
    EXPECT_EQ(Ended(), 1);
    ASSERT_EQ(watches.size(), 2u);
    EXPECT_EQ(watches.back().steps.size(), kSteps);
    EXPECT_TRUE(watches.back().steps == serverSteps);
}

}  // namespace
