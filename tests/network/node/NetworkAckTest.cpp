// An acknowledgement counts only from the peer the message went to, and only while that peer
// holds the link: acknowledgements forged by another peer of the node, over real sockets of
// 127.0.0.1, or sent by a newer peer in the slot, leave the send unacknowledged.

#include "core/files/LittleEndian.h"
#include "core/script/bind/Sqrat.h"
#include "network/node/Node.h"
#include "network/node/NodeMessages.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/node/ScriptedPeer.h"
#include "tests/network/node/ServerClientFixture.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Msg = Orrery::NodeMessages;

using namespace std::chrono_literals;
using NetTest::ScriptedPeer;

constexpr std::uint8_t kSyncMessage = 14;
constexpr std::uint8_t kAck = 15;

// How many node messages of a kind a scripted peer heard, from its parent or any child.
std::size_t Heard(const NetTest::ScriptedPeer& peer, std::uint8_t kind)
{
    std::size_t n = 0;
    for (const NetTest::RecordingCallback::Event& e : peer.heard.Events()) {
        const bool message = e.what == "from-parent" || e.what == "from-child";
        n += message && !e.data.empty() && e.data[0] == kind ? 1 : 0;
    }
    return n;
}

// Who sends a forged acknowledgement, or who a message goes to.
enum class Peer { Parent, Child0, Child1 };

struct ForgedAckCase {
    const char* name;
    const char* send;  // a script statement whose outcome ends up in ::answers
    Peer target;
    std::vector<Peer> forgers;
};

// A client with two children of its own: a silent parent and two children, all of the test.
class NetworkAckTest : public EngineTests::EngineFixture, public ::testing::WithParamInterface<ForgedAckCase> {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        Run("node <- orrery.NetworkClient(); ok <- node.Init(0, 2); joined <- false; answers <- [];"
            "node.ConnectRequest = function(i, v, q, r) { return true; };"
            "node.ConnectComplete = function(i, v, r) { ::joined = true; };");
        ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
        parent_ = std::make_unique<ScriptedPeer>(1, 0);
        ASSERT_TRUE(Engine().Evaluate("node.Connect(\"127.0.0.1\", " + std::to_string(parent_->Port()) + ", {})").Cast<bool>());
        ASSERT_TRUE(TickUntil([] { return true; }, "joined"));
        const auto node = NetTest::InstanceOf<Orrery::NetworkClient>(Engine(), "node");
        const std::uint16_t port = dynamic_cast<GX4::UDP&>(*node->Transport()).OwnEndpoint().Port();
        for (auto& child : children_) {
            child = std::make_unique<ScriptedPeer>(0, 0);
            ASSERT_TRUE(child->udp->Connect("127.0.0.1", port, nullptr, 0));
            ASSERT_TRUE(TickUntil([&child] { return child->heard.Count("complete") == 1; }, "true"));
        }
    }
    void TearDown() override
    {
        for (auto& child : children_) child.reset();
        parent_.reset();
        EngineFixture::TearDown();
    }
    // Ticks every millisecond until both hold, within the limit stretched for sanitizer builds.
    template <class Condition>
    bool TickUntil(Condition condition, const std::string& expression, std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(limit);
        while (std::chrono::steady_clock::now() < end) {
            if (condition() && Engine().Evaluate(expression).Cast<bool>()) return true;
            Engine().Tick();
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    ScriptedPeer& Of(Peer peer) { return peer == Peer::Parent ? *parent_ : *children_[peer == Peer::Child0 ? 0 : 1]; }
    // Acknowledgements for sequence numbers 1..64, as `peer` sends them up or down its link.
    void Forge(Peer peer)
    {
        for (std::uint32_t sequence = 1; sequence <= 64; ++sequence) {
            const std::vector<std::uint8_t> ack = NetTest::Message(kAck, sequence);
            if (peer == Peer::Parent) {
                parent_->udp->SendToChild(0, ack.data(), static_cast<std::uint32_t>(ack.size()));
            } else {
                Of(peer).udp->SendToParent(ack.data(), static_cast<std::uint32_t>(ack.size()));
            }
        }
    }

    std::unique_ptr<ScriptedPeer> parent_;
    std::unique_ptr<ScriptedPeer> children_[2];
};

TEST_P(NetworkAckTest, AcknowledgementsFromAnotherPeerDoNotCount)
{
    std::atomic<bool> forging{true};
    std::thread forger([&] {
        while (forging) {
            for (Peer peer : GetParam().forgers) Forge(peer);
            std::this_thread::sleep_for(10ms);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    Run(GetParam().send);
    const bool answered = TickUntil([] { return true; }, "answers.len() == 1");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    forging = false;
    forger.join();
    ASSERT_TRUE(answered);
    EXPECT_FALSE(Engine().Evaluate("answers[0]").Cast<bool>()) << "acknowledged after " << took.count() << " ms";
    // The peer it went to heard every copy and acknowledged none.
    EXPECT_GE(Heard(Of(GetParam().target), kSyncMessage), 17u);
}

INSTANTIATE_TEST_SUITE_P(
    Sends, NetworkAckTest,
    ::testing::Values(
        ForgedAckCase{"ParentSync", "answers.append(node.SendToParentSync({n = 1}));", Peer::Parent, {Peer::Child0, Peer::Child1}},
        ForgedAckCase{"ChildSync", "answers.append(node.SendToChildSync(0, {n = 1}));", Peer::Child0, {Peer::Parent, Peer::Child1}},
        ForgedAckCase{"ParentAsync", "node.SendToParentAsync({n = 1}, function(ok) { ::answers.append(ok); });", Peer::Parent,
                      {Peer::Child0, Peer::Child1}},
        ForgedAckCase{"ChildAsync", "node.SendToChildAsync(0, {n = 1}, function(ok) { ::answers.append(ok); });", Peer::Child0,
                      {Peer::Parent, Peer::Child1}}),
    [](const ::testing::TestParamInfo<ForgedAckCase>& info) { return std::string(info.param.name); });

class NetworkAckGenerationTest : public NetTest::ServerClientFixture {
protected:
    void SetUp() override
    {
        SetUpNodes("answers <- []; server.ConnectRequest = function(i, v, q, r) { return true; };");
    }
};

// A child leaves while an async send to it waits; a new child takes the slot and acknowledges
// the old number: the send was never acknowledged by the peer it went to.
TEST_F(NetworkAckGenerationTest, ANewPeerInTheSlotCannotAcknowledgeWhatWentToTheOldOne)
{
    Run("server.SendToChildAsync(0, {n = 1}, function(ok) { ::answers.append(ok); });");
    Engine().Tick();
    const std::vector<std::uint8_t> sent = serverLink->Last(kSyncMessage);
    ASSERT_FALSE(sent.empty());
    const std::uint32_t sequence = GX4::LoadU32(sent.data() + Msg::kWordAt);
    server->OnDisconnectChild(0);
    Engine().Tick();
    server->OnConnectRequest(0, 0, nullptr, 0);
    Engine().Tick();
    ASSERT_EQ(serverLink->answers.size(), 1u);
    const std::vector<std::uint8_t> ack = NetTest::Message(kAck, sequence);
    server->OnReceiveFromChild(0, ack.data(), static_cast<std::uint32_t>(ack.size()));
    Engine().Tick(3);
    ASSERT_EQ(Engine().Evaluate("answers.len()").Cast<int>(), 1);
    EXPECT_FALSE(Engine().Evaluate("answers[0]").Cast<bool>());
}

}  // namespace
