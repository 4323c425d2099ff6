// A server streaming a match over 127.0.0.1 to a spectator that joined first, while a crowd of
// children written straight on sockets joins beside it and keeps its links: the spectator's link
// holds, whatever one of the crowd floods.

#include "core/files/ByteCursor.h"
#include "core/files/LittleEndian.h"
#include "network/node/NetworkStreamingSession.h"
#include "network/node/NodeMessages.h"
#include "network/node/Node.h"
#include "network/transport/TransportDatagrams.h"
#include "network/transport/UDP.h"
#include "tests/network/node/DamagedTableUpdates.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/LoopbackMatchFixture.h"
#include "tests/network/support/CrowdChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace Msg = Orrery::NodeMessages;

struct CrowdCase {
    const char* name;
    int children;
    bool oneFloods;
};

void PrintTo(const CrowdCase& crowd, std::ostream* out) { *out << crowd.name; }

// What one child of the crowd floods the server with once it is accepted: table updates on its
// link's slot under a wrong token, its join request again and again, and script messages that
// inflate far past their size, a few of each every few milliseconds.
NetTest::CrowdChild::Flood Flooder(const GX4::SessionId& session, std::uint32_t requestToken)
{
    const auto request = GX4::BuildRequestFragment(session, requestToken, 0, GX4::FragmentAt(0, 0), 0, nullptr,
                                                   GX4::JoinClaim{});
    const std::vector<std::uint8_t> zeros(60000, 0);
    const auto bomb = NetTest::BodyOf(zeros, 60000);
    auto sequence = std::make_shared<std::uint32_t>(1);
    return [request, bomb, sequence](NetTest::RawPeer& self, const Host::Ipv4Endpoint& server, std::uint8_t slot,
                                     std::uint32_t token, std::uint64_t secret) {
        const auto linkData = [&](std::uint32_t named, const std::vector<std::uint8_t>& message) {
            std::vector<std::uint8_t> d(GX4::kChildLinkDataHeader, 0);
            GX4::PutChildLinkDataHeader(d.data(), slot, named, secret);
            d.insert(d.end(), message.begin(), message.end());
            return d;
        };
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t n = (*sequence)++;
            self.Send(server, linkData(token ^ 0x5A5A5A5Au, NetTest::Message(Msg::TableUpdate, n, NetTest::BodyOf(NetTest::HpRaw(), 13))));
            self.Send(server, request);
            self.Send(server, linkData(token, NetTest::Message(Msg::SyncMessage, n, bomb)));
        }
    };
}

class NetworkCrowdLoopbackTest : public NetTest::LoopbackMatchFixture, public ::testing::WithParamInterface<CrowdCase> {};

// A server of 10 slots streams a match to a spectator of one slot of its own; then the crowd joins
// (introduced to the spectator, which greets each), answers the server's probes and probes it
// once a round. For 14 s, longer than ten probe rounds, the spectator keeps its link and its
// stream, and every child of the crowd is taken.
TEST_P(NetworkCrowdLoopbackTest, ASpectatorKeepsItsLinkWhileACrowdJoinsBeside)
{
    const CrowdCase& crowd = GetParam();
    Run("server <- orrery.NetworkServer(); ok <- server.Init(0, 10);"
        "server.ConnectRequest = function(i, v, q, r) { return true; };"
        "ended <- []; server.DisconnectChild = function(i) { ::ended.append(i); };"
        "watcher <- orrery.NetworkClient(); watcher.Init(0, 1); joined <- false; lost <- 0;"
        "watcher.ConnectComplete = function(i, v, r) { ::joined = true; };"
        "watcher.DisconnectParent = function() { ::lost++; };");
    ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    const auto server = Instance<Orrery::NetworkServer>("server");
    const auto watcher = Instance<Orrery::NetworkClient>("watcher");
    auto* serverUdp = dynamic_cast<GX4::UDP*>(server->Transport().get());
    ASSERT_NE(serverUdp, nullptr);
    Run("watcher.Connect(\"127.0.0.1\", " + PortOf(*server) + ", {});");
    ASSERT_TRUE(TickUntil("joined"));
    Run("server.BeginSyncInput(null, 1, false); server.BeginStreaming();"
        "watcher.BeginStreamingPlay(function() {}, function() {});");
    const auto match = server->currentInput.load();
    ASSERT_TRUE(match);

    std::vector<std::unique_ptr<NetTest::CrowdChild>> children;
    for (int i = 0; i < crowd.children; ++i) {
        const std::uint32_t token = 0x00ABC001u + static_cast<std::uint32_t>(i) * 0x10000u;
        NetTest::CrowdChild::Flood flood;
        if (crowd.oneFloods && i == 0) flood = Flooder(serverUdp->GetSessionId(), token);
        children.push_back(std::make_unique<NetTest::CrowdChild>(serverUdp->OwnEndpoint().Port(), serverUdp->GetSessionId(),
                                                                 token, 1000, flood));
    }

    // The server plays a step each 16 ms, as the game's ticks would.
    std::size_t watched = 0;
    std::uint16_t word = 0;
    const auto begun = std::chrono::steady_clock::now();
    const auto until = begun + std::chrono::seconds(14);
    auto nextStep = begun;
    while (std::chrono::steady_clock::now() < until && Engine().Evaluate("lost").Cast<int>() == 0) {
        if (std::chrono::steady_clock::now() >= nextStep) {
            match->recorder->PushWord(0, word++);
            match->devices[0]->Update();
            nextStep += std::chrono::milliseconds(16);
        }
        const auto stream = watcher->stream.load();
        const auto played = stream ? stream->input.load() : nullptr;
        while (played && watcher->StreamingPlay()) ++watched;
        TickOnce();
    }
    int accepted = 0;
    for (const auto& child : children) accepted += child->Accepted() ? 1 : 0;
    const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
    EXPECT_EQ(Engine().Evaluate("lost").Cast<int>(), 0)
        << "the spectator lost its parent " << lasted.count() << " ms after the crowd began to join";
    EXPECT_EQ(Engine().Evaluate("ended.len()").Cast<int>(), 0) << "the server ended a child's slot";
    EXPECT_EQ(accepted, crowd.children);
    EXPECT_GT(watched, 0u) << "the spectator played none of the stream";
}

INSTANTIATE_TEST_SUITE_P(Crowds, NetworkCrowdLoopbackTest,
                         ::testing::Values(CrowdCase{"EightHonestChildren", 8, false},
                                           CrowdCase{"EightChildrenOneFlooding", 8, true}),
                         [](const ::testing::TestParamInfo<CrowdCase>& info) { return std::string(info.param.name); });

}  // namespace
