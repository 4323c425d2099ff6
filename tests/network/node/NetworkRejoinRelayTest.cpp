// A client that joins its server again while joined (Reconnect, or Connect to the same address),
// through a relay that loses datagrams and holds a share of them back past the rejoin: the ended
// link's late datagrams count for nothing on the new one. Every script message arrives at most
// once, none whose send answered false arrives after the rejoin, and both replicas end equal to
// their peer's table.

#include "core/script/bind/Sqrat.h"
#include "network/node/Node.h"
#include "network/transport/UDP.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/support/LossyRelay.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

namespace {

using EngineTests::EngineFixture;
using namespace std::chrono_literals;

constexpr int kSlots = 10;

struct Rejoin {
    const char* name;
    const char* call;  // script call of the client, given the relay's port as PORT
    std::uint32_t seed;
};

void PrintTo(const Rejoin& rejoin, std::ostream* out)
{
    *out << rejoin.call;
}

class NetworkRejoinRelayTest : public EngineFixture, public ::testing::WithParamInterface<Rejoin> {
protected:
    bool True(const std::string& expression) { return Engine().Evaluate(expression).Cast<bool>(); }
    int Int(const std::string& expression) { return Engine().Evaluate(expression).Cast<int>(); }
    // Ticks about 60 times a second, each side sending one numbered async message every third
    // tick while `sending`, until the expression holds or the limit (stretched) passes.
    bool Play(const std::string& expression, std::chrono::milliseconds limit, bool sending)
    {
        const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(limit);
        while (std::chrono::steady_clock::now() < end) {
            if (!expression.empty() && True(expression)) return true;
            if (sending && ++tick_ % 3 == 0) Run("Send();");
            Engine().Tick();
            std::this_thread::sleep_for(16ms);
        }
        return !expression.empty() && True(expression);
    }
    int tick_ = 0;
};

TEST_P(NetworkRejoinRelayTest, LateDatagramsOfTheEndedLinkCountForNothing)
{
    // Each message carries its number and the link it was sent on (the sender's count of joins);
    // the receiver notes the link it had when the script got it.
    Run("server <- orrery.NetworkServer(); ok <- server.Init(0, 1);"
        "client <- orrery.NetworkClient(); client.Init(0, 0);"
        "joins <- 0; client.ConnectComplete = function(i, v, r) { ::joins++; };"
        "accepted <- 0; server.ConnectRequest = function(i, v, q, r) { ::accepted++; return true; };");
    Run("for (local i = 0; i < " + std::to_string(kSlots) + "; i++) {"
        "  server.table_this[\"s\" + i] <- \"server slot \" + i; client.table_this[\"c\" + i] <- i * 7; }");
    Run("up <- { sent = 0, answers = {}, link = {}, heard = [] };"
        "down <- { sent = 0, answers = {}, link = {}, heard = [] };"
        "server.ReceiveFromChild = function(i, t) { ::up.heard.append([t.n, t.link, ::accepted]); };"
        "client.ReceiveFromParent = function(t) { ::down.heard.append([t.n, t.link, ::joins]); };");
    Run("function Send() {"
        "  local n = ::up.sent++; ::up.link[n] <- ::joins;"
        "  client.SendToParentAsync({ n = n, link = ::joins }, function(ok) { ::up.answers[n] <- ok; });"
        "  local m = ::down.sent++; ::down.link[m] <- ::accepted;"
        "  server.SendToChildAsync(0, { n = m, link = ::accepted }, function(ok) { ::down.answers[m] <- ok; });"
        "  server.table_this.tick <- ::down.sent; client.table_this.tick <- ::up.sent; }");
    // A message got twice, or got on a later link than its send that answered false.
    Run(NetTest::kWrongDeliveries);
    // How many sends on the link given answered true, and how many of those never arrived.
    Run("function OnLink(side, last) {"
        "  local got = {}; foreach (h in side.heard) got[h[0]] <- true;"
        "  local told = 0; local missing = 0;"
        "  foreach (n, ok in side.answers) if (ok && side.link[n] == last) { told++; if (!(n in got)) missing++; }"
        "  return [told, missing]; }");
    // The first slot set before the rejoins that a copy lacks, or "tick" when none.
    Run("function Lacking() {"
        "  for (local i = 0; i < " + std::to_string(kSlots) + "; i++) {"
        "    if (client.table_parent[\"s\" + i] != \"server slot \" + i) return \"table_parent.s\" + i;"
        "    if (server.table_child[0][\"c\" + i] != i * 7) return \"table_child[0].c\" + i; }"
        "  return \"tick\"; }");
    Run("function Converged() {"
        "  return Lacking() == \"tick\" && client.table_parent.tick == server.table_this.tick"
        "    && server.table_child[0].tick == client.table_this.tick; }");
    ASSERT_TRUE(True("ok"));
    const auto server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "server");
    const std::uint16_t serverPort = dynamic_cast<GX4::UDP&>(*server->Transport()).OwnEndpoint().Port();

    NetTest::LossyRelay relay(serverPort, {.loss = 0.1, .maxDelayMs = 20, .hold = 0.1, .holdMs = 1200}, GetParam().seed);
    const std::string port = std::to_string(relay.Port());
    ASSERT_TRUE(True("client.Connect(\"127.0.0.1\", " + port + ", {})"));
    ASSERT_TRUE(Play("joins == 1", 20s, false));

    std::string rejoin = GetParam().call;
    if (const auto at = rejoin.find("PORT"); at != std::string::npos) rejoin.replace(at, 4, port);
    constexpr int kRejoins = 3;
    for (int round = 1; round <= kRejoins; ++round) {
        Play("", 1200ms, true);
        // The last moments of the link are kept back and come once the next link has begun.
        relay.Hold(true);
        Play("", 300ms, true);
        relay.Hold(false);
        Run(rejoin + ";");
        ASSERT_TRUE(Play("joins == " + std::to_string(round + 1), 20s, true)) << "rejoin " << round;
        relay.Release();
    }
    Play("", 1500ms, true);

    // Every send settles, the held datagrams come, and the replicas catch up.
    EXPECT_TRUE(Play("up.answers.len() == up.sent && down.answers.len() == down.sent", 20s, false));
    Play("", 2s, false);
    EXPECT_TRUE(Play("Converged()", 20s, false))
        << "first slot lacking: " << Engine().Evaluate("Lacking()").Cast<std::string>();
    std::printf("relay held %llu datagrams and lost %llu; %d messages up, %d down\n",
                static_cast<unsigned long long>(relay.Held()), static_cast<unsigned long long>(relay.Lost()),
                Int("up.sent"), Int("down.sent"));
    EXPECT_GT(relay.Held(), 0u);

    for (const char* side : {"up", "down"}) {
        const int wrong = Int("Wrong(" + std::string(side) + ").len()");
        EXPECT_EQ(wrong, 0) << side << ": "
                            << (wrong > 0 ? Engine().Evaluate("Wrong(" + std::string(side) + ")[0]").Cast<std::string>() : "");
    }
    // The last link's messages are the new link's, not an ended one's: each that was told
    // arrived, arrived.
    for (const auto& [side, last] : {std::pair{"up", "joins"}, std::pair{"down", "accepted"}}) {
        const std::string onLink = std::string("OnLink(") + side + ", " + last + ")";
        EXPECT_GT(Int(onLink + "[0]"), 0) << side;
        EXPECT_EQ(Int(onLink + "[1]"), 0) << side << ": of " << Int(onLink + "[0]");
    }
}

INSTANTIATE_TEST_SUITE_P(Rejoins, NetworkRejoinRelayTest,
                         ::testing::Values(Rejoin{"Reconnect", "client.Reconnect()", 92},
                                           Rejoin{"ConnectToTheSameAddress", "client.Connect(\"127.0.0.1\", PORT, {})", 93}),
                         [](const ::testing::TestParamInfo<Rejoin>& info) { return std::string(info.param.name); });

}  // namespace
