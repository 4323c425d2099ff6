#pragma once

#include "network/transport/UDP.h"
#include "tests/network/support/RecordingCallback.h"

#include <chrono>

namespace NetTest {

// A real server of four slots on 127.0.0.1 that accepts every request, and a real player (its
// transport made with `playerOptions`) joined to it: `joined` says whether the join completed
// within 3 s. Test thread only.
struct LoopbackPair {
    RecordingCallback serverEvents;
    GX4::UDP server;
    RecordingCallback playerEvents;
    GX4::UDP player;
    bool joined = false;

    explicit LoopbackPair(GX4::UDP::Options playerOptions = {}) : player(std::move(playerOptions))
    {
        serverEvents.onRequest = [this](std::uint32_t i, const std::vector<std::uint8_t>&) { server.AcceptChild(i, 0, "ok", 3); };
        server.SetReceiveCallback(&serverEvents);
        player.SetReceiveCallback(&playerEvents);
        joined = server.Open(4, 0, nullptr) && player.Open(0, 0, nullptr) &&
                 player.Connect("127.0.0.1", server.OwnEndpoint().Port(), "hi", 2) &&
                 playerEvents.WaitFor("complete", 1, std::chrono::milliseconds(3000));
    }
    ~LoopbackPair()
    {
        player.Close();
        server.Close();
    }
    LoopbackPair(const LoopbackPair&) = delete;
    LoopbackPair& operator=(const LoopbackPair&) = delete;

    Host::Ipv4Endpoint PlayerAt() const { return {Host::kLoopbackAddress, player.OwnEndpoint().Port()}; }
    Host::Ipv4Endpoint ServerAt() const { return {Host::kLoopbackAddress, server.OwnEndpoint().Port()}; }
};

}  // namespace NetTest
