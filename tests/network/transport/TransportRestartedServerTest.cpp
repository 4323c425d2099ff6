// A server restarted on its port takes nothing of a link the ended program held: real transports
// on 127.0.0.1, a client joined through the tests' relay, which keeps copies of everything the
// client sent (its request, its data, its probes). The client's program exits and the server is
// restarted on its port; then the copies come. The new server takes none of the old link's data,
// and what the late request made ends within the probes of a silent link.

#include "network/transport/UDP.h"
#include "tests/network/support/LossyRelay.h"
#include "tests/network/support/RecordingCallback.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using GX4::UDP;
using NetTest::RecordingCallback;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSlots = 4;
constexpr std::uint32_t kProbeMs = 200;

struct Server {
    RecordingCallback events;
    std::unique_ptr<UDP> udp;
    explicit Server(std::uint16_t port)
    {
        UDP::Options options;
        options.timing.probeBaseMs = kProbeMs;
        udp = std::make_unique<UDP>(options);
        events.onRequest = [this](std::uint32_t i, const std::vector<std::uint8_t>&) { udp->AcceptChild(i, 0, "ok", 3); };
        udp->SetReceiveCallback(&events);
        udp->Open(kSlots, port, nullptr);
    }
    ~Server() { udp->Close(); }
    std::uint32_t Connected() const
    {
        std::uint32_t n = 0;
        for (std::uint32_t i = 0; i < kSlots; ++i) n += udp->GetChildState(i) == UDP::Connected ? 1 : 0;
        return n;
    }
};

TEST(TransportRestartedServerTest, TakesNoneOfTheEndedLinksDataAndItsLateRequestEndsSoon)
{
    auto first = std::make_unique<Server>(0);
    const std::uint16_t port = first->udp->OwnEndpoint().Port();
    NetTest::LossyRelay relay(port, NetTest::LossyRelay::Weather{}, 1);
    relay.CopyTowardParent(true);
    {
        RecordingCallback clientEvents;
        UDP client;
        client.SetReceiveCallback(&clientEvents);
        client.Open(0, 0, nullptr);
        ASSERT_TRUE(client.Connect("127.0.0.1", relay.Port(), "hi", 2));
        ASSERT_TRUE(clientEvents.WaitFor("complete"));
        for (int k = 0; k < 16; ++k) {
            const std::string word = "old " + std::to_string(k);
            client.SendToParent(word.data(), static_cast<std::uint32_t>(word.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(first->events.WaitFor("from-child", 16, std::chrono::milliseconds(3000)));
        // Its probes too.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * kProbeMs));
        relay.CopyTowardParent(false);
        client.Close();
    }
    first.reset();
    Server second(port);
    ASSERT_EQ(second.udp->OwnEndpoint().Port(), port);
    relay.Release();
    const auto released = Clock::now();
    // Ten probe rounds close a silent link; a few more for the threads.
    const auto limit = std::chrono::milliseconds(13 * kProbeMs);
    const auto settled = [&] { return second.Connected() + second.events.Count("from-child") == 0; };
    while (Clock::now() - released < std::chrono::milliseconds(500) ||
           (!settled() && Clock::now() - released < TestSupport::Scaled(limit))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(second.events.Count("from-child"), 0u);
    EXPECT_EQ(second.Connected(), 0u);
    EXPECT_EQ(second.events.Count("request"), second.events.Count("child-gone"));
}

}  // namespace
