#pragma once

#include "network/transport/UDP.h"
#include "tests/network/support/RecordingCallback.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace NetTest {

// A peer of the test's own on a real socket of 127.0.0.1: it accepts every joining node at once
// and otherwise only records what it hears (it acknowledges nothing). The thread that makes it
// owns it; its receive thread records.
struct ScriptedUdpPeer {
    RecordingCallback heard;
    std::unique_ptr<GX4::UDP> udp = std::make_unique<GX4::UDP>();

    explicit ScriptedUdpPeer(std::uint32_t children)
    {
        GX4::UDP* self = udp.get();
        heard.onRequest = [self](std::uint32_t i, const std::vector<std::uint8_t>&) { self->AcceptChild(i, 0, nullptr, 0); };
        udp->SetReceiveCallback(&heard);
        udp->Open(children, 0, nullptr);
    }
    ~ScriptedUdpPeer() { udp->Close(); }
    ScriptedUdpPeer(const ScriptedUdpPeer&) = delete;
    ScriptedUdpPeer& operator=(const ScriptedUdpPeer&) = delete;

    std::uint16_t Port() const { return udp->OwnEndpoint().Port(); }
    // How many node messages of a kind it heard, from its parent or any child.
    std::size_t Heard(std::uint8_t kind) const
    {
        std::size_t n = 0;
        for (const RecordingCallback::Event& e : heard.Events()) {
            const bool message = e.what == "from-parent" || e.what == "from-child";
            n += message && !e.data.empty() && e.data[0] == kind ? 1 : 0;
        }
        return n;
    }
};

}  // namespace NetTest
