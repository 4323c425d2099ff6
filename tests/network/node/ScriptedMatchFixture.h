#pragma once

// A script node of the harness's machine in a two-device match with a ScriptedPeer over
// 127.0.0.1: the node is a server whose child is the peer, or a client whose parent is the peer
// (which starts the client's matches). Test thread, except `fromNode`, which runs on the peer's
// receive thread.

#include "core/script/bind/Sqrat.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NodeMessages.h"
#include "network/node/Node.h"
#include "network/transport/UDP.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/node/ScriptedPeer.h"
#include "tests/network/support/DatagramCrafter.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace NetTest {

// InputFrames of a two-device match: the sender's words hi - 5 .. hi - 1 (the low bits of their
// positions), the sender holding hi of its own and `other` of the other device.
inline std::vector<std::uint8_t> FramesOf(std::uint8_t sender, std::uint32_t id, std::uint32_t hi, std::uint32_t other)
{
    using Frames = Orrery::NodeMessages::FramesFields;
    DatagramCrafter m(Orrery::NodeMessages::InputFrames, Frames::Bytes(2));
    m.U8(Frames::kSenderAt, sender).U32(Frames::kIdAt, id);
    for (std::uint32_t w = 0; w < 5; ++w) m.U16(Frames::WordAt(w), static_cast<std::uint16_t>(hi - 5 + w));
    m.U32(Frames::CountAt(sender), hi).U32(Frames::CountAt(1 - sender), other);
    return m.Done();
}

class ScriptedMatchFixture : public EngineTests::EngineFixture {
protected:
    using Bytes = std::vector<std::uint8_t>;

    struct Match {
        bool nodeIsServer = false;
        std::shared_ptr<Orrery::NetworkNode> node;
        std::unique_ptr<ScriptedPeer> peer;
        // Sends a message from the peer to the node.
        std::function<void(const Bytes&)> send;
        // The device whose words the peer sends, and the match being played.
        std::uint8_t peerDevice = 0;
        std::uint32_t id = 0;
    };

    bool TickUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(limit);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            Engine().Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    bool TickUntil(const std::string& expression) { return TickUntil([&] { return Engine().Evaluate(expression).Cast<bool>(); }); }

    // Joins the script node `node` and a new peer, and begins a match on the node (a client's
    // is started by the peer as match 5).
    void BeginMatch(Match& match, bool nodeIsServer, std::function<void(const Bytes&)> fromNode = nullptr)
    {
        match.nodeIsServer = nodeIsServer;
        if (nodeIsServer) {
            Run("node <- orrery.NetworkServer(); ok <- node.Init(0, 1); node.ConnectRequest = function(i, v, q, r) { return true; };");
            ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
            match.node = InstanceOf<Orrery::NetworkServer>(Engine(), "node");
            const auto port = dynamic_cast<GX4::UDP&>(*match.node->Transport()).OwnEndpoint().Port();
            match.peer = std::make_unique<ScriptedPeer>(0, 0, nullptr, nullptr, std::move(fromNode));
            ASSERT_TRUE(match.peer->udp->Connect("127.0.0.1", port, nullptr, 0));
            ASSERT_TRUE(TickUntil([&] { return match.peer->heard.Count("complete") == 1; }));
            match.peerDevice = 1;
            GX4::UDP* udp = match.peer->udp.get();
            match.send = [udp](const Bytes& m) { udp->SendToParent(m.data(), static_cast<std::uint32_t>(m.size())); };
        } else {
            std::function<void(GX4::UDP&, std::uint32_t, const Bytes&)> childData;
            if (fromNode) childData = [fromNode](GX4::UDP&, std::uint32_t, const Bytes& m) { fromNode(m); };
            match.peer = std::make_unique<ScriptedPeer>(1, 0, nullptr, std::move(childData));
            Run("node <- orrery.NetworkClient(); node.Init(0, 0); joined <- false;"
                "node.ConnectComplete = function(i, v, r) { ::joined = true; };");
            match.node = InstanceOf<Orrery::NetworkClient>(Engine(), "node");
            ASSERT_TRUE(Engine().Evaluate("node.Connect(\"127.0.0.1\", " + std::to_string(match.peer->Port()) + ", {})").Cast<bool>());
            ASSERT_TRUE(TickUntil("joined"));
            match.peerDevice = 0;
            GX4::UDP* udp = match.peer->udp.get();
            match.send = [udp](const Bytes& m) { udp->SendToChild(0, m.data(), static_cast<std::uint32_t>(m.size())); };
        }
        BeginNextMatch(match, 5);
    }

    // Begins the node's next match; a client's is started by the peer as `clientId`.
    void BeginNextMatch(Match& match, std::uint32_t clientId)
    {
        Run("node.BeginSyncInput(null, 2, false);");
        const auto session = match.node->currentInput.load();
        ASSERT_TRUE(session);
        if (match.nodeIsServer) {
            match.id = session->id;
        } else {
            using Start = Orrery::NodeMessages::SessionStartFields;
            match.id = clientId;
            match.send(DatagramCrafter(Orrery::NodeMessages::InputSessionStart, Start::kBytes)
                           .U8(Start::kDeviceCountAt, 2)
                           .U8(Start::kReceiverIndexAt, 1)
                           .U32(Start::kIdAt, clientId)
                           .Done());
        }
        ASSERT_TRUE(TickUntil([&] { return session->id == match.id; }));
    }
};

}  // namespace NetTest
