// Frames of the match before the current one, over 127.0.0.1 from a scripted peer, are answered
// under the rules of the current match's: at most once in 16 ms, with what the peer says it lacks
// (so a peer still finishing that match gets its last steps), and not at all once it holds all.

#include "core/files/LittleEndian.h"
#include "engine/input/InputRecorder.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NodeMessages.h"
#include "tests/network/node/ScriptedMatchFixture.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Frames = Orrery::NodeMessages::FramesFields;
using Clock = std::chrono::steady_clock;

class NetworkPreviousMatchTest : public NetTest::ScriptedMatchFixture {};

TEST_F(NetworkPreviousMatchTest, APeerFinishingThePreviousMatchIsAnsweredAsInTheCurrentOne)
{
    struct Case {
        const char* what;
        bool nodeIsServer;
    };
    for (const Case c : {Case{"a client answering its parent", false}, Case{"a server answering its child", true}}) {
        SCOPED_TRACE(c.what);
        // The node's answers to frames of its first match, as the peer hears them.
        std::mutex lock;
        std::vector<Bytes> answers;
        Clock::time_point lastAnswer;
        std::uint32_t firstId = 0;
        const auto take = [&] {
            std::this_thread::sleep_for(TestSupport::Scaled(std::chrono::milliseconds(300ms)));
            std::lock_guard guard(lock);
            return std::exchange(answers, {});
        };
        Match match;
        BeginMatch(match, c.nodeIsServer, [&](const Bytes& m) {
            std::lock_guard guard(lock);
            if (m.size() >= Frames::Bytes(2) && m[0] == Orrery::NodeMessages::InputFrames &&
                GX4::LoadU32(m.data() + Frames::kIdAt) == firstId) {
                answers.push_back(m);
                lastAnswer = Clock::now();
            }
        });
        const auto first = match.node->currentInput.load();
        {
            std::lock_guard guard(lock);
            firstId = match.id;
        }
        // The node played 8 steps of its first match; its peer has none of its words yet.
        const std::uint8_t nodeDevice = first->localIndex;
        for (std::uint16_t w = 0; w < 8; ++w) first->recorder->PushWord(nodeDevice, static_cast<std::uint16_t>(100 + w));
        BeginNextMatch(match, firstId + 1);
        ASSERT_EQ(match.node->previousInput.load(), first);
        take();

        // The peer, still in the first match, floods the node with frames saying what it holds.
        Clock::time_point begin;
        const auto flood = [&](std::uint32_t held, int frames) {
            begin = Clock::now();
            const Bytes m = NetTest::FramesOf(match.peerDevice, firstId, 0, held);
            for (int k = 0; k < frames; ++k) {
                match.send(m);
                if (k % 4 == 3) std::this_thread::sleep_for(1ms);
            }
        };

        flood(0, 2000);
        const std::vector<Bytes> lacking = take();
        // The answers came from the first frame's arrival to the last answer's.
        const auto answeringMs = [&] {
            std::lock_guard guard(lock);
            return std::chrono::duration_cast<std::chrono::milliseconds>(lastAnswer - begin).count();
        }();
        std::printf("%s: %zu answers to 2000 frames over %lld ms\n", c.what, lacking.size(), static_cast<long long>(answeringMs));
        EXPECT_GE(lacking.size(), 1u) << "a peer lacking words is answered";
        // At most once in 16 ms of a millisecond clock: gaps of more than 15 ms.
        EXPECT_LE(lacking.size(), static_cast<std::size_t>(answeringMs / 15 + 2)) << "at most once in 16 ms";

        // The peer holds 5 of the 8 words: it gets the last three, however its first answer went.
        flood(5, 200);
        const std::vector<Bytes> last = take();
        ASSERT_GE(last.size(), 1u);
        const Bytes& answer = last.back();
        EXPECT_EQ(GX4::LoadU32(answer.data() + Frames::CountAt(nodeDevice)), 8u) << "the words up to the node's last";
        for (std::uint32_t w = 0; w < 5; ++w) EXPECT_EQ(GX4::LoadU16(answer.data() + Frames::WordAt(w)), 103 + w) << w;

        // The peer holds all: nothing more is owed.
        flood(8, 2000);
        EXPECT_EQ(take().size(), 0u) << "answered although the peer holds every word";

        Run("node = null;");
        match.node.reset();
        match.peer.reset();
    }
}

}  // namespace
