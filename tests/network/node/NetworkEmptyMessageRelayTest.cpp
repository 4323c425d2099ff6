// A script message cut down to its header on the way between a server and a client joined through
// the tests' relay on 127.0.0.1: the receiver refuses it aloud, never hands it on as an empty
// table.

#include "network/node/NetworkLimits.h"
#include "network/node/NodeMessages.h"
#include "network/transport/TransportDatagrams.h"
#include "tests/network/node/RelayedPairFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct EmptyBody {
    const char* name;
    bool towardParent;  // the client sends, the server hears
    const char* send;
    const char* where;
};

void PrintTo(const EmptyBody& c, std::ostream* out)
{
    *out << c.name;
}

class NetworkEmptyMessageRelayTest : public NetTest::RelayedPairFixture,
                                     public ::testing::WithParamInterface<EmptyBody> {};

// The relay cuts a script message down to its header on the way: the receiver says it refuses
// it and its script is handed nothing.
TEST_P(NetworkEmptyMessageRelayTest, AnEmptyMessageBodyIsRefusedAloud)
{
    const EmptyBody& c = GetParam();
    GX4::TransportTiming timing;
    timing.joinPauseMs = 32;
    Join(timing, {}, 7);
    Run("heard <- [];"
        "client.ReceiveFromParent = function(t) { ::heard.append(t.len()); };"
        "server.ReceiveFromChild = function(i, t) { ::heard.append(t.len()); };");
    const bool towardParent = c.towardParent;
    relay->Alter([towardParent](bool toParent, std::vector<std::uint8_t>& bytes) {
        if (toParent != towardParent || bytes.empty()) return;
        // The header of a data datagram of either direction, by its kind; 0 for any other datagram.
        std::size_t header = 0;
        switch (static_cast<GX4::PacketKind>(bytes[0])) {
        case GX4::PacketKind::ChildLinkData: header = GX4::kChildLinkDataHeader; break;
        case GX4::PacketKind::ParentLinkData: header = GX4::kParentLinkDataHeader; break;
        default: return;
        }
        constexpr std::size_t kNodeHeader = Orrery::NetworkLimits::kMessageHeaderBytes;
        if (bytes.size() > header + kNodeHeader && bytes[header] == Orrery::NodeMessages::SyncMessage)
            bytes.resize(header + kNodeHeader);
    });
    testing::internal::CaptureStderr();
    Run(std::string("sent <- ") + c.send + ";");
    Play("", 1s);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Int("heard.len()"), 0) << "the script was handed a table of " << (Int("heard.len()") > 0 ? Int("heard[0]") : 0)
                                      << " slots";
    EXPECT_NE(said.find(std::string(c.where)), std::string::npos) << said;
    EXPECT_NE(said.find("refused"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NetworkEmptyMessageRelayTest,
    ::testing::Values(EmptyBody{"FromTheChild", true, "client.SendToParentSync({ n = 1 })", "network ReceiveFromChild"},
                      EmptyBody{"FromTheParent", false, "server.SendToChildSync(0, { n = 1 })", "network ReceiveFromParent"}),
    [](const ::testing::TestParamInfo<EmptyBody>& info) { return std::string(info.param.name); });

}  // namespace
