// A sign of life is new: a peer that dies without a word is let go after the rounds without a
// sign of life that close a link, however long the network goes on delivering late copies of what
// it sent before.

#include "network/transport/UDP.h"
#include "tests/network/support/LoopbackNode.h"
#include "tests/network/support/LossyRelay.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kStretch = TestSupport::kTimingFactor;
constexpr std::uint32_t kRoundMs = 200 * kStretch;

struct Death {
    const char* name;
    bool serverDies;  // else the client
};

// Through a relay on 127.0.0.1 that delivers every datagram once more up to 30 rounds late, the
// dying end sends data for 15 rounds, then dies with its notices lost; the late copies of its data
// go on coming for 30 rounds after.
TEST(TransportDeadPeerTest, LateCopiesOfADeadPeersDataKeepNoLink)
{
    const Death deaths[] = {{"the client dies", false}, {"the server dies", true}};
    for (const Death& death : deaths) {
        SCOPED_TRACE(death.name);
        auto server = std::make_unique<NetTest::LoopbackNode>(1, kRoundMs);
        NetTest::LossyRelay relay(server->port, {.lateCopy = 1, .lateCopyMinMs = kRoundMs, .lateCopyMaxMs = 30 * kRoundMs}, 5);
        auto client = std::make_unique<NetTest::LoopbackNode>(0, kRoundMs);
        ASSERT_TRUE(client->udp->Connect("127.0.0.1", relay.Port(), nullptr, 0));
        ASSERT_TRUE(client->callback.WaitFor("complete", 1, 10000ms));
        ASSERT_TRUE(server->callback.WaitFor("request", 1, 10000ms));
        const std::uint8_t payload[] = {1, 2, 3, 4};
        const auto sendingEnds = Clock::now() + std::chrono::milliseconds(15 * kRoundMs);
        while (Clock::now() < sendingEnds) {
            if (death.serverDies) {
                server->udp->SendToChild(0, payload, sizeof payload);
            } else {
                client->udp->SendToParent(payload, sizeof payload);
            }
            std::this_thread::sleep_for(10ms);
        }
        // Nothing it sends from now on arrives, its leave or disconnect notice neither.
        const auto died = Clock::now();
        if (death.serverDies) {
            relay.CutTowardChild(true);
            server->udp->Close();
        } else {
            relay.CutTowardParent(true);
            client->udp->Close();
        }
        NetTest::RecordingCallback& survivor = death.serverDies ? client->callback : server->callback;
        ASSERT_TRUE(survivor.WaitFor(death.serverDies ? "parent-gone" : "child-gone", 1, 60000ms));
        const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - died);
        std::printf("%s: let go %lld ms after it died (rounds of %u ms)\n", death.name, static_cast<long long>(after.count()), kRoundMs);
        // Ten rounds without a sign of life, and one more the dying end's last probe may have begun.
        EXPECT_LT(after, std::chrono::milliseconds(13 * kRoundMs)) << "late copies of its data kept it";
        EXPECT_GT(relay.Doubled(), 100u);
    }
}

}  // namespace
