// A join request proves nothing of its source address: real transports on 127.0.0.1, a player
// joined from a fixed port, and one request that names that port without coming from the
// player (a raw socket forging the source while the player plays, or another program on the
// port after the player's program exited, sending once and reading nothing). Whatever the
// request's token (a step or up to 59 minutes ahead of the clock) and whatever the server's
// script answers, the player keeps its link, and its next run on the port joins at once.

#include "host/os/WallClock.h"
#include "host/udp/UdpSocket.h"
#include "network/transport/UDP.h"
#include "tests/network/support/ForgedSource.h"
#include "tests/network/support/RecordingCallback.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

using GX4::UDP;
using NetTest::RecordingCallback;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSlots = 4;

std::string Said(const RecordingCallback& callback)
{
    std::string said;
    for (const auto& e : callback.Events()) said += e.what + "(" + std::to_string(e.index) + ") ";
    return said;
}

// A free port of 127.0.0.1 for the player's programs to bind one after another.
std::uint16_t FreePort()
{
    Host::UdpSocket probe;
    const std::uint16_t port = probe.Open(0, nullptr);
    probe.Close();
    return port;
}

// One run of the player's program on `port`.
struct Player {
    RecordingCallback events;
    UDP udp;
    explicit Player(std::uint16_t port)
    {
        udp.SetReceiveCallback(&events);
        udp.Open(0, port, nullptr);
    }
    ~Player() { udp.Close(); }
    bool Joined() const { return const_cast<UDP&>(udp).IsParentDisconnected() == UDP::Connected; }
};

struct Server {
    RecordingCallback events;
    UDP udp;
    explicit Server(bool rejectsForged)
    {
        events.onRequest = [this, rejectsForged](std::uint32_t i, const std::vector<std::uint8_t>& request) {
            if (rejectsForged && std::string(request.begin(), request.end()) == "forged") {
                udp.RejectChild(i, 7, "no", 3);
            } else {
                udp.AcceptChild(i, 0, "ok", 3);
            }
        };
        udp.SetReceiveCallback(&events);
        udp.Open(kSlots, 0, nullptr);
    }
    ~Server() { udp.Close(); }
};

// A whole request of the ordered form for `port`'s program, whose token is `aheadMs` ahead of
// the calendar clock; it knows nothing of the player's own token.
GX4::Datagram ForgedRequest(const UDP& server, std::uint64_t aheadMs)
{
    const std::string text = "forged";
    const auto total = static_cast<std::uint32_t>(text.size());
    const std::uint32_t token =
        GX4::NextJoinToken(WallClockMilliseconds() + aheadMs, std::random_device{}(), false, 0);
    return GX4::BuildRequestFragment(server.GetSessionId(), token, 0, GX4::FragmentAt(total, 0), total,
                                     reinterpret_cast<const std::uint8_t*>(text.data()));
}

bool JoinServer(Player& player, const Server& server)
{
    return player.udp.Connect("127.0.0.1", server.udp.OwnEndpoint().Port(), "hi", 2) &&
           player.events.WaitFor("complete", 1, std::chrono::milliseconds(3000));
}

struct Case {
    const char* name;
    std::uint64_t aheadMs;
    // True: forged through a raw socket while the player plays; false: sent once from the port by
    // another program after the player's program exited.
    bool whilePlaying;
    bool serverRejects;
};

const Case kCases[] = {
    {"forged while playing one step ahead", 64, true, false},
    {"forged while playing 40 s ahead", 40'000, true, false},
    {"forged while playing 59 min ahead", 59 * 60'000, true, false},
    {"forged while playing 59 min ahead and rejected", 59 * 60'000, true, true},
    {"blind sender after exit 40 s ahead", 40'000, false, false},
    {"blind sender after exit 10 min ahead", 10 * 60'000, false, false},
    {"blind sender after exit 59 min ahead", 59 * 60'000, false, false},
    {"blind sender after exit 59 min ahead and rejected", 59 * 60'000, false, true},
};

class TransportForgedJoinTest : public testing::TestWithParam<Case> {};

TEST_P(TransportForgedJoinTest, KeepsThePlayerAndLetsItsNextRunJoin)
{
    const Case& c = GetParam();
    Server server(c.serverRejects);
    const std::uint16_t port = FreePort();
    const Host::Ipv4Endpoint serverAt{Host::kLoopbackAddress, server.udp.OwnEndpoint().Port()};
    auto player = std::make_unique<Player>(port);
    ASSERT_TRUE(JoinServer(*player, server));
    const std::uint32_t playerSlot = player->events.Events().back().index;
    // The player has played a while: its link answered the server's probes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const GX4::Datagram forged = ForgedRequest(server.udp, c.aheadMs);
    if (c.whilePlaying) {
        if (!NetTest::SendFromForgedSource({Host::kLoopbackAddress, port}, serverAt, forged)) {
            GTEST_SKIP() << "no raw socket here (needs root or CAP_NET_RAW): the forged source is not tried";
        }
        // Long enough for the player's slot to end and its end to be told, as it would have been.
        std::this_thread::sleep_for(TestSupport::Scaled(std::chrono::milliseconds(1500)));
        EXPECT_EQ(player->events.Count("parent-gone"), 0u);
        for (const auto& e : server.events.Events()) {
            EXPECT_FALSE(e.what == "child-gone" && e.index == playerSlot) << Said(server.events);
        }
        EXPECT_EQ(server.udp.GetChildState(playerSlot), UDP::Connected);
        EXPECT_TRUE(player->Joined());
        player.reset();
    } else {
        player.reset();
        Host::UdpSocket stranger;
        ASSERT_EQ(stranger.Open(port, nullptr), port);
        stranger.Send(serverAt, forged.data(), forged.size());
        stranger.Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    Player next(port);
    const auto began = Clock::now();
    EXPECT_TRUE(JoinServer(next, server)) << "its join ended in " << next.events.Count("reject") << " refusals";
    EXPECT_EQ(next.events.Count("reject"), 0u);
    EXPECT_LT(Clock::now() - began, TestSupport::Scaled(std::chrono::milliseconds(3000)));
}

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TransportForgedJoinTest, testing::ValuesIn(kCases), CaseName);

// A program that called Connect on 60 ticks in a row drew tokens 45 clock steps ahead; restarted
// on its port at once, its first join completes without waiting: it proved its address anew, so
// its older token is not taken for a late copy.
TEST(TransportForgedJoinTest, AProgramWhoseTokensRanAheadJoinsOnItsFirstJoinAfterARestart)
{
    Server server(false);
    const std::uint16_t port = FreePort();
    {
        Player hasty(port);
        for (int tick = 0; tick < 60; ++tick) {
            ASSERT_TRUE(hasty.udp.Connect("127.0.0.1", server.udp.OwnEndpoint().Port(), "hi", 2));
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        // Its last attempt joins: the one whose token ran furthest ahead.
        const auto until = Clock::now() + TestSupport::Scaled(std::chrono::milliseconds(6000));
        while (!hasty.Joined() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(hasty.Joined());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    testing::internal::CaptureStderr();
    Player restarted(port);
    ASSERT_TRUE(restarted.udp.Connect("127.0.0.1", server.udp.OwnEndpoint().Port(), "hi", 2));
    const bool joined = restarted.events.WaitFor("complete", 1, std::chrono::milliseconds(6000));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(joined);
    EXPECT_EQ(restarted.events.Count("reject"), 0u);
    EXPECT_EQ(said.find("is refused"), std::string::npos) << said;
}

}  // namespace
