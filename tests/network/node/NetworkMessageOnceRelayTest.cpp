// Script messages between a server and a client joined through the tests' relay on 127.0.0.1:
// each is taken once however slowly its sender ticks and however long its acknowledgements are
// lost.

#include "tests/network/node/RelayedPairFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace std::chrono_literals;

class NetworkMessageOnceRelayTest : public NetTest::RelayedPairFixture {};

// The server's frames take 45 ms (about 20 ticks a second, so its asynchronous sends resend for
// over 11 s) and everything the client sends is lost for 9 s, its acknowledgements too, while the
// link lives: every message reaches the client's script once, and every send answers true once
// the path is back.
TEST_F(NetworkMessageOnceRelayTest, AMessageResentByASlowSenderIsTakenOnce)
{
    GX4::TransportTiming timing;
    timing.joinPauseMs = 32;
    timing.missLimit = 60;  // the link outlives the silence even on a loaded machine
    Join(timing, {.maxDelayMs = 10}, 102);
    Run("heard <- {}; twice <- 0; answers <- {}; sent <- 0;"
        "client.ReceiveFromParent = function(t) { if (t.n in ::heard) ::twice++; else ::heard[t.n] <- true; };"
        "function Send() { if (::sent < 20) { local n = ::sent++;"
        "  server.SendToChildAsync(0, { n = n }, function(ok) { ::answers[n] <- ok; }); } }");
    relay->CutTowardParent(true);
    const auto cut = std::chrono::steady_clock::now();
    ASSERT_TRUE(Play("sent == 20", 10s, "Send()", 45ms));
    // The cut lasts 9 s whatever the machine's load: longer than the receiver once remembered a
    // message, shorter than the sender resends it.
    while (std::chrono::steady_clock::now() - cut < 9s) Play("", 100ms, "", 45ms);
    relay->CutTowardParent(false);
    ASSERT_TRUE(Play("answers.len() == 20", 30s, "", 45ms)) << Int("answers.len()") << " of 20 sends answered";
    Play("", 1s, "", 45ms);
    std::printf("%d messages heard, %d of them again\n", Int("heard.len()"), Int("twice"));
    EXPECT_EQ(Int("heard.len()"), 20);
    EXPECT_EQ(Int("twice"), 0) << "messages reached the script twice";
    Run("falses <- 0; foreach (n, ok in answers) if (!ok) falses++;");
    EXPECT_EQ(Int("falses"), 0) << "sends answered false";
    EXPECT_EQ(Int("joins"), 1);
    EXPECT_EQ(Int("gone"), 0);
}

}  // namespace
