// A script server and client over real sockets of 127.0.0.1, most of them through the tests'
// relay, whose link ends and begins again: a rejoin after both sides timed the link out, a rejoin
// whose leave notice is lost, a program restarted while its old self's datagrams are still on
// the way, a child restarted on its port long after it left. Both ends agree whether the new link
// continues the ended one, and nothing of the ended link reaches the new one.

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
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace {

using EngineTests::EngineFixture;
using namespace std::chrono_literals;

class NetworkLinkChangeTest : public EngineFixture {
protected:
    bool True(const std::string& expression) { return Engine().Evaluate(expression).Cast<bool>(); }
    int Int(const std::string& expression) { return Engine().Evaluate(expression).Cast<int>(); }
    std::string Text(const std::string& expression) { return Engine().Evaluate(expression).Cast<std::string>(); }
    // Ticks about 60 times a second, running `each` every `every`th tick, until the expression
    // holds or the limit (stretched) passes; an empty expression plays the whole time.
    bool Play(const std::string& until, std::chrono::milliseconds limit, const std::string& each = "", int every = 3)
    {
        const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(limit);
        while (std::chrono::steady_clock::now() < end) {
            if (!until.empty() && True(until)) return true;
            if (!each.empty() && ++tick_ % every == 0) {
                // What the scripts cannot ask: whether the server's slot for the client is connected.
                const auto server = NodeOf("server");
                const bool up = server && server->Transport() &&
                                server->Transport()->GetChildState(static_cast<std::uint32_t>(Int("slot"))) == 0;
                Run(std::string("childUp <- ") + (up ? "true" : "false") + "; " + each + ";");
            }
            Engine().Tick();
            std::this_thread::sleep_for(16ms);
        }
        return !until.empty() && True(until);
    }
    // The node made by `expression` (a script variable) gets transports whose keep-alive rounds
    // take about 100 ms, so a silent link times out within about 2 s.
    // The node behind a script variable holding a server or a client.
    std::shared_ptr<Orrery::NetworkNode> NodeOf(const std::string& node)
    {
        if (auto server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), node)) return server;
        return NetTest::InstanceOf<Orrery::NetworkClient>(Engine(), node);
    }
    void QuickProbes(const std::string& node)
    {
        const auto made = NodeOf(node);
        ASSERT_TRUE(made);
        made->SetTransportFactory([] {
            GX4::UDP::Options options;
            options.timing.probeBaseMs = 200;
            options.timing.joinPauseMs = 32;
            return std::make_shared<GX4::UDP>(options);
        });
    }
    std::uint16_t PortOf(const std::string& node)
    {
        const auto made = NodeOf(node);
        return dynamic_cast<GX4::UDP&>(*made->Transport()).OwnEndpoint().Port();
    }
    // A script server of `slots` child slots and a client, both with quick probes, and the
    // script messages below.
    void MakeNodes(int slots)
    {
        Run("server <- orrery.NetworkServer(); client <- orrery.NetworkClient();");
        QuickProbes("server");
        QuickProbes("client");
        Run("ok <- server.Init(0, " + std::to_string(slots) + ") && client.Init(0, 0);");
        ASSERT_TRUE(True("ok"));
        Messaging();
    }
    // Script messages both ways: each carries its number and the link it was sent on (the
    // sender's count of joins); the receiver notes the link it had when its script got it. A
    // message got twice, or on a later link than its send that answered false, is wrong.
    void Messaging()
    {
        Run("joins <- 0; accepted <- 0; slot <- 0; left <- 0; gone <- 0; tick <- 0; childUp <- false;"
            "client.ConnectComplete = function(i, v, r) { ::joins++; };"
            "client.DisconnectParent = function() { ::left++; };"
            "server.ConnectRequest = function(i, v, q, r) { ::accepted++; ::slot = i; return true; };"
            "server.DisconnectChild = function(i) { ::gone++; };"
            "up <- { sent = 0, answers = {}, link = {}, heard = [] };"
            "down <- { sent = 0, answers = {}, link = {}, heard = [] };"
            "server.ReceiveFromChild = function(i, t) { ::up.heard.append([t.n, t.link, ::accepted]); };"
            "client.ReceiveFromParent = function(t) { ::down.heard.append([t.n, t.link, ::joins]); };");
        Run("function Send() {"
            "  if (client.GetConnectState() == 0) {"
            "    local n = ::up.sent++; ::up.link[n] <- ::joins;"
            "    client.SendToParentAsync({ n = n, link = ::joins }, function(ok) { ::up.answers[n] <- ok; }); }"
            "  if (::childUp) {"
            "    local m = ::down.sent++; ::down.link[m] <- ::accepted;"
            "    server.SendToChildAsync(::slot, { n = m, link = ::accepted }, function(ok) { ::down.answers[m] <- ok; }); } }");
        Run(NetTest::kWrongDeliveries);
        // Sends made on the link given: how many, how many answered false, how many never came.
        Run("function OnLink(side, last) {"
            "  local got = {}; foreach (h in side.heard) got[h[0]] <- true;"
            "  local sent = 0; local refused = 0; local missing = 0;"
            "  foreach (n, link in side.link) if (link == last) {"
            "    sent++;"
            "    if ((n in side.answers) && !side.answers[n]) refused++;"
            "    if (!(n in got)) missing++; }"
            "  return [sent, refused, missing]; }");
    }
    void ExpectNothingWrong()
    {
        for (const char* side : {"up", "down"}) {
            const int wrong = Int("Wrong(" + std::string(side) + ").len()");
            EXPECT_EQ(wrong, 0) << side << ": " << (wrong > 0 ? Text("Wrong(" + std::string(side) + ")[0]") : "");
        }
    }
    // Every send made on the last link arrived and was answered true.
    void ExpectTheLastLinkWhole()
    {
        for (const auto& [side, last] : {std::pair{"up", "joins"}, std::pair{"down", "accepted"}}) {
            const std::string onLink = std::string("OnLink(") + side + ", " + last + ")";
            std::printf("%s on the last link: %d sent, %d answered false, %d missing\n", side, Int(onLink + "[0]"),
                        Int(onLink + "[1]"), Int(onLink + "[2]"));
            EXPECT_GT(Int(onLink + "[0]"), 0) << side;
            EXPECT_EQ(Int(onLink + "[1]"), 0) << side << ": answered false on the link";
            EXPECT_EQ(Int(onLink + "[2]"), 0) << side << ": never arrived";
        }
    }
    int tick_ = 0;
};

// Both sides time the link out (the client silenced), then the client joins again from the same
// address: its first messages are taken, and its peer's too, at once.
TEST_F(NetworkLinkChangeTest, ARejoinAfterBothSidesTimedOutIsHeardAtOnce)
{
    MakeNodes(1);
    NetTest::LossyRelay relay(PortOf("server"), {.maxDelayMs = 10}, 96);
    const std::string connect = "client.Connect(\"127.0.0.1\", " + std::to_string(relay.Port()) + ", {})";
    ASSERT_TRUE(True(connect));
    ASSERT_TRUE(Play("joins == 1", 20s));
    Play("", 1500ms, "Send()");

    relay.Silence(true);
    ASSERT_TRUE(Play("left == 1 && gone == 1", 20s)) << "left " << Int("left") << ", gone " << Int("gone");
    relay.Silence(false);
    ASSERT_TRUE(True(connect));
    ASSERT_TRUE(Play("joins == 2 && accepted == 2", 20s));
    // The demo's hello, then messages both ways.
    Run("hello <- null; client.SendToParentAsync({ n = -1, link = 2 }, function(ok) { ::hello = ok; });");
    Play("", 2s, "Send()");
    ASSERT_TRUE(Play("hello != null", 20s));
    EXPECT_TRUE(True("hello")) << "the hello after the rejoin answered false";
    EXPECT_TRUE(True("client.SendToParentSync({ n = -2, link = 2 })")) << "a sync send after the rejoin";
    ASSERT_TRUE(Play("up.answers.len() == up.sent && down.answers.len() == down.sent", 20s));
    ExpectNothingWrong();
    ExpectTheLastLinkWhole();
}

// The client joins again (Reconnect) while its leave notice is lost, so the server's slot for its
// old link still runs: the old link ends when the new one is made, and none of its resends
// reaches the new link.
TEST_F(NetworkLinkChangeTest, ARejoinWhoseLeaveNoticeIsLostDoublesAndMisroutesNothing)
{
    MakeNodes(2);
    NetTest::LossyRelay relay(PortOf("server"), {.maxDelayMs = 10}, 97);
    ASSERT_TRUE(True("client.Connect(\"127.0.0.1\", " + std::to_string(relay.Port()) + ", {})"));
    ASSERT_TRUE(Play("joins == 1", 20s));
    Play("", 1s, "Send()");
    relay.DropKind(static_cast<int>(GX4::PacketKind::LeaveNotice));
    // The server's last messages to the old link are on their way while the client rejoins.
    relay.Hold(true);
    Play("", 300ms, "Send()");
    relay.Hold(false);
    Run("client.Reconnect();");
    ASSERT_TRUE(Play("joins == 2 && accepted == 2", 20s, "Send()"));
    relay.Release();
    Play("", 3s, "Send()");
    ASSERT_TRUE(Play("up.answers.len() == up.sent && down.answers.len() == down.sent", 20s));
    std::printf("the new link is in slot %d; the old one ended %d times\n", Int("slot"), Int("gone"));
    ExpectNothingWrong();
    ExpectTheLastLinkWhole();
}

struct Restart {
    const char* name;
    const char* restarted;  // "server" or "client"
};

void PrintTo(const Restart& restart, std::ostream* out)
{
    *out << restart.restarted;
}

class NetworkRestartRelayTest : public NetworkLinkChangeTest, public ::testing::WithParamInterface<Restart> {};

// A program restarted on its port (the server on its own, the client behind the relay's fixed
// address) while the relay holds its old self's table updates and acknowledgements, which come
// once the new link is made: the copies take the new program's values, and the link settles.
TEST_P(NetworkRestartRelayTest, TheNewProgramsTableIsTakenAndTrafficSettles)
{
    const std::string restarted = GetParam().restarted;
    MakeNodes(1);
    const std::uint16_t serverPort = PortOf("server");
    NetTest::LossyRelay relay(serverPort, {.maxDelayMs = 10}, 98);
    const std::string connect = "client.Connect(\"127.0.0.1\", " + std::to_string(relay.Port()) + ", {})";
    // As the demo does: a link lost or a join turned down (a restarted client waits for its old
    // self's slot to time out) is tried again.
    Run("client.DisconnectParent = function() { ::left++; " + connect + "; };"
        "client.ConnectReject = function(v, r) { " + connect + "; };");
    ASSERT_TRUE(True(connect));
    ASSERT_TRUE(Play("joins == 1", 20s));
    // Many versions of both tables, so the old program's stand well ahead of the new one's.
    Play("", 1s, "server.table_this.s0 <- \"v\" + ::tick; client.table_this.c0 <- \"w\" + ::tick; ::tick++", 1);
    ASSERT_TRUE(Play("client.table_parent.s0 == server.table_this.s0 && server.table_child[0].c0 == client.table_this.c0", 10s));

    relay.Hold(true);
    Play("", 500ms, "server.table_this.s0 <- \"v\" + ::tick; client.table_this.c0 <- \"w\" + ::tick; ::tick++", 1);
    if (restarted == "server") {
        Run("server.Init(" + std::to_string(serverPort) + ", 1); server.table_this.s0 <- \"new\";");
    } else {
        Run("client.Init(0, 0); client.table_this.c0 <- \"new\";"
            "client.ConnectReject = function(v, r) { " + connect + "; };" + connect + ";");
    }
    relay.Hold(false);
    ASSERT_TRUE(Play("joins == 2 && accepted == 2", 20s)) << "joins " << Int("joins") << ", accepted " << Int("accepted");
    // The old program's datagrams come 1.5 to 4 s late, after the new link began.
    Play("", 1500ms);
    relay.Release();
    const std::string converged = restarted == "server" ? "client.table_parent.s0 == \"new\" && server.table_child[0].c0 == client.table_this.c0"
                                                        : "server.table_child[0].c0 == \"new\" && client.table_parent.s0 == server.table_this.s0";
    EXPECT_TRUE(Play(converged, 10s)) << "client.table_parent.s0 " << Text("client.table_parent.s0 + \"\"")
                                      << ", server.table_child[0].c0 " << Text("server.table_child[0].c0 + \"\"");
    Play("", 1s);
    EXPECT_TRUE(True(converged)) << "the copies did not stay with the new program's values";
    const std::uint64_t before = relay.CarriedData();
    Play("", 2s);
    const std::uint64_t carried = relay.CarriedData() - before;
    std::printf("a settled link carried %llu data datagrams in 2 s\n", static_cast<unsigned long long>(carried));
    // Nothing changes and nothing is sent: only a stray resend or acknowledgement may pass.
    EXPECT_LT(carried, 10u) << "traffic did not settle";
}

INSTANTIATE_TEST_SUITE_P(Restarts, NetworkRestartRelayTest,
                         ::testing::Values(Restart{"Server", "server"}, Restart{"Client", "client"}),
                         [](const ::testing::TestParamInfo<Restart>& info) { return std::string(info.param.name); });

// A client program restarted on its fixed port 10 s after the old one left is a new peer: its
// first messages are taken, whatever numbers the old one used.
TEST_F(NetworkLinkChangeTest, AChildRestartedOnItsPortLongAfterItLeftIsHeardFromItsFirstMessage)
{
    Run("server <- orrery.NetworkServer(); client <- orrery.NetworkClient();");
    Run("ok <- server.Init(0, 1) && client.Init(0, 0);");
    ASSERT_TRUE(True("ok"));
    Messaging();
    const std::uint16_t clientPort = PortOf("client");
    const std::string connect = "client.Connect(\"127.0.0.1\", " + std::to_string(PortOf("server")) + ", {})";
    ASSERT_TRUE(True(connect));
    ASSERT_TRUE(Play("joins == 1", 20s));
    Play("", 1s, "Send()");
    ASSERT_TRUE(Play("up.answers.len() == up.sent && down.answers.len() == down.sent", 20s));

    // The program ends (its node goes with it, leaving aloud) and starts again on its port.
    Run("client = null; collectgarbage();");
    ASSERT_TRUE(Play("gone == 1", 10s));
    Play("", 10s);
    Run("client = orrery.NetworkClient(); ok = client.Init(" + std::to_string(clientPort) + ", 0);");
    ASSERT_TRUE(True("ok")) << "the port is taken";
    Messaging();
    Run("joins = 1; accepted = 1;");
    ASSERT_TRUE(True(connect));
    ASSERT_TRUE(Play("joins == 2 && accepted == 2", 20s));
    EXPECT_TRUE(True("client.SendToParentSync({ n = -1, link = 2 })")) << "the new program's first message";
    Play("", 2s, "Send()");
    ASSERT_TRUE(Play("up.answers.len() == up.sent && down.answers.len() == down.sent", 20s));
    ExpectNothingWrong();
    ExpectTheLastLinkWhole();
}

}  // namespace
