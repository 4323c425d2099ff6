// A probe is a sign of life when its time is newer than the peer's earlier ones; one probe whose
// time runs far ahead (forged, garbled, or from a peer whose clock jumped) must not make every
// later honest probe look old, on either end of a link.

#include "network/transport/UDP.h"
#include "tests/network/support/JoinedPair.h"

#include <gtest/gtest.h>

namespace {

using GX4::PacketKind;
using GX4::UDP;
using NetTest::ManualPeer;
using NetTest::MemoryNetwork;

constexpr std::uint32_t kHome = Host::kLoopbackAddress;

using Pair = NetTest::JoinedPair;

struct Side {
    const char* name;
    bool server;  // the server's slot, probed by the child; else the child's parent link
    const char* gone;
};

struct Ahead {
    const char* name;
    std::uint32_t ms;  // how far the one odd probe's time is ahead of the peer's clock
};

// Twenty rounds of a second, the peer probing honestly each round (its clock is the network's);
// in the third round one more probe comes from the peer's socket whose time is ahead.
TEST(TransportProbeTimeTest, OneProbeTimeFarAheadSpoilsNoLink)
{
    const Side sides[] = {{"the server's slot", true, "child-gone"}, {"the child's parent link", false, "parent-gone"}};
    const Ahead aheads[] = {
        {"2^31 - 65,536 ms", 0x80000000u - 65536u},
        {"2^31 - 1 ms", 0x7FFFFFFFu},
        {"2^31 ms", 0x80000000u},
        {"65,536 ms", 65536u},
        {"twelve rounds", 12000u},
        {"three rounds", 3000u},
    };
    for (const Side& side : sides) {
        for (const Ahead& ahead : aheads) {
            SCOPED_TRACE(std::string(side.name) + ", " + ahead.name);
            Pair p;
            ManualPeer& prober = side.server ? p.server : p.child;
            const std::uint16_t peerPort = side.server ? p.child.port : p.server.port;
            const auto probe = [&](std::uint32_t time) {
                return side.server ? GX4::BuildChildProbe(0, p.token, 0, 0, time, p.secret)
                                   : GX4::BuildParentProbe(p.token, time, p.secret);
            };
            for (int round = 0; round < 20; ++round) {
                p.network.Advance(1000);
                prober.udp->ProbeRound();
                p.network.Inject({kHome, peerPort}, prober.port, probe(p.network.Now()));
                if (round == 2) p.network.Inject({kHome, peerPort}, prober.port, probe(p.network.Now() + ahead.ms));
                p.network.Pump();
            }
            EXPECT_EQ(prober.callback.Count(side.gone), 0u) << "the honest probes after it stopped counting";
        }
    }
}

}  // namespace
