// A link's delay is the round trip of its probes: each answer is timed from the probe time it
// echoes, and only an answer newer than every one timed before counts. Late copies of answers
// (a network that delivers datagrams again, seconds later) say nothing of the path now.

#include "host/udp/UdpSocket.h"
#include "network/transport/UDP.h"
#include "tests/network/support/LossyRelay.h"
#include "tests/network/support/JoinedPair.h"
#include "tests/network/support/LoopbackNode.h"
#include "tests/network/support/ManualPeer.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

using GX4::PacketKind;
using GX4::UDP;
using NetTest::ManualPeer;
using NetTest::MemoryNetwork;
using namespace std::chrono_literals;

struct Side {
    const char* name;
    bool server;  // the server's delay of its child; else the child's delay of its parent
};

// On a path of no delay, every probe answer comes at once and once more `lateMs` later.
TEST(TransportDelayTest, LateCopiesOfAnswersLeaveTheDelayOfThePath)
{
    const Side sides[] = {{"the server's slot", true}, {"the child's parent link", false}};
    const std::uint32_t latenesses[] = {250, 600, 999, 1500, 5250};
    for (const Side& side : sides) {
        for (const std::uint32_t lateMs : latenesses) {
            SCOPED_TRACE(std::string(side.name) + ", copies " + std::to_string(lateMs) + " ms late");
            NetTest::JoinedPair p;
            MemoryNetwork& network = p.network;
            ManualPeer& server = p.server;
            ManualPeer& child = p.child;
            ManualPeer& prober = side.server ? server : child;
            const auto answer = static_cast<std::uint8_t>(side.server ? PacketKind::ParentProbeAnswer : PacketKind::ChildProbeAnswer);
            std::multimap<std::uint32_t, NetTest::MemoryNetwork::Sent> late;
            for (int round = 0; round < 40; ++round) {
                network.ClearLog();
                prober.udp->ProbeRound();
                network.Pump();
                for (const auto& sent : network.Log()) {
                    if (sent.to.port == prober.port && sent.bytes[0] == answer) late.emplace(network.Now() + lateMs, sent);
                }
                for (int step = 0; step < 20; ++step) {
                    network.Advance(50);
                    while (!late.empty() && late.begin()->first <= network.Now()) {
                        network.Inject(late.begin()->second.from, prober.port, late.begin()->second.bytes);
                        late.erase(late.begin());
                    }
                    network.Pump();
                }
            }
            const std::uint32_t delay = side.server ? server.udp->GetChildDelay(0) : child.udp->GetParentDelay();
            EXPECT_EQ(delay, 0u);
        }
    }
}

// An answer that echoes a time this link never sent is no sample.
TEST(TransportDelayTest, AnEchoOfATimeNotYetSentIsNoSample)
{
    NetTest::JoinedPair p;
    MemoryNetwork& network = p.network;
    ManualPeer& server = p.server;
    ManualPeer& child = p.child;
    const std::uint32_t token = p.token;
    network.SetKnobs({.drop = 1});
    child.udp->ProbeRound();  // a probe at now, whose answer is lost
    network.Pump();
    network.SetKnobs({});
    network.Advance(300);
    network.Inject(server.Endpoint(), child.port, GX4::BuildChildProbeAnswer(token, network.Now() + 1000, p.secret));
    network.Pump();
    EXPECT_EQ(child.udp->GetParentDelay(), UDP::kDelayUnknown);
}

// On a path of 22 ms each way, the server's datagrams to a new child are lost for the first 3 s
// after it accepted it, and so are its probes for 1.5 s more; each probe of the first 3 s reaches
// the child once more, 4.5 s late, when the child holds the link. Those probes went out before the
// server heard anything of the child on the link: answered, they are no sample. Both ends read the
// path's round trip.
TEST(TransportDelayTest, ProbesSentBeforeThePeerWasHeardOnTheLinkAreNoSample)
{
    MemoryNetwork network(MemoryNetwork::Knobs{.delayMs = 22});
    ManualPeer server(network, 2);
    NetTest::AcceptAll(server);
    ManualPeer child(network, 0);
    constexpr std::uint32_t kLostMs = 3000;
    constexpr std::uint32_t kProbesLostMs = 4500;
    constexpr std::uint32_t kLateMs = 4500;
    std::optional<std::uint32_t> acceptedAt;
    network.SetRoute([&](std::uint32_t now, const MemoryNetwork::Sent& sent) -> std::optional<std::vector<std::uint32_t>> {
        if (sent.from.port != server.port || sent.to.port != child.port) return std::nullopt;
        if (!acceptedAt && sent.bytes[0] == static_cast<std::uint8_t>(PacketKind::AcceptFragment)) acceptedAt = now;
        if (!acceptedAt) return std::nullopt;
        const std::uint32_t since = now - *acceptedAt;
        if (sent.bytes[0] == static_cast<std::uint8_t>(PacketKind::ParentProbe) && since < kProbesLostMs) {
            return since < kLostMs ? std::vector<std::uint32_t>{kLateMs} : std::vector<std::uint32_t>{};
        }
        return since < kLostMs ? std::optional(std::vector<std::uint32_t>{}) : std::nullopt;
    });
    ASSERT_TRUE(child.udp->Connect("127.0.0.1", server.port, "c", 1));
    // Join passes every 128 ms while the join runs, probe rounds of the child every second and of
    // the server half a second after each second of its slot.
    bool joining = true;
    std::uint32_t nextServerRound = 0;
    for (std::uint32_t t = 0; t < 20000; t += 2) {
        if (joining && t % 128 == 0) joining = child.udp->SessionStep();
        if (t % 1000 == 0) child.udp->ProbeRound();
        if (acceptedAt && nextServerRound == 0) nextServerRound = *acceptedAt + 500;
        if (nextServerRound != 0 && network.Now() >= nextServerRound) {
            server.udp->ProbeRound();
            nextServerRound += 1000;
        }
        network.Pump();
        network.Advance(2);
        network.Pump();
    }
    ASSERT_TRUE(acceptedAt);
    ASSERT_EQ(child.udp->IsParentDisconnected(), UDP::Connected);
    ASSERT_EQ(server.udp->GetChildState(0), UDP::Connected);
    EXPECT_GE(server.udp->GetChildDelay(0), 44u);
    EXPECT_LE(server.udp->GetChildDelay(0), 60u);
    EXPECT_GE(child.udp->GetParentDelay(), 44u);
    EXPECT_LE(child.udp->GetParentDelay(), 60u);
}

// Sanitizer builds stretch the rounds, the lateness and the limit alike.
constexpr std::uint32_t kStretch = TestSupport::kTimingFactor;

// A node on 127.0.0.1 with rounds of 400 ms that accepts every request.
struct Peer : NetTest::LoopbackNode {
    explicit Peer(std::uint32_t children) : LoopbackNode(children, 400 * kStretch) {}
};

// Through a relay on 127.0.0.1 that delivers every datagram once more 250-1,500 ms late: timed
// from the newest probe, the late copies of old answers would read as delays of up to a round.
TEST(TransportDelayTest, ARelayOfLateCopiesLeavesTheLoopbackDelay)
{
    Peer server(2);
    NetTest::LossyRelay relay(server.port, {.lateCopy = 1, .lateCopyMinMs = 250 * kStretch, .lateCopyMaxMs = 1500 * kStretch}, 7);
    Peer client(0);
    ASSERT_TRUE(client.udp->Connect("127.0.0.1", relay.Port(), nullptr, 0));
    ASSERT_TRUE(client.callback.WaitFor("complete", 1, 15000ms));
    // Some twenty rounds, each answer and its late copy in.
    std::this_thread::sleep_for(8500ms * kStretch);
    ASSERT_GT(relay.Doubled(), 20u);
    // Loopback and the relay's own thread take a few milliseconds on a loaded machine; late copies
    // timed from the newest probe would average about a quarter of a 400 ms round.
    EXPECT_LT(client.udp->GetParentDelay(), 40u * kStretch);
    EXPECT_LT(server.udp->GetChildDelay(0), 40u * kStretch);
}

// The middle of the readings taken.
std::uint32_t Median(std::vector<std::uint32_t> readings)
{
    std::sort(readings.begin(), readings.end());
    return readings.empty() ? UDP::kDelayUnknown : readings[readings.size() / 2];
}

struct LateWeather {
    const char* name;
    double loss;
    std::uint32_t lateMinMs;  // of a 400 ms round
    std::uint32_t lateMaxMs;
    std::uint32_t seed;
};

// Through a relay on 127.0.0.1 that loses a share of the datagrams both ways and delivers every
// one it carries once more, a little over a round late: a probe whose answer was lost reaches the
// peer again after its next probe went out, and were the copy answered, its echo would be timed
// as a round trip of more than a round.
TEST(TransportDelayTest, LateCopiesOfProbesDrawNoAnswer)
{
    const LateWeather weathers[] = {
        {"three in ten lost, copies 450-750 ms late", 0.3, 450, 750, 11},
        {"three in ten lost, copies 410-790 ms late", 0.3, 410, 790, 12},
    };
    for (const LateWeather& w : weathers) {
        SCOPED_TRACE(w.name);
        Peer server(2);
        NetTest::LossyRelay relay(server.port, {.loss = w.loss, .lateCopy = 1, .lateCopyMinMs = w.lateMinMs * kStretch,
                                                .lateCopyMaxMs = w.lateMaxMs * kStretch}, w.seed);
        Peer client(0);
        ASSERT_TRUE(client.udp->Connect("127.0.0.1", relay.Port(), nullptr, 0));
        ASSERT_TRUE(client.callback.WaitFor("complete", 1, 20000ms));
        // Samples of some twenty rounds are in; then a reading each round for 40 rounds.
        std::this_thread::sleep_for(8000ms * kStretch);
        std::vector<std::uint32_t> parentDelays;
        std::vector<std::uint32_t> childDelays;
        for (int round = 0; round < 40; ++round) {
            std::this_thread::sleep_for(400ms * kStretch);
            parentDelays.push_back(client.udp->GetParentDelay());
            childDelays.push_back(server.udp->GetChildDelay(0));
        }
        ASSERT_EQ(client.callback.Count("parent-gone"), 0u);
        std::printf("%s: median delay %u ms of the parent, %u ms of the child\n", w.name, Median(parentDelays), Median(childDelays));
        // On loopback the true round trip is a few milliseconds; copies answered would add a
        // round each (medians of 68-203 ms). A late copy of an answer whose probe is still awaited
        // (its own answer and the next one's lost) is timed as that probe's, and a loaded machine
        // slows the relay: the bound leaves room for both.
        EXPECT_LT(Median(parentDelays), 60u * kStretch);
        EXPECT_LT(Median(childDelays), 60u * kStretch);
    }
}

}  // namespace
