// Acknowledged sends over slow, lossy paths that a join completes over (1.5 s and 2 s each way,
// four datagrams in ten lost): a send answers false only when none of its copies was taken, or
// every acknowledgement of those taken was lost, also on a link just made, before a round trip
// was timed. Real nodes and transports on 127.0.0.1, each client joined through a relay of its
// own; the two paths run side by side.

#include "tests/network/node/RelayedPairFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Path {
    const char* name;
    std::uint32_t eachWayMs;
    std::uint32_t seed;
};
const Path kPaths[] = {{"1.5 s each way", 1500, 41}, {"2 s each way", 2000, 42}};
constexpr std::size_t kPathCount = std::size(kPaths);
constexpr int kSends = 20;

// Two pairs side by side, one a path; the fixture's own pair is not used.
class NetworkSlowPathSendTest : public NetTest::RelayedPairFixture {
protected:
    // For every path k: a server `s<k>` of one slot and a client `c<k>` joined to it through a
    // relay that holds every datagram the path's time, losing none while they join. Each node's
    // script notes the numbers of the messages it hears (`up<k>` at the server, `down<k>` at the
    // client).
    void JoinAll()
    {
        std::string all = "true";
        for (std::size_t k = 0; k < kPathCount; ++k) {
            const std::string s = "s" + std::to_string(k);
            const std::string c = "c" + std::to_string(k);
            Run(s + " <- orrery.NetworkServer(); " + c + " <- orrery.NetworkClient();");
            ASSERT_TRUE(Int(s + ".Init(0, 1) && " + c + ".Init(0, 0) ? 1 : 0") == 1);
            Run("joined" + std::to_string(k) + " <- false; up" + std::to_string(k) + " <- {}; down" + std::to_string(k) +
                " <- {};" + c + ".ConnectComplete = function(i, v, r) { ::joined" + std::to_string(k) + " = true; };" + s +
                ".ConnectRequest = function(i, v, q, r) { return true; };" + s + ".ReceiveFromChild = function(i, t) { ::up" +
                std::to_string(k) + "[t.n] <- true; };" + c + ".ReceiveFromParent = function(t) { ::down" + std::to_string(k) +
                "[t.n] <- true; };");
            const auto server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), s);
            ASSERT_TRUE(server);
            relays.push_back(std::make_unique<NetTest::LossyRelay>(
                dynamic_cast<GX4::UDP&>(*server->Transport()).OwnEndpoint().Port(),
                NetTest::LossyRelay::Weather{.hold = 1.0, .holdMs = kPaths[k].eachWayMs}, kPaths[k].seed));
            ASSERT_TRUE(True(c + ".Connect(\"127.0.0.1\", " + std::to_string(relays.back()->Port()) + ", {})"));
            // Joined, and the delay measured at both ends.
            all += " && joined" + std::to_string(k) + " && " + s + ".GetChildDelay(0) < 100000 && " + c +
                   ".GetParentDelay() < 100000";
        }
        ASSERT_TRUE(Play(all, 40s)) << all;
        for (std::size_t k = 0; k < kPathCount; ++k) {
            std::printf("%s: delay %d ms at the server, %d ms at the client\n", kPaths[k].name,
                        Int("s" + std::to_string(k) + ".GetChildDelay(0)"), Int("c" + std::to_string(k) + ".GetParentDelay()"));
        }
    }

    void TearDown() override
    {
        Run("s0 <- null; c0 <- null; s1 <- null; c1 <- null; server <- null; client <- null; collectgarbage();");
        relays.clear();
        RelayedPairFixture::TearDown();
    }

    std::vector<std::unique_ptr<NetTest::LossyRelay>> relays;
};

// Both ends send kSends asynchronous messages each, one a tick. The nodes tick fast, so every copy
// of a send goes out before the first acknowledgement can come back, as every copy of a
// synchronous send does: the answer rests on the wait for the last copy's acknowledgement alone.
// Then a synchronous send from each client. No send answers false for a message its peer's script
// heard (with four in ten lost each way and tens of copies taken, every acknowledgement lost
// happens about never).
TEST_F(NetworkSlowPathSendTest, NoSendAnswersFalseForAMessageThatArrived)
{
    JoinAll();
    for (auto& relay : relays) relay->SetLoss(0.4);
    std::string sends = "if (sent < " + std::to_string(kSends) + ") { local n = sent++;";
    std::string answered = "true";
    for (std::size_t k = 0; k < kPathCount; ++k) {
        const std::string K = std::to_string(k);
        Run("upAnswers" + K + " <- {}; downAnswers" + K + " <- {};");
        sends += "c" + K + ".SendToParentAsync({ n = n }, function(ok) { ::upAnswers" + K + "[n] <- ok; });" + "s" + K +
                 ".SendToChildAsync(0, { n = n }, function(ok) { ::downAnswers" + K + "[n] <- ok; });";
        answered += " && upAnswers" + K + ".len() == " + std::to_string(kSends) + " && downAnswers" + K +
                    ".len() == " + std::to_string(kSends);
    }
    sends += "}";
    Run("sent <- 0;");
    ASSERT_TRUE(Play(answered, 40s, sends, 2ms)) << "not every send answered";
    for (std::size_t k = 0; k < kPathCount; ++k) {
        const std::string K = std::to_string(k);
        Run("syncSaid" + K + " <- c" + K + ".SendToParentSync({ n = 1000 });");
    }
    // Copies still on their way arrive.
    Play("", 2500ms);
    for (std::size_t k = 0; k < kPathCount; ++k) {
        SCOPED_TRACE(kPaths[k].name);
        const std::string K = std::to_string(k);
        Run("falseHeard <- 0; falses <- 0;"
            "foreach (n, ok in upAnswers" + K + ") { if (!ok) { falses++; if (n in up" + K + ") falseHeard++; } }"
            "foreach (n, ok in downAnswers" + K + ") { if (!ok) { falses++; if (n in down" + K + ") falseHeard++; } }"
            "if (!syncSaid" + K + ") { falses++; if (1000 in up" + K + ") falseHeard++; }");
        std::printf("%s: %d of %d sends answered false, %d of them heard\n", kPaths[k].name, Int("falses"),
                    2 * kSends + 1, Int("falseHeard"));
        EXPECT_EQ(Int("falseHeard"), 0) << "sends answered false for messages that arrived";
    }
}

}  // namespace

// A link just made over a path of 1.5 s each way has timed no round trip yet: the round trip of
// its own join stands for it. The client sends at once once joined (its ConnectComplete has just
// run); its message is taken, and the send answers true.
TEST_F(NetworkSlowPathSendTest, ASendOnALinkJustMadeAnswersTrueWhenItsMessageIsTaken)
{
    Join(GX4::TransportTiming{}, NetTest::LossyRelay::Weather{.hold = 1.0, .holdMs = 1500}, 43);
    ASSERT_GT(Int("client.GetParentDelay()"), 100000) << "a round trip was timed before the send";
    Run("heard <- {}; server.ReceiveFromChild = function(i, t) { ::heard[t.n] <- true; };");
    Run("said <- client.SendToParentSync({ n = 1 });");
    Play("1 in heard", 5s);
    std::printf("send said %s, %s\n", True("said") ? "true" : "false", True("1 in heard") ? "heard" : "not heard");
    ASSERT_TRUE(True("1 in heard")) << "the message never arrived";
    EXPECT_TRUE(True("said")) << "the send answered false for a message that arrived";
}
