// An invitation moves a join only when it carries the joining attempt's own secret: a blind
// forger who sends invitations in the name of the server a player joins (a full server that
// redirects it, or one over a slow path) keeps no one out. Real transports on 127.0.0.1, the
// forgeries through a raw socket (root here; skipped aloud otherwise).

#include "network/transport/UDP.h"
#include "tests/network/support/ForgedSource.h"
#include "tests/network/support/LossyRelay.h"
#include "tests/network/support/RecordingCallback.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace {

using GX4::PacketKind;
using GX4::UDP;
using Clock = std::chrono::steady_clock;

// A transport of default timing with its threads on 127.0.0.1 that accepts every request.
struct Node {
    NetTest::RecordingCallback events;
    UDP udp;

    explicit Node(std::uint32_t slots)
    {
        events.onRequest = [this](std::uint32_t i, const std::vector<std::uint8_t>&) { udp.AcceptChild(i, 0, nullptr, 0); };
        udp.SetReceiveCallback(&events);
        EXPECT_TRUE(udp.Open(slots, 0, nullptr));
    }
    Host::Ipv4Endpoint At() const { return {Host::kLoopbackAddress, udp.OwnEndpoint().Port()}; }
    bool WaitJoined(std::chrono::milliseconds within)
    {
        const auto until = Clock::now() + within;
        while (Clock::now() < until) {
            if (udp.IsParentDisconnected() == UDP::Connected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

struct InviteCase {
    const char* name;
    bool full;            // a server of one slot whose child has room: the join follows a redirect
    std::uint32_t holdMs;  // else a server with room behind a relay holding each datagram this long
    std::uint32_t everyMs;  // a forged invitation this often, from the address the player asked
    std::uint32_t withinMs;  // an honest join takes well under this (unscaled)
};

class TransportForgedInviteTest : public testing::TestWithParam<InviteCase> {};

TEST_P(TransportForgedInviteTest, AForgedInvitationKeepsNoPlayerOut)
{
    const InviteCase& c = GetParam();
    Node server(c.full ? 1 : 4);
    std::optional<Node> other;
    if (c.full) {
        other.emplace(2);
        ASSERT_TRUE(other->udp.Connect("127.0.0.1", server.udp.OwnEndpoint().Port(), nullptr, 0));
        ASSERT_TRUE(other->WaitJoined(TestSupport::Scaled(std::chrono::milliseconds(5000))));
        // Its probes tell the server it has room, so the server redirects to it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    std::unique_ptr<NetTest::LossyRelay> relay;
    if (!c.full) relay = std::make_unique<NetTest::LossyRelay>(server.udp.OwnEndpoint().Port(),
                                                               NetTest::LossyRelay::Weather{.hold = 1.0, .holdMs = c.holdMs}, 1);
    const std::uint16_t asked = relay ? relay->Port() : server.udp.OwnEndpoint().Port();
    Node player(0);
    std::atomic<bool> stop{false};
    std::atomic<bool> refused{false};
    std::atomic<int> forged{0};
    std::thread forger([&] {
        std::mt19937_64 random(std::random_device{}());
        const Host::Ipv4Endpoint from{Host::kLoopbackAddress, asked};
        while (!stop) {
            // This version's size with a guessed secret, and an earlier version's single byte.
            for (const GX4::Datagram& invite : {GX4::BuildJoinInvite(random()), GX4::Datagram{4}}) {
                if (!NetTest::SendFromForgedSource(from, player.At(), invite)) {
                    refused = true;
                    return;
                }
                ++forged;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(c.everyMs));
        }
    });
    ASSERT_TRUE(player.udp.Connect("127.0.0.1", asked, nullptr, 0));
    const bool joined = player.WaitJoined(TestSupport::Scaled(std::chrono::milliseconds(c.withinMs)));
    stop = true;
    forger.join();
    if (refused) GTEST_SKIP() << "no raw socket here (needs root or CAP_NET_RAW): the forged source is not tried";
    std::printf("%s: %d forged invitations\n", c.name, forged.load());
    EXPECT_TRUE(joined) << "the forged invitations kept the player out";
    EXPECT_EQ(player.events.Count("reject"), 0u);
    if (other) {
        EXPECT_GE(other->events.Count("request"), 1u) << "the redirect was not followed";
    }
}

const InviteCase kInviteCases[] = {
    {"full server, every 50 ms", true, 0, 50, 8000},
    {"full server, every 500 ms", true, 0, 500, 8000},
    {"slow path of 1.5 s each way, every 500 ms", false, 1500, 500, 20000},
};

INSTANTIATE_TEST_SUITE_P(Cases, TransportForgedInviteTest, testing::ValuesIn(kInviteCases),
                         [](const testing::TestParamInfo<InviteCase>& info) {
                             std::string name;
                             for (const char* ch = info.param.name; *ch != '\0'; ++ch) {
                                 if (std::isalnum(static_cast<unsigned char>(*ch))) name += *ch;
                             }
                             return name;
                         });

}  // namespace
