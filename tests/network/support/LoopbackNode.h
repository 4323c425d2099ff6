#pragma once

#include "network/transport/UDP.h"
#include "tests/network/support/RecordingCallback.h"

#include <gtest/gtest.h>

#include <memory>

namespace NetTest {

// A transport with its threads on a real socket of 127.0.0.1, rounds of `roundMs` and short join
// pauses, that accepts every request at once. Test thread only.
struct LoopbackNode {
    RecordingCallback callback;
    std::unique_ptr<GX4::UDP> udp;
    std::uint16_t port = 0;

    LoopbackNode(std::uint32_t children, std::uint32_t roundMs)
    {
        GX4::UDP::Options options;
        options.timing.probeBaseMs = roundMs;
        options.timing.joinPauseMs = 20;
        udp = std::make_unique<GX4::UDP>(options);
        GX4::UDP* self = udp.get();
        callback.onRequest = [self](std::uint32_t i, const std::vector<std::uint8_t>&) { self->AcceptChild(i, 0, nullptr, 0); };
        udp->SetReceiveCallback(&callback);
        EXPECT_TRUE(udp->Open(children, 0, nullptr));
        port = udp->OwnEndpoint().Port();
    }
    Host::Ipv4Endpoint Endpoint() const { return {Host::kLoopbackAddress, port}; }
};

}  // namespace NetTest
