#pragma once

#include "host/udp/DatagramLink.h"
#include "tests/network/support/MemoryNetwork.h"

#include <cstdint>
#include <memory>

namespace NetTest {

// A port on the memory network that only listens: its datagrams are crafted by the test.
struct StubPort {
    std::shared_ptr<Host::DatagramLink> link;
    std::uint16_t port;
    explicit StubPort(MemoryNetwork& network) : link(network.NewLink()), port(link->Open(0, nullptr)) {}
    Host::Ipv4Endpoint Endpoint() const { return {Host::kLoopbackAddress, port}; }
};

}  // namespace NetTest
