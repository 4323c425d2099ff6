// A peer that floods requests gets no more answers than an honest one asks for: header pieces,
// stream words and ends from a broadcaster and from a spectator passing its stream on, and a
// finished match's words, all counted against one pace per peer. Counted on the nodes' own
// clock, which the test moves.

#include "core/script/bind/Sqrat.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "network/node/AnswerPace.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkStreamingSession.h"
#include "network/node/Node.h"
#include "network/node/NodeMessages.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/ServerClientFixture.h"
#include "tests/network/node/StreamMessages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace Msg = Orrery::NodeMessages;

using NetTest::FakeTransport;
using NetTest::HeaderRequest;
using NetTest::Request;
using Pace = Orrery::AnswerPace;

constexpr std::uint32_t kWords = 40;

class NetworkAnswerPaceTest : public NetTest::ServerClientFixture {
protected:
    void SetUp() override
    {
        SetUpNodes("");
        // The client passes its stream on to children of its own.
        ASSERT_TRUE(client->InitWith(clientLink, 0, 2));
        clientLink->childStates.assign(2, 0);
        server->SetWindowClock([this] { return nowMs; });
        client->SetWindowClock([this] { return nowMs; });
    }

    // A two-player match of kWords played words a device, streamed with a header of two pieces.
    std::shared_ptr<Orrery::NetworkInputSession> Broadcast()
    {
        Run("server.BeginSyncInput(null, 2, false);");
        std::mt19937 random(7);
        std::string text;
        for (int i = 0; i < 1200; ++i) text.push_back(static_cast<char>('a' + random() % 26));
        Run("server.recorder.userdata.text <- \"" + text + "\";");
        const auto session = server->currentInput.load();
        for (std::uint16_t w = 0; w < kWords; ++w) {
            for (std::uint32_t d = 0; d < 2; ++d) session->recorder->PushWord(d, static_cast<std::uint16_t>(w + 100 * d));
            for (std::uint32_t d = 0; d < 2; ++d) session->devices[d]->Update();
        }
        EXPECT_TRUE(Engine().Evaluate("server.BeginStreaming()").Cast<bool>());
        EXPECT_EQ(server->stream.load()->FragmentCount(), 2u);
        return session;
    }

    // The client watches the server's stream and holds its header and every word: it can
    // answer its own children. Each request comes a tick after the one before.
    void Relay(const std::shared_ptr<Orrery::NetworkInputSession>& broadcast)
    {
        Run("client.BeginStreamingPlay(null, null);");
        const auto ask = [&](const std::vector<std::uint8_t>& request, std::uint8_t kind) {
            nowMs += 17;
            serverLink->sent.clear();
            server->OnReceiveFromChild(0, request.data(), static_cast<std::uint32_t>(request.size()));
            const auto answer = serverLink->Last(kind);
            ASSERT_FALSE(answer.empty());
            client->OnReceiveFromParent(answer.data(), static_cast<std::uint32_t>(answer.size()));
        };
        ask(HeaderRequest(0), Msg::StreamHeader);
        ask(HeaderRequest(1), Msg::StreamHeader);
        Engine().Tick();
        ask(Request(broadcast->id, {0, 0}), Msg::StreamInput);
        ask(Request(broadcast->id, {24, 24}), Msg::StreamInput);
        const auto watched = client->stream.load()->input.load();
        ASSERT_TRUE(watched);
        ASSERT_EQ(watched->Written(1), kWords);
    }

    // Answers of `kind` child `child` of node got for `requests` copies of request, one every
    // `everyMs` milliseconds.
    static std::size_t Answers(Orrery::NetworkNode& node, FakeTransport& link, std::uint32_t child,
                               const std::vector<std::uint8_t>& request, std::uint32_t requests, std::uint32_t everyMs,
                               std::uint32_t& nowMs, std::size_t* bytes = nullptr)
    {
        link.sent.clear();
        for (std::uint32_t i = 0; i < requests; ++i) {
            nowMs += everyMs;
            node.OnReceiveFromChild(child, request.data(), static_cast<std::uint32_t>(request.size()));
        }
        std::size_t answers = 0;
        for (const FakeTransport::Sent& s : link.sent) {
            if (s.target != static_cast<int>(child)) continue;
            ++answers;
            if (bytes) *bytes += s.bytes.size();
        }
        return answers;
    }

    std::uint32_t nowMs = 5000;
};

// 1,000 requests in a second (one a millisecond): at most one answer every 16 ms, and the few
// saved up, go out, whoever answers and whatever is asked.
TEST_F(NetworkAnswerPaceTest, AFloodOfStreamRequestsGetsAnswersAtThePaceOnly)
{
    const auto broadcast = Broadcast();
    Relay(broadcast);
    Run("server.EndStreaming();");
    struct Case {
        const char* what;
        Orrery::NetworkNode* node;
        FakeTransport* link;
        std::vector<std::uint8_t> request;
    };
    const std::vector<Case> cases = {
        {"header pieces from a broadcaster", server.get(), serverLink.get(), HeaderRequest(1)},
        {"words from a broadcaster", server.get(), serverLink.get(), Request(broadcast->id, {0, 0})},
        {"the end from a broadcaster", server.get(), serverLink.get(), Request(broadcast->id, {kWords, kWords})},
        {"header pieces from a spectator", client.get(), clientLink.get(), HeaderRequest(0)},
        {"words from a spectator", client.get(), clientLink.get(), Request(broadcast->id, {0, 0})},
    };
    constexpr std::uint32_t kRequests = 1000;
    constexpr std::size_t kMost = kRequests / Pace::kIntervalMs + Pace::kSavedAnswers;
    for (const Case& c : cases) {
        nowMs += 1000;  // a pause: the saved answers are back
        std::size_t bytes = 0;
        const std::size_t answers = Answers(*c.node, *c.link, 1, c.request, kRequests, 1, nowMs, &bytes);
        std::printf("%s: %zu answers (%zu bytes) to %u requests of %zu bytes in one second\n", c.what, answers, bytes,
                    kRequests, c.request.size());
        EXPECT_LE(answers, kMost) << c.what;
        EXPECT_GE(answers, kRequests / Pace::kIntervalMs) << c.what << ": the pace holds back more than it should";
    }
}

// A spectator that asks every fourth tick is never held back, and another peer's flood costs it
// nothing: the pace is each peer's own.
TEST_F(NetworkAnswerPaceTest, AnHonestSpectatorGetsEveryAnswerBesideAFlood)
{
    const auto broadcast = Broadcast();
    const auto honest = Request(broadcast->id, {0, 0});
    const auto flood = HeaderRequest(1);
    serverLink->sent.clear();
    for (std::uint32_t i = 0; i < 100; ++i) {
        for (std::uint32_t f = 0; f < 66; ++f) {
            ++nowMs;
            server->OnReceiveFromChild(1, flood.data(), static_cast<std::uint32_t>(flood.size()));
        }
        server->OnReceiveFromChild(0, honest.data(), static_cast<std::uint32_t>(honest.size()));
    }
    std::size_t honestAnswers = 0;
    std::size_t floodAnswers = 0;
    for (const FakeTransport::Sent& s : serverLink->sent) (s.target == 0 ? honestAnswers : floodAnswers)++;
    std::printf("honest: %zu answers to 100 requests; flood: %zu answers to 6600\n", honestAnswers, floodAnswers);
    EXPECT_EQ(honestAnswers, 100u);
    EXPECT_LE(floodAnswers, 6600 / Pace::kIntervalMs + Pace::kSavedAnswers);
}

// A peer's requests for a finished match's words and for a stream share one pace: whatever it
// asks, it gets no more answers than that pace allows.
TEST_F(NetworkAnswerPaceTest, AMatchsAnswersAndAStreamsShareThePeersPace)
{
    const auto broadcast = Broadcast();
    ASSERT_TRUE(Engine().Evaluate("server.EndSyncInput()").Cast<bool>());
    // The child holds none of the server's words: each of its frames asks for them.
    std::vector<std::uint8_t> lacking(Msg::FramesFields::Bytes(2), 0);
    lacking[Msg::kKindAt] = Msg::InputFrames;
    lacking[Msg::FramesFields::kSenderAt] = 1;
    GX4::StoreU32(lacking.data() + Msg::FramesFields::kIdAt, broadcast->id);
    GX4::StoreU32(lacking.data() + Msg::FramesFields::CountAt(1), kWords);
    const auto request = HeaderRequest(0);
    serverLink->sent.clear();
    constexpr std::uint32_t kEach = 500;
    for (std::uint32_t i = 0; i < kEach; ++i) {
        ++nowMs;
        server->OnReceiveFromChild(0, lacking.data(), static_cast<std::uint32_t>(lacking.size()));
        server->OnReceiveFromChild(0, request.data(), static_cast<std::uint32_t>(request.size()));
    }
    const std::size_t frames = serverLink->Count(Msg::InputFrames);
    const std::size_t pieces = serverLink->Count(Msg::StreamHeader);
    std::printf("%zu frame answers and %zu header pieces to %u of each in half a second\n", frames, pieces, kEach);
    EXPECT_GT(frames, 0u);
    EXPECT_GT(pieces, 0u);
    EXPECT_LE(frames + pieces, kEach / Pace::kIntervalMs + Pace::kSavedAnswers);
}

}  // namespace
