#pragma once

#include "network/transport/UDP.h"
#include "tests/network/support/RecordingCallback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace NetTest {

// A peer of the test's own on a real socket of 127.0.0.1: it accepts every joining node at
// once, and the test says what it sends. Threads: the test's thread and the transport's.
struct ScriptedPeer {
    RecordingCallback heard;
    std::unique_ptr<GX4::UDP> udp = std::make_unique<GX4::UDP>();

    // `answered` runs on the receive thread after each acceptance; `childData` and `parentData`,
    // when given, take what children and the parent send (set before the transport's threads start).
    ScriptedPeer(std::uint32_t children, std::uint16_t port, std::function<void(GX4::UDP&, std::uint32_t)> answered = nullptr,
                 std::function<void(GX4::UDP&, std::uint32_t, const std::vector<std::uint8_t>&)> childData = nullptr,
                 std::function<void(const std::vector<std::uint8_t>&)> parentData = nullptr)
    {
        GX4::UDP* self = udp.get();
        if (childData) {
            heard.onChildData = [self, childData](std::uint32_t i, const std::vector<std::uint8_t>& m) { childData(*self, i, m); };
        }
        if (parentData) heard.onParentData = std::move(parentData);
        heard.onRequest = [self, answered](std::uint32_t i, const std::vector<std::uint8_t>&) {
            self->AcceptChild(i, 0, nullptr, 0);
            if (answered) answered(*self, i);
        };
        udp->SetReceiveCallback(&heard);
        EXPECT_TRUE(udp->Open(children, port, nullptr));
    }
    ~ScriptedPeer() { udp->Close(); }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    std::uint16_t Port() const { return udp->OwnEndpoint().Port(); }
};

}  // namespace NetTest
