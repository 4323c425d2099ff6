// What a node measures comes from what it sent: a delay sample comes only from an echo of a probe
// time the node sent on that link, each time once, and a node answers probes only of a link it
// holds connected. The peers here are written straight on a socket of 127.0.0.1, speaking the
// wire format as a hostile program would.

#include "core/files/ByteCursor.h"
#include "network/transport/UDP.h"
#include "tests/network/support/RawPeer.h"
#include "tests/network/support/EchoingChild.h"
#include "tests/network/support/ProofEcho.h"
#include "tests/network/support/LoopbackNode.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace {

using GX4::PacketKind;
using GX4::UDP;
using NetTest::RawPeer;
using namespace std::chrono_literals;

constexpr std::uint32_t kStretch = TestSupport::kTimingFactor;
constexpr std::uint32_t kRoundMs = 100 * kStretch;

std::uint32_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return GX4::LoadU32(bytes.data() + at);
}

bool IsKind(const std::vector<std::uint8_t>& bytes, PacketKind kind, std::size_t size)
{
    return bytes.size() == size && bytes[0] == static_cast<std::uint8_t>(kind);
}

// A node on 127.0.0.1 with rounds of 100 ms that accepts every request.
struct Node : NetTest::LoopbackNode {
    explicit Node(std::uint32_t children) : LoopbackNode(children, kRoundMs) {}
};

// The secret of the links these hostile parents make: they draw none.
constexpr std::uint64_t kHostileLinkSecret = 0x1105EC2E7ull;

// The acceptance of `request` from `joiner`, as a parent of the link-naming form sends it.
std::vector<std::uint8_t> Acceptance(const std::vector<std::uint8_t>& request, const Host::Ipv4Endpoint& joiner)
{
    return GX4::BuildAcceptFragment(0, WordAt(request, 20), GX4::EndpointRecord::From(joiner), 0, GX4::FragmentAt(0, 0), 0,
                                    nullptr, false, NetTest::AttemptSecretOf(request),
                                    kHostileLinkSecret);
}

// How a hostile peer answers the real node's probes: each with an echo `behindMs` older than the
// probe's time before the honest echo, or (creeping) the first honestly and every later one with
// the echo it sent last and one millisecond.
struct Echoes {
    const char* name;
    bool againstServer;  // a hostile child of a real server; else a hostile parent of a real client
    std::uint32_t behindMs;
    bool creeps;
};

// The echoes a hostile peer sends for a probe of `time`, given the echo it sent last (if any).
std::vector<std::uint32_t> Forged(const Echoes& e, std::uint32_t time, std::optional<std::uint32_t> lastEcho)
{
    if (e.creeps) return {lastEcho ? *lastEcho + 1 : time};
    return {time - e.behindMs, time};
}

// Reads the node's delay of the hostile peer each round for forty rounds (more than the 32
// samples the delay keeps): every reading is the loopback's.
void ExpectTheDelayOfThePath(Node& node, const Echoes& e)
{
    std::uint32_t largest = 0;
    std::uint32_t delay = UDP::kDelayUnknown;
    for (int round = 0; round < 40; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kRoundMs));
        delay = e.againstServer ? node.udp->GetChildDelay(0) : node.udp->GetParentDelay();
        if (delay != UDP::kDelayUnknown) largest = std::max(largest, delay);
    }
    EXPECT_NE(delay, UDP::kDelayUnknown) << "the honest echoes were not timed";
    // Loopback takes a few milliseconds on a loaded machine.
    EXPECT_LT(largest, 40u * kStretch);
    EXPECT_EQ(node.callback.Count(e.againstServer ? "child-gone" : "parent-gone"), 0u);
}

TEST(TransportProbeEchoTest, EchoesOfTimesNeverSentLeaveTheDelayOfThePath)
{
    const Echoes cases[] = {
        {"a hostile parent: a minute-old echo before each honest one", false, 60000, false},
        {"a hostile parent: the last echo and 1 ms", false, 0, true},
        {"a hostile child: a minute-old echo before each honest one", true, 60000, false},
        {"a hostile child: the last echo and 1 ms", true, 0, true},
    };
    for (const Echoes& e : cases) {
        SCOPED_TRACE(e.name);
        Node node(e.againstServer ? 1 : 0);
        std::mutex lock;
        std::optional<std::uint32_t> lastEcho;
        const auto forge = [&](std::uint32_t time) {
            std::lock_guard guard(lock);
            const std::vector<std::uint32_t> echoes = Forged(e, time, lastEcho);
            lastEcho = echoes.back();
            return echoes;
        };
        if (e.againstServer) {
            NetTest::EchoingChild hostile(forge);
            ASSERT_TRUE(hostile.Join(node.port, node.udp->GetSessionId(), 5000ms)) << "the hostile child never joined";
            ExpectTheDelayOfThePath(node, e);
            continue;
        }
        RawPeer hostile([&](RawPeer& self, const Host::Ipv4Endpoint& from, const std::vector<std::uint8_t>& bytes) {
            if (bytes.empty()) return;
            if (IsKind(bytes, PacketKind::JoinProbe, GX4::kJoinProbeBytes)) {
                self.Send(from, GX4::BuildJoinInvite(NetTest::AttemptSecretOf(bytes)));
            } else if (bytes[0] == static_cast<std::uint8_t>(PacketKind::RequestFragment) && bytes.size() >= GX4::kRequestHeaderBytes) {
                self.Send(from, Acceptance(bytes, from));
            } else if (IsKind(bytes, PacketKind::ChildProbe, GX4::kChildProbeBytes)) {
                const std::uint32_t token = WordAt(bytes, 4);
                const std::uint64_t secret = GX4::ReadLinkSecret(PacketKind::ChildProbe, bytes.data());
                for (const std::uint32_t echo : forge(WordAt(bytes, 16))) {
                    self.Send(from, GX4::BuildChildProbeAnswer(token, echo, secret));
                }
                // Its own probes keep the link alive.
                self.Send(from, GX4::BuildParentProbe(token, RawPeer::ClockMs(), secret));
            }
        });
        ASSERT_TRUE(node.udp->Connect("127.0.0.1", hostile.Port(), nullptr, 0));
        ASSERT_TRUE(node.callback.WaitFor("complete", 1, 5000ms)) << "the client never joined the hostile parent";
        ExpectTheDelayOfThePath(node, e);
    }
}

// How a client's link to its parent ended before the parent probes it again.
struct Ending {
    const char* name;
    bool rejoinRejected;  // the client joined again and was turned away; else the parent's notice
};

TEST(TransportProbeEchoTest, ANodeAnswersNoProbeOfALinkItDoesNotHold)
{
    const Ending endings[] = {
        {"after the parent's disconnect notice", false},
        {"after a rejoin ended in ConnectReject", true},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        Node client(0);
        std::mutex lock;
        std::uint32_t token = 0;
        const std::uint64_t secret = kHostileLinkSecret;
        std::uint32_t requests = 0;
        std::set<std::uint32_t> probedAfterEnd;
        std::uint32_t answersAfterEnd = 0;
        std::atomic<bool> keepAlive{true};
        RawPeer parent([&](RawPeer& self, const Host::Ipv4Endpoint& from, const std::vector<std::uint8_t>& bytes) {
            if (bytes.empty()) return;
            std::lock_guard guard(lock);
            if (IsKind(bytes, PacketKind::JoinProbe, GX4::kJoinProbeBytes)) {
                self.Send(from, GX4::BuildJoinInvite(NetTest::AttemptSecretOf(bytes)));
            } else if (bytes[0] == static_cast<std::uint8_t>(PacketKind::RequestFragment) && bytes.size() >= GX4::kRequestHeaderBytes) {
                if (WordAt(bytes, 20) != token) ++requests;
                token = WordAt(bytes, 20);
                self.Send(from, requests == 1 ? Acceptance(bytes, from)
                                              : GX4::BuildRejectFragment(5, GX4::FragmentAt(0, 0), 0, nullptr,
                                                                         NetTest::AttemptSecretOf(bytes)));
            } else if (IsKind(bytes, PacketKind::ChildProbe, GX4::kChildProbeBytes)) {
                self.Send(from, GX4::BuildChildProbeAnswer(WordAt(bytes, 4), WordAt(bytes, 16), secret));
                if (keepAlive) self.Send(from, GX4::BuildParentProbe(token, RawPeer::ClockMs(), secret));
            } else if (IsKind(bytes, PacketKind::ParentProbeAnswer, GX4::kProbeBytes) && probedAfterEnd.contains(WordAt(bytes, 8))) {
                ++answersAfterEnd;
            }
        });
        ASSERT_TRUE(client.udp->Connect("127.0.0.1", parent.Port(), nullptr, 0));
        ASSERT_TRUE(client.callback.WaitFor("complete", 1, 5000ms));
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * kRoundMs));
        keepAlive = false;
        if (ending.rejoinRejected) {
            ASSERT_TRUE(client.udp->Connect("127.0.0.1", parent.Port(), nullptr, 0));
            ASSERT_TRUE(client.callback.WaitFor("reject", 1, 5000ms));
        } else {
            std::uint32_t linkToken;
            std::uint64_t linkSecret;
            {
                std::lock_guard guard(lock);
                linkToken = token;
                linkSecret = secret;
            }
            parent.Send(client.Endpoint(), GX4::BuildDisconnectNotice(linkToken, false, linkSecret));
            ASSERT_TRUE(client.callback.WaitFor("parent-gone", 1, 5000ms));
        }
        // Thirty probes of the link the parent last knew of, a round apart.
        for (int k = 0; k < 30; ++k) {
            std::vector<std::uint8_t> probe;
            {
                std::lock_guard guard(lock);
                const std::uint32_t time = RawPeer::ClockMs();
                probedAfterEnd.insert(time);
                probe = GX4::BuildParentProbe(token, time, secret);
            }
            parent.Send(client.Endpoint(), probe);
            std::this_thread::sleep_for(std::chrono::milliseconds(kRoundMs));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * kRoundMs));
        std::lock_guard guard(lock);
        EXPECT_EQ(answersAfterEnd, 0u) << "of " << probedAfterEnd.size() << " probes";
    }
}

}  // namespace
