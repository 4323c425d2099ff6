// A server's acknowledged send to a child it has accepted but never heard on the link: the
// acceptances are lost on the way, so the child never holds the link and nothing of it comes back.
// The link has shown no way back, and the send waits for nothing beyond its copies. Real nodes
// and transports on 127.0.0.1, the child joined through the tests' relay.

#include "network/transport/TransportDatagrams.h"
#include "tests/network/node/RelayedPairFixture.h"
#include "tests/support/MachinePace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A Sync send's 17 copies, each more than 128 ms after the one before.
constexpr auto kCopies = 2200ms;

struct Path {
    const char* name;
    std::uint32_t eachWayMs;
};

const Path kPaths[] = {{"Loopback", 0}, {"FortyFiveMillisecondsEachWay", 45}};

class NetworkLostAcceptanceSendTest : public NetTest::RelayedPairFixture, public ::testing::WithParamInterface<Path> {};

// The server's script sends on the tick after its ConnectRequest answered true, as a game that
// greets each new player would.
TEST_P(NetworkLostAcceptanceSendTest, ASendToAChildNeverHeardOnItsLinkWaitsForNothingBeyondItsCopies)
{
    const Path& path = GetParam();
    Run("server <- orrery.NetworkServer(); client <- orrery.NetworkClient();");
    ASSERT_TRUE(True("server.Init(0, 1) && client.Init(0, 0)"));
    Run("asked <- 0; server.ConnectRequest = function(i, v, q, r) { ::asked++; return true; };");
    const auto server = NodeOf("server");
    relay = std::make_unique<NetTest::LossyRelay>(dynamic_cast<GX4::UDP&>(*server->Transport()).OwnEndpoint().Port(),
                                                  NetTest::LossyRelay::Weather{.hold = 1.0, .holdMs = path.eachWayMs}, 5);
    relay->DropKind(static_cast<int>(GX4::PacketKind::AcceptFragment));
    ASSERT_TRUE(True("client.Connect(\"127.0.0.1\", " + std::to_string(relay->Port()) + ", {})"));
    ASSERT_TRUE(Play("asked == 1", 10s));
    Engine().Tick();
    ASSERT_EQ(server->Transport()->GetChildState(0), 0u) << "the server did not accept the child";

    TestSupport::PacedLimit paced;
    const auto start = Clock::now();
    const bool said = True("server.SendToChildSync(0, { n = 1 })");
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::printf("%s: the send answered %s after %lld ms\n", path.name, said ? "true" : "false",
                static_cast<long long>(held.count()));
    EXPECT_FALSE(said) << "the child never held the link";
    EXPECT_LT(held, paced.Limit(kCopies, 800ms)) << "the send waited past its copies for a child never heard";
}

INSTANTIATE_TEST_SUITE_P(Paths, NetworkLostAcceptanceSendTest, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

}  // namespace
