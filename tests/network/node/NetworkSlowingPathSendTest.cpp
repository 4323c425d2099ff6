// An acknowledged send over a path that has just slowed down: the link's average delay lags the
// path for many probe rounds, so the wait for the last copy's answer goes by the slowest round
// trip the link measured lately. A send answers false only when none of its copies was taken.
// Real nodes and transports on 127.0.0.1, the client joined through the tests' relay.

#include "tests/network/node/RelayedPairFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

class NetworkSlowingPathSendTest : public NetTest::RelayedPairFixture {};

// The pair plays over loopback for as many probe rounds as the delay averages (their round trips
// near 0), then the relay holds every datagram 2 s each way. Once the first round trip of the slow
// path is timed, the client's average delay shows a thirty-second of it, and a few more while a
// synchronous send has every copy out before the first acknowledgement can come back. A minute
// of play is long for a test; a shorter one averages fewer round trips and does not show it.
TEST_F(NetworkSlowingPathSendTest, ASendOverAPathThatSlowedAnswersTrueForAMessageThatArrived)
{
    Join(GX4::TransportTiming{}, NetTest::LossyRelay::Weather{}, 7);
    Run("heard <- {}; server.ReceiveFromChild = function(i, t) { ::heard[t.n] <- true; };");
    Play("", 34s);
    const int fast = Int("client.GetParentDelay()");
    relay->SetHold(1.0, 2000);
    ASSERT_TRUE(Play("client.GetParentDelay() > " + std::to_string(fast + 300) + " && client.GetParentDelay() < 100000", 15s));
    const int averaged = Int("client.GetParentDelay()");
    Run("said <- client.SendToParentSync({ n = 1 });");
    // Copies still on their way arrive.
    Play("1 in heard", 6s);
    std::printf("delay %d ms before, %d ms averaged after the first slow round trip; send said %s, %s\n", fast,
                averaged, True("said") ? "true" : "false", True("1 in heard") ? "heard" : "not heard");
    ASSERT_TRUE(True("1 in heard")) << "the message never arrived";
    EXPECT_TRUE(True("said")) << "the send answered false for a message that arrived";
}

}  // namespace
