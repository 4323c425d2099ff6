// A join request's age is told by the request itself: real programs on 127.0.0.1 join a server
// through the tests' relay, which keeps copies of an older attempt's requests and lets them go
// once a newer attempt holds the link. Whatever ended the older attempt's slot (a new attempt,
// a leave notice, the server letting the child go, the program's restart) and whatever strangers
// sent in between, the late copies take no slot and end nothing on either end.

#include "host/udp/UdpSocket.h"
#include "network/transport/UDP.h"
#include "tests/network/support/LossyRelay.h"
#include "tests/network/support/RecordingCallback.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using GX4::UDP;
using NetTest::RecordingCallback;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSlots = 4;
constexpr std::uint8_t kRequestKind = static_cast<std::uint8_t>(GX4::PacketKind::RequestFragment);

std::string Said(const RecordingCallback& callback)
{
    std::string said;
    for (const auto& e : callback.Events()) said += e.what + "(" + std::to_string(e.index) + ") ";
    return said;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::milliseconds(8000))
{
    const auto until = Clock::now() + TestSupport::Scaled(limit);
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A program of the test: a transport with its threads and what it was told.
struct Program {
    RecordingCallback events;
    std::unique_ptr<UDP> udp = std::make_unique<UDP>();
    Program()
    {
        udp->SetReceiveCallback(&events);
        udp->Open(0, 0, nullptr);
    }
    ~Program() { udp->Close(); }
    bool Joined() const { return udp->IsParentDisconnected() == UDP::Connected; }
};

struct Scene {
    RecordingCallback serverEvents;
    UDP server;
    std::unique_ptr<NetTest::LossyRelay> relay;
    Program client;

    Scene()
    {
        serverEvents.onRequest = [this](std::uint32_t i, const std::vector<std::uint8_t>&) { server.AcceptChild(i, 0, "ok", 3); };
        server.SetReceiveCallback(&serverEvents);
        server.Open(kSlots, 0, nullptr);
        relay = std::make_unique<NetTest::LossyRelay>(server.OwnEndpoint().Port(), NetTest::LossyRelay::Weather{}, 1);
    }
    ~Scene() { server.Close(); }

    std::uint32_t ConnectedSlots()
    {
        std::uint32_t connected = 0;
        for (std::uint32_t i = 0; i < kSlots; ++i) connected += server.GetChildState(i) == UDP::Connected ? 1 : 0;
        return connected;
    }
    // Joins `program` through the relay and waits until both ends hold the link.
    bool Join(Program& program, bool again = false)
    {
        const std::size_t before = program.events.Count("complete");
        if (again) {
            program.udp->Reconnect();
        } else if (!program.udp->Connect("127.0.0.1", relay->Port(), "hi", 2)) {
            return false;
        }
        return WaitFor([&] { return program.events.Count("complete") > before && ConnectedSlots() > 0; });
    }
    // The first join, while the relay keeps copies of what it carries to the server.
    bool JoinKeepingCopies(Program& program)
    {
        relay->CopyTowardParent(true);
        const bool joined = Join(program);
        relay->CopyTowardParent(false);
        return joined;
    }
};

// Sends one Introduction Report to the server from each of `ports` sockets of their own.
void ReportsFromManyPorts(std::uint16_t serverPort, int ports)
{
    const GX4::Datagram report = GX4::BuildEndpointDatagram(
        GX4::PacketKind::Introduction, static_cast<std::uint8_t>(GX4::IntroductionStep::Report),
        GX4::EndpointRecord::Ipv4(Host::kLoopbackAddress, 9), 0);
    // All open at once, so that every one has a port of its own.
    std::vector<std::unique_ptr<Host::UdpSocket>> strangers;
    for (int p = 0; p < ports; ++p) {
        strangers.push_back(std::make_unique<Host::UdpSocket>());
        strangers.back()->Open(0, nullptr);
        strangers.back()->Send({Host::kLoopbackAddress, serverPort}, report.data(), report.size());
    }
    for (const auto& stranger : strangers) stranger->Close();
}

struct Case {
    const char* name;
    // Makes the older attempt whose copies come late, then the newer one that holds the link.
    std::function<bool(Scene&)> play;
};

const Case kCases[] = {
    {"Connect again while the first attempt's requests travel",
     [](Scene& s) {
         s.relay->HoldKindTowardParent(kRequestKind);
         if (!s.client.udp->Connect("127.0.0.1", s.relay->Port(), "hi", 2)) return false;
         if (!WaitFor([&] { return s.relay->Held() >= 3; })) return false;
         s.relay->HoldKindTowardParent(-1);
         return s.Join(s.client);
     }},
    {"the program restarted on its address",
     [](Scene& s) {
         auto first = std::make_unique<Program>();
         s.relay->HoldKindTowardParent(kRequestKind);
         if (!first->udp->Connect("127.0.0.1", s.relay->Port(), "hi", 2)) return false;
         if (!WaitFor([&] { return s.relay->Held() >= 3; })) return false;
         first.reset();  // it ends without a word; the relay's address is the restarted one's
         s.relay->HoldKindTowardParent(-1);
         return s.Join(s.client);
     }},
    {"six attempts, each leaving the one before aloud",
     [](Scene& s) {
         if (!s.JoinKeepingCopies(s.client)) return false;
         for (int attempt = 2; attempt <= 6; ++attempt) {
             if (!s.Join(s.client, true)) return false;
         }
         return true;
     }},
    {"the server let the child go and its slot went to another program",
     [](Scene& s) {
         if (!s.JoinKeepingCopies(s.client)) return false;
         s.server.DisconnectChild(0, false);
         if (!WaitFor([&] { return s.client.events.Count("parent-gone") == 1; })) return false;
         Program other;
         if (!other.udp->Connect("127.0.0.1", s.server.OwnEndpoint().Port(), "hi", 2) ||
             !WaitFor([&] { return other.Joined() && s.server.GetChildState(0) == UDP::Connected; })) {
             return false;
         }
         const bool joined = s.Join(s.client, true);
         other.udp->DisconnectParent();
         return joined && WaitFor([&] { return s.server.GetChildState(0) == UDP::Closed; });
     }},
    {"1,100 strangers' Introduction Reports in between",
     [](Scene& s) {
         if (!s.JoinKeepingCopies(s.client) || !s.Join(s.client, true)) return false;
         ReportsFromManyPorts(s.server.OwnEndpoint().Port(), 1100);
         return true;
     }},
};

class TransportAttemptAgeTest : public testing::TestWithParam<Case> {};

TEST_P(TransportAttemptAgeTest, LateCopiesOfAnOlderAttemptTakeNoSlotAndEndNothing)
{
    Scene scene;
    ASSERT_TRUE(GetParam().play(scene));
    ASSERT_TRUE(scene.client.Joined());
    ASSERT_GT(scene.relay->Held(), 0u);
    const std::string serverBefore = Said(scene.serverEvents);
    const std::string clientBefore = Said(scene.client.events);
    const std::uint32_t connectedBefore = scene.ConnectedSlots();
    // The copies come late enough that the sender's own allowance of requests has saved up again.
    const GX4::TransportTiming timing;
    std::this_thread::sleep_for(
        std::chrono::milliseconds(timing.requestsSavedPerSender * timing.RequestIntervalPerSenderMs() + 200));
    scene.relay->Release();
    // The copies are sent at once; the server's answers to them would come within milliseconds.
    std::this_thread::sleep_for(TestSupport::Scaled(std::chrono::milliseconds(1000)));
    EXPECT_EQ(Said(scene.serverEvents), serverBefore);
    EXPECT_EQ(Said(scene.client.events), clientBefore);
    EXPECT_TRUE(scene.client.Joined());
    EXPECT_EQ(scene.ConnectedSlots(), connectedBefore);
    EXPECT_EQ(connectedBefore, 1u);
}

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TransportAttemptAgeTest, testing::ValuesIn(kCases), CaseName);

}  // namespace
