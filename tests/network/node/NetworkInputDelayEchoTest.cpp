// A script server's input delay of a child is the round trip of its own probes: a hostile child
// answering them with echoes of times the server never sent leaves the script reading the path.

#include "network/node/Node.h"
#include "network/transport/UDP.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/support/EchoingChild.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class NetworkInputDelayEchoTest : public EngineTests::EngineFixture {};

struct Echoes {
    const char* name;
    std::uint32_t behindMs;  // each probe is answered first with an echo this much older
    bool creeps;             // else every answer after the first echoes the last and 1 ms
};

TEST_F(NetworkInputDelayEchoTest, AHostileChildsEchoesLeaveTheInputDelayOfThePath)
{
    const Echoes cases[] = {
        {"a minute-old echo before each honest one", 60000, false},
        {"the last echo and 1 ms", 0, true},
    };
    for (const Echoes& e : cases) {
        SCOPED_TRACE(e.name);
        Run("node <- orrery.NetworkServer(); ok <- node.Init(0, 1); node.ConnectRequest = function(i, v, q, r) { return true; };");
        ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
        const auto node = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "node");
        auto& udp = dynamic_cast<GX4::UDP&>(*node->Transport());
        std::mutex lock;
        std::optional<std::uint32_t> lastEcho;
        NetTest::EchoingChild hostile([&](std::uint32_t time) {
            std::lock_guard guard(lock);
            const std::vector<std::uint32_t> echoes =
                e.creeps ? std::vector<std::uint32_t>{lastEcho ? *lastEcho + 1 : time} : std::vector<std::uint32_t>{time - e.behindMs, time};
            lastEcho = echoes.back();
            return echoes;
        });
        const auto tick = [&] {
            Engine().Tick();
            std::this_thread::sleep_for(16ms);
        };
        ASSERT_TRUE(hostile.Join(udp.OwnEndpoint().Port(), udp.GetSessionId(), 5000ms, tick)) << "the hostile child never joined";
        // Eight probe rounds of a second, read as the script reads them.
        int largest = 0;
        int inputDelay = 0;
        const auto end = std::chrono::steady_clock::now() + 8s;
        while (std::chrono::steady_clock::now() < end) {
            tick();
            inputDelay = Engine().Evaluate("node.GetInputDelay(1)").Cast<int>();
            if (inputDelay != static_cast<int>(GX4::UDP::kDelayUnknown)) largest = std::max(largest, inputDelay);
        }
        EXPECT_NE(inputDelay, static_cast<int>(GX4::UDP::kDelayUnknown)) << "the honest echoes were not timed";
        // Loopback takes a few milliseconds on a loaded machine.
        EXPECT_LT(largest, 40 * TestSupport::kTimingFactor);
        Run("node = null;");
        Engine().Tick();
    }
}

}  // namespace
