// Acknowledged sends to a peer that keeps its link alive with its own probes but acknowledges
// nothing, and answers none of the sender's probes or each of them 7.5 s late. A send waits for
// its last copy's answer only as long as the link has shown an answer can take, and never longer
// than the slowest path a join completes over: however the peer answers, a Sync send holds the
// game thread no longer than that. Real nodes and transports on 127.0.0.1, the peer's part played
// by the tests' relay, which loses (or holds) what such a peer would not send (or send late).

#include "network/node/NodeMessages.h"
#include "network/transport/TransportDatagrams.h"
#include "network/transport/TransportTiming.h"
#include "tests/network/node/RelayedPairFixture.h"
#include "tests/support/MachinePace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A Sync send's 17 copies, each more than 128 ms after the one before.
constexpr auto kCopies = 2200ms;
// The longest a send waits past its last copy: two round trips of the slowest path a join
// completes over, and a resend interval.
const auto kLongestLastCopyWait =
    std::chrono::milliseconds(2 * GX4::TransportTiming{}.joinAttempts * GX4::TransportTiming{}.joinPauseMs + 128);
// An Async send gives up in the tick its counter reaches 257, once its wait is over.
constexpr int kAsyncGiveUpTicks = 257;
constexpr std::uint32_t kLateMs = 7500;

struct Row {
    const char* name;
    bool fromServer;            // the server sends to its child; else the client to its parent
    std::uint32_t answersLate;  // 0: the peer answers none of the sender's probes; else each this late (ms)
    bool async;
    bool joinerMeanwhile;       // a second client joins the server while the send waits
    // Sync: what the send may hold the game thread; Async: how long past its give-up tick the
    // function may come. Both before an allowance for a loaded machine.
    std::chrono::milliseconds promised;
};

const Row kRows[] = {
    {"ServerToChildThatAnswersNoProbe", true, 0, false, true, kCopies},
    {"ClientToParentThatAnswersNoProbe", false, 0, false, false, kCopies},
    {"ServerToChildThatAnswersLate", true, kLateMs, false, false, kCopies + kLongestLastCopyWait},
    {"ClientToParentThatAnswersLate", false, kLateMs, false, false, kCopies + kLongestLastCopyWait},
    {"ServerToChildThatAnswersNoProbeAsync", true, 0, true, false, 0ms},
    {"ClientToParentThatAnswersNoProbeAsync", false, 0, true, false, 0ms},
};

// Whether a datagram carries a node's acknowledgement: data of the link (a child's toward its
// parent, a parent's toward its child) whose message is an Ack.
bool IsAcknowledgement(bool towardParent, const std::vector<std::uint8_t>& bytes)
{
    const auto kind = static_cast<std::uint8_t>(towardParent ? GX4::PacketKind::ChildLinkData : GX4::PacketKind::ParentLinkData);
    const std::size_t header = towardParent ? GX4::kChildLinkDataHeader : GX4::kParentLinkDataHeader;
    return bytes.size() > header && bytes[0] == kind && bytes[header] == Orrery::NodeMessages::Ack;
}

class NetworkUnansweredSendTest : public NetTest::RelayedPairFixture, public ::testing::WithParamInterface<Row> {
protected:
    // A server of four slots and a client joined to it through the relay, which from the start
    // plays the receiving end's part: its acknowledgements are lost, and its answers to the
    // sender's probes lost or held late, so no round trip of the link is timed before the send
    // (or only the late ones).
    void JoinHostile(const Row& row)
    {
        Run("server <- orrery.NetworkServer(); client <- orrery.NetworkClient();");
        ASSERT_TRUE(True("server.Init(0, 4) && client.Init(0, 0)"));
        Run("joined <- false; heard <- {};"
            "client.ConnectComplete = function(i, v, r) { ::joined = true; };"
            "server.ConnectRequest = function(i, v, q, r) { return true; };"
            "server.ReceiveFromChild = function(i, t) { ::heard[t.n] <- true; };"
            "client.ReceiveFromParent = function(t) { ::heard[t.n] <- true; };");
        const auto server = NodeOf("server");
        relay = std::make_unique<NetTest::LossyRelay>(dynamic_cast<GX4::UDP&>(*server->Transport()).OwnEndpoint().Port(),
                                                      NetTest::LossyRelay::Weather{}, 9);
        // The receiving end is the client when the server sends, else the server.
        const bool receiverSendsTowardParent = row.fromServer;
        relay->LoseWhen([receiverSendsTowardParent](bool towardParent, const std::vector<std::uint8_t>& bytes) {
            return towardParent == receiverSendsTowardParent && IsAcknowledgement(towardParent, bytes);
        });
        const int probeAnswer = static_cast<int>(row.fromServer ? GX4::PacketKind::ParentProbeAnswer : GX4::PacketKind::ChildProbeAnswer);
        if (row.answersLate == 0) {
            relay->DropKind(probeAnswer);
        } else {
            relay->HoldKind(probeAnswer, row.answersLate);
        }
        ASSERT_TRUE(True("client.Connect(\"127.0.0.1\", " + std::to_string(relay->Port()) + ", {})"));
        ASSERT_TRUE(Play("joined", 20s));
    }

    std::string Delay(const Row& row) { return row.fromServer ? "server.GetChildDelay(0)" : "client.GetParentDelay()"; }
    std::string Send(const Row& row) { return row.fromServer ? "server.SendToChildSync(0, { n = 1 })" : "client.SendToParentSync({ n = 1 })"; }

    void TearDown() override
    {
        Run("joiner <- null; collectgarbage();");
        RelayedPairFixture::TearDown();
    }
};

TEST_P(NetworkUnansweredSendTest, HoldsNoLongerThanTheLinkHasShownAnAnswerCanTake)
{
    const Row& row = GetParam();
    JoinHostile(row);
    if (row.answersLate != 0) {
        // The late answers are timed: the link shows round trips of 7.5 s.
        ASSERT_TRUE(Play(Delay(row) + " > " + std::to_string(row.answersLate - 500) + " && " + Delay(row) + " < 100000", 20s))
            << "the late answers were never timed: delay " << Int(Delay(row));
    }
    std::printf("%s: delay %d ms before the send\n", row.name, Int(Delay(row)));
    TestSupport::PacedLimit paced;

    if (row.async) {
        Run(std::string("answers <- [];") + (row.fromServer ? "server.SendToChildAsync(0" : "client.SendToParentAsync(") +
            (row.fromServer ? ", " : "") + "{ n = 1 }, function(ok) { ::answers.append(ok); });");
        for (int tick = 0; tick < kAsyncGiveUpTicks && !True("answers.len() > 0"); ++tick) {
            Engine().Tick();
            std::this_thread::sleep_for(16ms);
        }
        ASSERT_FALSE(True("answers.len() > 0")) << "the send gave up before its last copy";
        const auto givenUpTick = Clock::now();
        ASSERT_TRUE(Play("answers.len() > 0", 40s)) << "the send never answered";
        const auto past = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - givenUpTick);
        std::printf("%s: the function came %lld ms past the give-up tick\n", row.name, static_cast<long long>(past.count()));
        EXPECT_FALSE(True("answers[0]"));
        EXPECT_LT(past, paced.Limit(row.promised, 1000ms)) << "the send waited past its last copy as for an answer that cannot come";
        return;
    }

    if (row.joinerMeanwhile) {
        Run("joiner <- orrery.NetworkClient(); joiner.Init(0, 0); joinerJoined <- false; joinerTurnedAway <- false;"
            "joiner.ConnectComplete = function(i, v, r) { ::joinerJoined = true; };"
            "joiner.ConnectReject = function(v, r) { ::joinerTurnedAway = true; };");
        const auto server = NodeOf("server");
        ASSERT_TRUE(True("joiner.Connect(\"127.0.0.1\", " +
                         std::to_string(dynamic_cast<GX4::UDP&>(*server->Transport()).OwnEndpoint().Port()) + ", {})"));
    }
    const auto start = Clock::now();
    const bool said = True(Send(row));
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::printf("%s: the send answered %s after %lld ms\n", row.name, said ? "true" : "false", static_cast<long long>(held.count()));
    EXPECT_FALSE(said) << "nothing was acknowledged";
    EXPECT_LT(held, paced.Limit(row.promised, 800ms)) << "the send held the game thread past what the link has shown";
    if (row.joinerMeanwhile) {
        // The server's script answers the joiner once its game thread is free again.
        ASSERT_TRUE(Play("joinerJoined || joinerTurnedAway", 20s));
        EXPECT_TRUE(True("joinerJoined")) << "a client joining meanwhile was turned away";
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, NetworkUnansweredSendTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
