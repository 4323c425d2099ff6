// A server's slot for a client joined through the tests' relay on 127.0.0.1 times out while the
// client still hears the server: once the path back is open, the client learns its slot has
// ended at its next probe, whatever late copies of the server's datagrams come after.

#include "network/transport/TransportDatagrams.h"
#include "tests/network/node/RelayedPairFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;

class NetworkEndedSlotRelayTest : public NetTest::RelayedPairFixture {};

TEST_F(NetworkEndedSlotRelayTest, TheChildOfAnEndedSlotLearnsItAtItsNextProbe)
{
    GX4::TransportTiming timing;
    timing.probeBaseMs = 200;
    timing.joinPauseMs = 32;
    // The client would give up on a silent parent only after many more rounds than the server.
    GX4::TransportTiming patient = timing;
    patient.missLimit = 40;
    Join(timing, patient, {.maxDelayMs = 10}, 104);
    Run("server.table_this.a <- 1; n <- 0;");
    const std::string traffic = "server.table_this.a = ++::n;";
    Play("", 1s, traffic);

    // The server hears nothing of the client and times its slot out; its last probes and table
    // updates are held back, to come once the slot has ended.
    relay->CutTowardParent(true);
    // Not stretched by the timing factor: the server's slot times out by its own clock, and the
    // hold must begin before it does.
    for (const auto cutUntil = std::chrono::steady_clock::now() + 600ms; std::chrono::steady_clock::now() < cutUntil;) {
        Run(traffic);
        Engine().Tick();
        std::this_thread::sleep_for(16ms);
    }
    relay->Hold(true);
    ASSERT_TRUE(Play("gone == 1", 20s, traffic)) << "the server's slot did not time out";
    ASSERT_EQ(Int("left"), 0) << "the client lost the link before the server did";
    relay->CutTowardParent(false);
    relay->Hold(false);
    relay->Release();
    const std::uint64_t before = relay->CarriedTowardParent(static_cast<std::uint8_t>(GX4::PacketKind::ChildProbe));
    ASSERT_TRUE(Play("left == 1", 20s)) << "the client never learned its slot ended";
    const std::uint64_t probes =
        relay->CarriedTowardParent(static_cast<std::uint8_t>(GX4::PacketKind::ChildProbe)) - before;
    std::printf("the client sent %llu probes after its slot ended before it learned so (%llu datagrams held back)\n",
                static_cast<unsigned long long>(probes), static_cast<unsigned long long>(relay->Held()));
    EXPECT_GT(relay->Held(), 0u);
    // Its next probe, and one more that may have been on its way.
    EXPECT_LE(probes, 2u) << "the client went on probing a slot that had ended";
}

}  // namespace
