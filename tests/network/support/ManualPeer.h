#pragma once

#include "network/transport/UDP.h"
#include "tests/network/support/MemoryNetwork.h"
#include "tests/network/support/RecordingCallback.h"

#include <memory>

namespace NetTest {

// A transport without threads on a memory network: the test pumps datagrams into it and runs
// its probe rounds and join passes itself.
struct ManualPeer {
    RecordingCallback callback;
    std::unique_ptr<GX4::UDP> udp;
    std::uint16_t port = 0;

    ManualPeer(MemoryNetwork& network, std::uint32_t children, const char* sessionName = nullptr,
               GX4::TransportTiming timing = {})
    {
        GX4::UDP::Options options;
        options.link = network.NewLink();
        options.clock = network.Clock();
        options.threads = false;
        options.timing = timing;
        options.timing.fragmentPauseMs = 0;
        udp = std::make_unique<GX4::UDP>(options);
        udp->SetReceiveCallback(&callback);
        udp->Open(children, 0, sessionName);
        port = udp->OwnEndpoint().Port();
    }
    Host::Ipv4Endpoint Endpoint() const { return {Host::kLoopbackAddress, port}; }
};

// Accepts every request at once, with the reply given.
inline void AcceptAll(ManualPeer& peer, std::vector<std::uint8_t> reply = {})
{
    GX4::UDP* udp = peer.udp.get();
    peer.callback.onRequest = [udp, reply](std::uint32_t i, const std::vector<std::uint8_t>&) {
        udp->AcceptChild(i, 0, reply.data(), static_cast<std::int32_t>(reply.size()));
    };
}

// Runs join passes, pumping between them, until the joining peer's loop ends or it is
// connected; `limit` passes at most, each followed by the join pause.
inline void RunJoin(MemoryNetwork& network, ManualPeer& joining, std::uint32_t limit = 400)
{
    for (std::uint32_t i = 0; i < limit; ++i) {
        if (!joining.udp->SessionStep()) break;
        network.Pump();
        if (joining.udp->IsParentDisconnected() == GX4::UDP::Connected) break;
        network.Advance(128);
        network.Pump();
    }
}

}  // namespace NetTest
