// How long an answer on a link may take, as the link has shown it: before a probe round trip is
// timed, the round trip of the join that made it (the joiner's from its first request to the
// acceptance, the parent's the age of the proof ticket the joiner echoed); once timed, the
// slowest of its round trips; none while the other end was never heard on the link; never more
// than the slowest path a join completes over, however late the peer answers. On the memory
// network, its clock stepped a millisecond at a time.

#include "network/transport/UDP.h"
#include "tests/network/support/ManualPeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using GX4::PacketKind;
using GX4::UDP;
using NetTest::ManualPeer;
using NetTest::MemoryNetwork;

constexpr std::uint32_t kLongest = GX4::TransportTiming{}.joinAttempts * GX4::TransportTiming{}.joinPauseMs;

// An expected reading: none, or within [least, most].
struct Shown {
    bool some;
    std::uint32_t least;
    std::uint32_t most;
};
constexpr Shown kNone{false, 0, 0};
constexpr Shown Between(std::uint32_t least, std::uint32_t most) { return {true, least, most}; }

struct Case {
    const char* name;
    std::uint32_t eachWayMs;
    std::uint32_t checkLateMs;       // the address checks reach the joiner this much later
    std::uint32_t acceptanceLateMs;  // the acceptances reach it this much later
    bool acceptancesLost;
    std::optional<std::uint32_t> probeAnswersLateMs;  // none: every probe answer is lost
    std::uint32_t probeSeconds;                      // of probe rounds once the join is over
    Shown joiner;                                    // the joiner's parent link
    Shown parent;                                    // the parent's slot
};

// Both joined ends probe once a second. A joiner echoes its newest ticket with its next probe, up
// to a join pause (128 ms) after the ticket came.
const Case kCases[] = {
    {"Loopback", 0, 0, 0, false, std::nullopt, 3, Between(0, 0), Between(0, 128)},
    {"TwentyTwoMillisecondsEachWay", 22, 0, 0, false, std::nullopt, 3, Between(44, 44), Between(44, 172)},
    {"OneAndAHalfSecondsEachWay", 1500, 0, 0, false, std::nullopt, 3, Between(3000, 3000), Between(3000, 3128)},
    {"AddressCheckEchoedLate", 22, 3000, 0, false, std::nullopt, 3, Between(44, 44), Between(3044, 3172)},
    {"AddressCheckEchoedPastTheSlowestJoin", 22, 6000, 0, false, std::nullopt, 3, Between(44, 44), Between(kLongest, kLongest)},
    {"AcceptanceLate", 22, 0, 2000, false, std::nullopt, 3, Between(2044, 2044), Between(44, 172)},
    {"AcceptancesLost", 22, 0, 0, true, std::nullopt, 3, kNone, kNone},
    {"ProbesAnswered", 22, 0, 0, false, 0, 12, Between(44, 44), Between(44, 44)},
    {"ProbesAnsweredPastTheSlowestJoin", 22, 0, 0, false, 6000, 20, Between(kLongest, kLongest), Between(kLongest, kLongest)},
};

class TransportRoundTripShownTest : public ::testing::TestWithParam<Case> {};

void ExpectShown(const std::optional<std::uint32_t>& read, const Shown& expected, const char* end)
{
    SCOPED_TRACE(end);
    ASSERT_EQ(read.has_value(), expected.some) << (read ? std::to_string(*read) + " ms" : "none");
    if (!read) return;
    EXPECT_GE(*read, expected.least);
    EXPECT_LE(*read, expected.most);
}

TEST_P(TransportRoundTripShownTest, ReadsWhatTheLinkHasShown)
{
    const Case& c = GetParam();
    MemoryNetwork network;
    ManualPeer server(network, 2);
    NetTest::AcceptAll(server);
    ManualPeer child(network, 0);
    const auto is = [](const MemoryNetwork::Sent& sent, PacketKind kind) { return sent.bytes[0] == static_cast<std::uint8_t>(kind); };
    network.SetRoute([&](std::uint32_t, const MemoryNetwork::Sent& sent) -> std::optional<std::vector<std::uint32_t>> {
        if (is(sent, PacketKind::ParentProbeAnswer) || is(sent, PacketKind::ChildProbeAnswer)) {
            if (!c.probeAnswersLateMs) return std::vector<std::uint32_t>{};
            return std::vector<std::uint32_t>{c.eachWayMs + *c.probeAnswersLateMs};
        }
        if (is(sent, PacketKind::AcceptFragment)) {
            if (c.acceptancesLost) return std::vector<std::uint32_t>{};
            return std::vector<std::uint32_t>{c.eachWayMs + c.acceptanceLateMs};
        }
        if (is(sent, PacketKind::AddressCheck)) return std::vector<std::uint32_t>{c.eachWayMs + c.checkLateMs};
        return std::vector<std::uint32_t>{c.eachWayMs};
    });
    ASSERT_TRUE(child.udp->Connect("127.0.0.1", server.port, "c", 1));
    bool joining = true;
    std::optional<std::uint32_t> joinedAt;
    for (std::uint32_t t = 0; t < 40000; ++t) {
        if (joining && t % 128 == 0) joining = child.udp->SessionStep();
        if (!joinedAt && (child.udp->IsParentDisconnected() == UDP::Connected || !joining)) joinedAt = t;
        if (joinedAt && t >= *joinedAt + c.probeSeconds * 1000) break;
        // The rounds begin with the join: the child's first probe is the parent's first word of it.
        if (joinedAt && (t - *joinedAt) % 1000 == 0) {
            child.udp->ProbeRound();
            server.udp->ProbeRound();
        }
        network.Pump();
        network.Advance(1);
    }
    ASSERT_TRUE(joinedAt) << "the join never ended";
    if (c.joiner.some) {
        ASSERT_EQ(child.udp->IsParentDisconnected(), UDP::Connected);
    }
    ASSERT_EQ(server.udp->GetChildState(0), UDP::Connected) << "the parent never accepted";
    const auto text = [](const std::optional<std::uint32_t>& read) { return read ? std::to_string(*read) + " ms" : std::string("none"); };
    std::printf("%s: the joiner reads %s, the parent %s\n", c.name, text(child.udp->ParentRoundTripShown()).c_str(),
                text(server.udp->ChildRoundTripShown(0)).c_str());
    ExpectShown(child.udp->ParentRoundTripShown(), c.joiner, "the joiner");
    ExpectShown(server.udp->ChildRoundTripShown(0), c.parent, "the parent");
}

INSTANTIATE_TEST_SUITE_P(Links, TransportRoundTripShownTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
