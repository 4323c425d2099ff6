#include "host/udp/UdpSocket.h"
#include "network/transport/UDP.h"
#include "tests/network/support/RecordingCallback.h"
#include "tests/network/support/ScriptedParent.h"
#include "tests/support/MachinePace.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using GX4::UDP;
using namespace std::chrono_literals;

std::vector<std::uint8_t> Text(const std::string& text)
{
    return std::vector<std::uint8_t>(text.c_str(), text.c_str() + text.size() + 1);
}

// A joining node on a real socket of 127.0.0.1 answered by a Python parent. Each scenario sends
// something that is not the join's answer first, then the honest answer every half second: the
// honest answer is what the join ends with, within a second or so of its first copy (a join
// gives up after about 4.6 s).
TEST(TransportJoinAnswerTest, OnlyTheJoinsOwnAnswerCountsAndAStrayPieceSpoilsNothing)
{
    struct Case {
        const char* scenario;
        const char* outcome;
        std::uint32_t value;
        std::vector<std::uint8_t> data;
    };
    const Case cases[] = {
        {"other-token", "complete", 7, Text("welcome")},  // an acceptance of another join first
        {"stray-accept", "complete", 7, Text("welcome")}, // one acceptance piece of 600 bytes first
        {"stray-reject", "reject", 5, Text("full")},      // one rejection piece of 600 bytes first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        NetTest::ScriptedParent parent(c.scenario);
        ASSERT_NE(parent.Port(), 0);
        NetTest::RecordingCallback callback;
        {
            UDP client;
            client.SetReceiveCallback(&callback);
            ASSERT_TRUE(client.Open(0, 0, nullptr));
            TestSupport::PacedLimit paced;
            const auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(client.Connect("127.0.0.1", parent.Port(), "hello", 6));
            // Long enough to see what a join that misses its answer ends with.
            const auto limit = start + TestSupport::Scaled(std::chrono::milliseconds(8000));
            while (callback.Events().empty() && std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(5ms);
            }
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            const auto events = callback.Events();
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].what, c.outcome) << "value " << events[0].value << " after " << elapsed.count() << " ms";
            EXPECT_EQ(events[0].value, c.value);
            EXPECT_EQ(events[0].data, c.data);
            EXPECT_LT(elapsed, paced.Limit(std::chrono::milliseconds(0), std::chrono::milliseconds(3000)));
        }
    }
}

}  // namespace
