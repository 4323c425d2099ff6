// Lockstep words a peer sends far ahead of a node's play are not held without bound: a parent
// feeding a client and a child feeding a server over 127.0.0.1 leave at most 4,096 words a
// device waiting, said once; words refused that way are taken once play has caught up.

#include "core/files/LittleEndian.h"
#include "core/script/bind/Sqrat.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkLimits.h"
#include "network/node/Node.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/node/ScriptedMatchFixture.h"
#include "tests/network/node/ServerClientFixture.h"
#include "tests/network/support/DatagramCrafter.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Orrery::NetworkLimits::kMostWordsAhead;

using NetTest::FramesOf;
class NetworkLockstepBoundsTest : public NetTest::ScriptedMatchFixture {};

// A peer that reads what the node holds and sends the next words after it, contiguous, far
// beyond anything the node plays: 20,000 words of the peer's device, in rounds of 20 messages.
TEST_F(NetworkLockstepBoundsTest, APeerFeedingWordsFarAheadLeavesAtMostTheBoundWaiting)
{
    struct Case {
        const char* what;
        bool nodeIsServer;
    };
    for (const Case c : {Case{"a parent feeding a client", false}, Case{"a child feeding a server", true}}) {
        SCOPED_TRACE(c.what);
        Match match;
        BeginMatch(match, c.nodeIsServer);
        const std::uint8_t sender = match.peerDevice;
        const std::uint32_t id = match.id;
        const auto& send = match.send;
        const auto& node = match.node;
        const auto session = node->currentInput.load();

        constexpr std::uint32_t kFed = 20000;
        std::uint32_t sent = 0;
        testing::internal::CaptureStderr();
        const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(std::chrono::milliseconds(20s));
        while (sent < kFed / 5 && std::chrono::steady_clock::now() < end) {
            const std::uint32_t held = session->Written(sender);
            for (std::uint32_t k = 1; k <= 20; ++k, ++sent) send(FramesOf(sender, id, held + 5 * k, 0));
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(TestSupport::Scaled(std::chrono::milliseconds(200ms)));
        const std::string said = testing::internal::GetCapturedStderr();
        const std::uint32_t held = session->Written(sender);
        std::printf("%s: %u messages sent, %u words held, %u played\n", c.what, sent, held, session->Played(sender));
        EXPECT_EQ(sent, kFed / 5) << "the peer ran out of time";
        EXPECT_LE(held, session->Played(sender) + kMostWordsAhead);
        EXPECT_GE(held, kMostWordsAhead - 5) << "words within the bound are taken";
        const std::string refusal = "more than 4096 words ahead of play refused";
        EXPECT_NE(said.find(refusal), std::string::npos) << said;
        EXPECT_EQ(said.find(refusal), said.rfind(refusal)) << "said once: " << said;
        Run("node = null;");
        match.node.reset();
        match.peer.reset();
    }
}

class NetworkLockstepBoundsFakeTest : public NetTest::ServerClientFixture {
protected:
    void SetUp() override { SetUpNodes(""); }
};

// Words refused for being too far ahead come again with the peer's next frames, as its
// acknowledged count says it must: once the node has played on, they are taken.
TEST_F(NetworkLockstepBoundsFakeTest, WordsRefusedAheadAreTakenOncePlayHasCaughtUp)
{
    Run("client.BeginSyncInput(null, 2, false);");
    using Start = Orrery::NodeMessages::SessionStartFields;
    const auto start = NetTest::DatagramCrafter(Orrery::NodeMessages::InputSessionStart, Start::kBytes)
                           .U8(Start::kDeviceCountAt, 2).U8(Start::kReceiverIndexAt, 1).U32(Start::kIdAt, 9).Done();
    client->OnReceiveFromParent(start.data(), Start::kBytes);
    const auto session = client->currentInput.load();
    testing::internal::CaptureStderr();
    std::vector<std::uint32_t> ends;
    for (std::uint32_t hi = 5; hi < kMostWordsAhead; hi += 5) ends.push_back(hi);
    ends.push_back(kMostWordsAhead);
    ends.push_back(kMostWordsAhead + 5);
    for (const std::uint32_t hi : ends) {
        const auto m = FramesOf(0, 9, hi, 0);
        client->OnReceiveFromParent(m.data(), static_cast<std::uint32_t>(m.size()));
    }
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(session->Written(0), kMostWordsAhead);
    // The client plays ten steps (its own words recorded meanwhile), and the peer sends the
    // refused words again.
    for (int s = 0; s < 10; ++s) {
        session->recorder->PushWord(1, 0);
        for (const auto& device : session->devices) device->Update();
    }
    ASSERT_EQ(session->Played(0), 10u);
    const auto again = FramesOf(0, 9, kMostWordsAhead + 5, 0);
    client->OnReceiveFromParent(again.data(), static_cast<std::uint32_t>(again.size()));
    EXPECT_EQ(session->Written(0), kMostWordsAhead + 5);
    const auto words = NetTest::WordsOf(*session, 0);
    for (std::uint32_t w = 0; w < words.size(); ++w) ASSERT_EQ(words[w], static_cast<std::uint16_t>(w)) << w;
}

}  // namespace
