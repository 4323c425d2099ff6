// A join ends within its stated attempts whatever its parent says: a parent that invites the
// joining node every second and redirects it each time (to a port where nothing listens, or to
// nowhere) keeps it no longer than the search's passes and one join's attempts. A transport
// without threads on a memory network, pass by pass.

#include "network/transport/UDP.h"
#include "tests/network/support/ManualPeer.h"
#include "tests/network/support/ProofEcho.h"
#include "tests/network/support/StubPort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GX4::UDP;
using NetTest::ManualPeer;
using NetTest::MemoryNetwork;

struct Case {
    const char* name;
    bool listsDeadPort;  // false: the redirect lists nobody
};

class TransportJoinEndTest : public testing::TestWithParam<Case> {};

TEST_P(TransportJoinEndTest, AJoinEndsWithinItsAttemptsWhateverInvitationsAndRedirectsItMeets)
{
    const GX4::TransportTiming timing;
    MemoryNetwork network;
    NetTest::StubPort parent(network);
    NetTest::StubPort dead(network);
    ManualPeer joining(network, 0);
    ASSERT_TRUE(joining.udp->Connect("127.0.0.1", parent.port, "hi", 2));
    const GX4::EndpointRecord joiner = GX4::EndpointRecord::From(joining.Endpoint());
    std::vector<GX4::EndpointRecord> listed;
    if (GetParam().listsDeadPort) listed.push_back(GX4::EndpointRecord::From(dead.Endpoint()));

    constexpr std::uint32_t kMostPasses = 5000;
    const std::uint32_t passesPerSecond = 1000 / timing.joinPauseMs;
    std::uint32_t passes = 0;
    std::uint64_t secret = 0;
    while (passes < kMostPasses && joining.udp->SessionStep()) {
        ++passes;
        network.Pump();
        if (passes % passesPerSecond == 0) {
            network.Inject(parent.Endpoint(), joining.port, NetTest::InvitationOf(network, joining.port, parent.port));
            network.Pump();
        } else if (passes % passesPerSecond == 1) {
            // The redirect answers the attempt: it carries the secret of the joiner's probes.
            for (const auto& sent : network.Log()) {
                if (sent.from.port == joining.port && sent.to.port == parent.port &&
                    sent.bytes[0] == static_cast<std::uint8_t>(GX4::PacketKind::JoinProbe)) {
                    secret = NetTest::AttemptSecretOf(sent.bytes);
                }
            }
            network.ClearLog();
            network.Inject(parent.Endpoint(), joining.port, GX4::BuildJoinRedirect(joiner, listed, secret));
            network.Pump();
        }
        network.Advance(timing.joinPauseMs);
    }
    const std::uint32_t search = (timing.joinAttempts + 1) * timing.joinRounds;
    std::printf("%s: the join ended after %u passes (%u s)\n", GetParam().name, passes,
                passes * timing.joinPauseMs / 1000);
    EXPECT_LE(passes, search + timing.joinAttempts + 1);
    EXPECT_EQ(joining.callback.Count("reject"), 1u);
    EXPECT_NE(joining.udp->IsParentDisconnected(), UDP::Connected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransportJoinEndTest,
                         testing::Values(Case{"RedirectedToADeadPort", true}, Case{"RedirectedToNobody", false}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
