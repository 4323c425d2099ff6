#pragma once

#include "core/files/LittleEndian.h"
#include "tests/network/support/ManualPeer.h"

#include <gtest/gtest.h>

namespace NetTest {

// A server of two slots with one child joined on a memory network, and the token and secret of
// the child's link; the log is cleared once the child has joined.
struct JoinedPair {
    MemoryNetwork network;
    ManualPeer server;
    ManualPeer child;
    std::uint32_t token = 0;
    std::uint64_t secret = 0;
    // The newest time the server's probes carried: the child's link has taken it, so a probe
    // made up by the test must carry a later one to be taken as new.
    std::uint32_t parentProbeTime = 0;

    explicit JoinedPair(std::uint32_t childSlots = 1) : server(network, 2), child(network, childSlots)
    {
        AcceptAll(server);
        EXPECT_TRUE(child.udp->Connect("127.0.0.1", server.port, "c", 1));
        RunJoin(network, child);
        EXPECT_EQ(child.udp->IsParentDisconnected(), GX4::UDP::Connected);
        for (const auto& sent : network.Log()) {
            if (sent.bytes[0] == static_cast<std::uint8_t>(GX4::PacketKind::JoinProbe)) token = GX4::LoadU32(sent.bytes.data() + 20);
            if (sent.bytes[0] == static_cast<std::uint8_t>(GX4::PacketKind::AcceptFragment)) {
                secret = GX4::ReadAcceptedLinkSecret(sent.bytes.data());
            }
            if (sent.bytes[0] == static_cast<std::uint8_t>(GX4::PacketKind::ParentProbe)) {
                parentProbeTime = GX4::LoadU32(sent.bytes.data() + 8);
            }
        }
        network.ClearLog();
    }
};

}  // namespace NetTest
