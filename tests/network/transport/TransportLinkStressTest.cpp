#include "host/udp/UdpSocket.h"
#include "network/transport/UDP.h"
#include "tests/network/support/RecordingCallback.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

using GX4::UDP;
using namespace std::chrono_literals;

// A payload whose bytes all repeat its first one, so a datagram mixed from two sends shows.
std::vector<std::uint8_t> Payload(std::uint8_t mark, std::size_t size)
{
    return std::vector<std::uint8_t>(size, mark);
}

bool Uniform(const std::vector<std::uint8_t>& data)
{
    for (const std::uint8_t byte : data) {
        if (byte != data.front()) return false;
    }
    return !data.empty();
}

// One peer on 127.0.0.1 with fast probes, counting the data it hears and the torn payloads. A
// link closes after missLimit probes without a sign of life: at 8 ms a round, 10 of them would
// close it when a loaded machine or a sanitizer holds the receive thread back for 0.1 s, so the
// limit (and the join pause, which must outlast a slot whose leave notice was lost) is stretched.
struct StressPeer {
    NetTest::RecordingCallback callback;
    std::unique_ptr<UDP> udp;
    std::atomic<int> heard{0};
    std::atomic<int> torn{0};

    explicit StressPeer(std::uint32_t children)
    {
        UDP::Options options;
        options.link = std::make_shared<Host::UdpSocket>();
        options.timing.probeBaseMs = 8;
        options.timing.missLimit = 25 * TestSupport::kTimingFactor;
        options.timing.joinPauseMs = 5 * TestSupport::kTimingFactor;
        options.timing.fragmentPauseMs = 0;
        udp = std::make_unique<UDP>(options);
        UDP* self = udp.get();
        callback.onRequest = [self](std::uint32_t i, const std::vector<std::uint8_t>&) {
            const char reply[] = "welcome";
            self->AcceptChild(i, 7, reply, sizeof reply);
        };
        const auto count = [this](const std::vector<std::uint8_t>& data) {
            ++heard;
            if (!Uniform(data)) ++torn;
        };
        callback.onParentData = count;
        callback.onChildData = [count](std::uint32_t, const std::vector<std::uint8_t>& data) { count(data); };
        udp->SetReceiveCallback(&callback);
        EXPECT_TRUE(udp->Open(children, 0, nullptr));
    }
    bool JoinTo(const StressPeer& parent, std::size_t completions)
    {
        const char request[] = "hello";
        return udp->Connect("127.0.0.1", parent.udp->OwnEndpoint().Port(), request, sizeof request) &&
               callback.WaitFor("complete", completions, TestSupport::Scaled(15000ms));
    }
};

// Data flows both ways on every link from several threads while the probe threads keep the
// links alive, one child leaves and joins again and its slot is taken anew, and a further
// thread reads every slot's state, delay and reach: every payload arrives whole, and the links
// are still up at the end.
TEST(TransportLinkStressTest, DataProbesQueriesAndRejoinsOnEveryThreadAtOnce)
{
    constexpr std::uint32_t kChildren = 3;
    StressPeer server(kChildren);
    std::array<std::unique_ptr<StressPeer>, kChildren> clients;
    for (std::uint32_t i = 0; i < kChildren; ++i) {
        clients[i] = std::make_unique<StressPeer>(0);
        ASSERT_TRUE(clients[i]->JoinTo(server, 1)) << i;
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Stops and joins the threads on every way out, a failed assertion's too.
    struct Joiner {
        std::atomic<bool>& stop;
        std::vector<std::thread>& threads;
        void operator()()
        {
            stop = true;
            for (std::thread& thread : threads) {
                if (thread.joinable()) thread.join();
            }
        }
        ~Joiner() { (*this)(); }
    } joiner{stop, threads};
    for (std::uint32_t i = 0; i < kChildren; ++i) {
        threads.emplace_back([&, i] {
            const std::vector<std::uint8_t> data = Payload(static_cast<std::uint8_t>(0x10 + i), 200 + 300 * i);
            while (!stop) {
                clients[i]->udp->SendToParent(data.data(), static_cast<std::uint32_t>(data.size()));
                std::this_thread::sleep_for(200us);
            }
        });
    }
    threads.emplace_back([&] {
        const std::vector<std::uint8_t> all = Payload(0x55, 1279);
        const std::vector<std::uint8_t> one = Payload(0x66, 17);
        while (!stop) {
            server.udp->SendToAllChildren(all.data(), static_cast<std::uint32_t>(all.size()));
            server.udp->SendToChild(1, one.data(), static_cast<std::uint32_t>(one.size()));
            std::this_thread::sleep_for(300us);
        }
    });
    threads.emplace_back([&] {
        std::uint64_t sum = 0;
        while (!stop) {
            for (std::uint32_t i = 0; i <= kChildren; ++i) {
                sum += server.udp->GetChildState(i) + server.udp->GetChildDelay(i) + server.udp->ChildReachable(i);
            }
            for (const auto& client : clients) {
                sum += client->udp->IsParentDisconnected() + client->udp->GetParentDelay();
            }
        }
        EXPECT_NE(sum, 0u);
    });

    // The last child leaves and comes back three times while all of that goes on.
    StressPeer& rejoining = *clients[kChildren - 1];
    for (int again = 1; again <= 3; ++again) {
        std::this_thread::sleep_for(100ms);
        rejoining.udp->DisconnectParent();
        ASSERT_TRUE(rejoining.JoinTo(server, static_cast<std::size_t>(again) + 1)) << again;
    }
    std::this_thread::sleep_for(100ms);
    joiner();

    EXPECT_GT(server.heard, 0);
    EXPECT_EQ(server.torn, 0);
    for (std::uint32_t i = 0; i < kChildren; ++i) {
        EXPECT_GT(clients[i]->heard, 0) << i;
        EXPECT_EQ(clients[i]->torn, 0) << i;
        EXPECT_EQ(clients[i]->udp->IsParentDisconnected(), UDP::Connected) << i;
    }
    for (std::uint32_t i = 0; i < kChildren; ++i) {
        EXPECT_EQ(server.udp->GetChildState(i), UDP::Connected) << i;
    }
}

}  // namespace
