// Strangers' join requests never spend an honest joiner's turn: 1,000 sockets on 127.0.0.1 send
// whole one-piece requests, a fresh token each and each socket within its own pace, at several
// rates; a real program that probes, is invited and then asks, joins every time, as it does with
// no flood.

#include "host/udp/UdpSocket.h"
#include "network/transport/UDP.h"
#include "tests/network/support/RecordingCallback.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using GX4::UDP;
using Clock = std::chrono::steady_clock;

constexpr int kStrangers = 1000;
constexpr int kTries = 3;

struct Rate {
    int perSecond;
};

class TransportJoinBudgetTest : public testing::TestWithParam<Rate> {};

TEST_P(TransportJoinBudgetTest, AnInvitedJoinerJoinsWhileStrangersFloodRequests)
{
    NetTest::RecordingCallback serverEvents;
    UDP server;
    serverEvents.onRequest = [&server](std::uint32_t i, const std::vector<std::uint8_t>& request) {
        if (std::string(request.begin(), request.end()) == "honest") {
            server.AcceptChild(i, 0, "ok", 3);
        } else {
            server.RejectChild(i, 0, nullptr, 0);
        }
    };
    server.SetReceiveCallback(&serverEvents);
    ASSERT_TRUE(server.Open(4, 0, nullptr));
    const Host::Ipv4Endpoint to{Host::kLoopbackAddress, server.OwnEndpoint().Port()};

    std::vector<std::unique_ptr<Host::UdpSocket>> strangers;
    for (int s = 0; s < kStrangers; ++s) {
        strangers.push_back(std::make_unique<Host::UdpSocket>());
        ASSERT_NE(strangers.back()->Open(0, nullptr), 0);
    }
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> sent{0};
    std::thread flood([&] {
        const std::string text(36, 'f');  // 72 bytes in all
        const auto start = Clock::now();
        std::uint32_t token = 0x10000;
        for (std::uint64_t n = 0; !stop; ++n) {
            // One every 1/rate seconds, round the sockets: each sends once every 1,000 of them.
            std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / GetParam().perSecond));
            const GX4::Datagram request = GX4::BuildRequestFragment(
                server.GetSessionId(), ++token, 0, GX4::FragmentAt(static_cast<std::uint32_t>(text.size()), 0),
                static_cast<std::uint32_t>(text.size()), reinterpret_cast<const std::uint8_t*>(text.data()));
            strangers[n % kStrangers]->Send(to, request.data(), request.size());
            ++sent;
        }
    });
    // The flood has spent the node's savings before the first try.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    NetTest::RecordingCallback clientEvents;
    UDP client;
    client.SetReceiveCallback(&clientEvents);
    ASSERT_TRUE(client.Open(0, 0, nullptr));
    int joined = 0;
    for (int t = 0; t < kTries; ++t) {
        const std::size_t answered = clientEvents.Count("complete") + clientEvents.Count("reject");
        ASSERT_TRUE(client.Connect("127.0.0.1", to.port, "honest", 6));
        const auto limit = Clock::now() + TestSupport::Scaled(std::chrono::milliseconds(10000));
        while (clientEvents.Count("complete") + clientEvents.Count("reject") == answered && Clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        joined += client.IsParentDisconnected() == UDP::Connected ? 1 : 0;
        client.DisconnectParent();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    stop = true;
    flood.join();
    std::printf("%d requests/s from %d sockets (%llu sent): the honest program joined %d of %d tries\n",
                GetParam().perSecond, kStrangers, static_cast<unsigned long long>(sent.load()), joined, kTries);
    EXPECT_EQ(joined, kTries);
    client.Close();
    server.Close();
}

INSTANTIATE_TEST_SUITE_P(Rates, TransportJoinBudgetTest, testing::Values(Rate{100}, Rate{300}, Rate{900}),
                         [](const testing::TestParamInfo<Rate>& info) {
                             return std::to_string(info.param.perSecond) + "PerSecond";
                         });

}  // namespace
