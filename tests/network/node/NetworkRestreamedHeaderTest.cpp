// A broadcaster that streams its match again with other userdata (each stream cuts a header of
// its own): a spectator never puts pieces of two headers together, and one that meets a header
// it refuses asks for it again, so every spectator starts the match with a whole header.

#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/Sqrat.h"
#include "engine/input/InputRecorder.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkStreamingSession.h"
#include "network/node/Node.h"
#include "network/node/NodeMessages.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/NodeBus.h"
#include "tests/network/node/ServerClientFixture.h"
#include "tests/network/node/StreamMessages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace Msg = Orrery::NodeMessages;

using NetTest::HeaderRequest;

// Userdata that packs to a header of two pieces: a text that does not compress, and a stage.
std::string TwoPieceUserdata(const std::string& node)
{
    std::mt19937 random(11);
    std::string text;
    for (int i = 0; i < 1200; ++i) text.push_back(static_cast<char>('a' + random() % 26));
    return node + ".recorder.userdata.text <- \"" + text + "\"; " + node + ".recorder.userdata.stage <- 1;";
}

// A script expression of the letter the text begins with at stage `stage`.
std::string FirstLetterOf(int stage)
{
    return "('a' + " + std::to_string(stage % 26) + ").tochar()";
}

class NetworkRestreamedHeaderTest : public NetTest::ServerClientFixture {
protected:
    void SetUp() override
    {
        SetUpNodes("starts <- 0;");
        server->SetWindowClock([this] { return nowMs; });
    }

    // The server's piece k of its present header, as it answers the spectator's request (a
    // tick after the one before).
    std::vector<std::uint8_t> PieceOf(std::uint32_t k)
    {
        nowMs += 17;
        const auto request = HeaderRequest(k);
        serverLink->sent.clear();
        server->OnReceiveFromChild(0, request.data(), static_cast<std::uint32_t>(request.size()));
        return serverLink->Last(Msg::StreamHeader);
    }
    void ToSpectator(const std::vector<std::uint8_t>& piece)
    {
        client->OnReceiveFromParent(piece.data(), static_cast<std::uint32_t>(piece.size()));
    }

    std::uint32_t nowMs = 1000;
};

// The spectator holds a piece of the first header when the match is streamed again with its
// text changed: the piece of the second header that follows must not complete the first.
TEST_F(NetworkRestreamedHeaderTest, APieceOfTheHeaderBeforeIsNeverPutWithTheNewOnes)
{
    Run("server.BeginSyncInput(null, 2, false);" + TwoPieceUserdata("server") + "server.BeginStreaming();");
    const std::vector<std::uint8_t> firstTail = PieceOf(1);
    const std::vector<std::uint8_t> firstHead = PieceOf(0);
    ASSERT_EQ(firstTail[Msg::StreamHeaderFields::kCountAt], 2u);
    // The text's first letter changed to one whose header packs to the first one's length (as
    // most do): the bytes beyond the edition differ in both pieces, so put together they make
    // no header.
    const auto body = [](const std::vector<std::uint8_t>& piece) {
        return std::vector<std::uint8_t>(piece.begin() + Msg::StreamHeaderFields::kIndexAt, piece.end());
    };
    std::vector<std::uint8_t> secondHead;
    std::vector<std::uint8_t> secondTail;
    std::string text = Engine().Evaluate("server.recorder.userdata.text").Cast<std::string>();
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        if (letter == text[0]) continue;
        Run(std::string("server.recorder.userdata.text = \"") + letter + text.substr(1) + "\"; server.BeginStreaming();");
        secondHead = PieceOf(0);
        secondTail = PieceOf(1);
        if (secondTail.size() == firstTail.size() && body(firstHead) != body(secondHead) && body(firstTail) != body(secondTail))
            break;
    }
    ASSERT_EQ(secondTail.size(), firstTail.size()) << "no letter packs to a header of the first one's length";
    ASSERT_NE(body(firstHead), body(secondHead));
    ASSERT_NE(body(firstTail), body(secondTail));

    Run("client.BeginStreamingPlay(function() { ::starts++; }, null);");
    testing::internal::CaptureStderr();
    ToSpectator(firstTail);
    ToSpectator(secondHead);
    Engine().Tick();
    // The spectator asks for what it lacks, as its requests would, until it has the header.
    for (int asked = 0; asked < 8 && !client->stream.load()->input.load(); ++asked) {
        ToSpectator(PieceOf(client->stream.load()->FragmentCount()));
        Engine().Tick();
    }
    Orrery::FlushScriptErrors();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("refused"), std::string::npos) << said;
    ASSERT_EQ(Engine().Evaluate("starts").Cast<int>(), 1);
    EXPECT_EQ(Engine().Evaluate("client.recorder.userdata.stage").Cast<int>(), 1);
    EXPECT_EQ(Engine().Evaluate("client.recorder.userdata.text").Cast<std::string>(),
              Engine().Evaluate("server.recorder.userdata.text").Cast<std::string>());
}

// A broadcaster streams its match again every few ticks, its stage counting up and the first
// letter of its text following the stage, to spectators that ask every fourth tick as they do;
// once it stops, every spectator has started once, with the text and the stage of one header.
TEST_F(NetworkRestreamedHeaderTest, EverySpectatorOfAMatchStreamedAgainAndAgainGetsAWholeHeader)
{
    struct Case {
        int everyTicks;
        int spectators;
    };
    for (const Case c : {Case{6, 4}, Case{20, 8}}) {
        NetTest::NodeBus::Knobs knobs;
        knobs.delayTicks = 1;
        NetTest::NodeBus bus(knobs);
        Run("caster <- orrery.NetworkServer(); watchers <- []; starts <- [];"
            "function StartOf(i) { return function() { ::starts[i]++; }; }");
        const auto caster = Instance<Orrery::NetworkServer>("caster");
        auto casterPort = bus.NewPort(static_cast<std::uint32_t>(c.spectators));
        ASSERT_TRUE(caster->InitWith(casterPort, 0, static_cast<std::uint32_t>(c.spectators)));
        caster->SetWindowClock(bus.Clock());
        std::vector<std::shared_ptr<NetTest::NodeBus::Port>> ports;
        for (int s = 0; s < c.spectators; ++s) {
            const std::string i = std::to_string(s);
            Run("watchers.append(orrery.NetworkClient()); starts.append(0);");
            const auto watcher = Instance<Orrery::NetworkClient>("watchers[" + i + "]");
            ports.push_back(bus.NewPort(0));
            ASSERT_TRUE(watcher->InitWith(ports.back(), 0, 0));
            watcher->SetWindowClock(bus.Clock());
            bus.Link(*casterPort, static_cast<std::uint32_t>(s), *ports.back());
        }
        Run("caster.BeginSyncInput(null, 1, false);" + TwoPieceUserdata("caster") +
            "caster.recorder.userdata.text = " + FirstLetterOf(1) + " + caster.recorder.userdata.text.slice(1);"
            "caster.BeginStreaming();"
            "foreach (i, watcher in watchers) watcher.BeginStreamingPlay(StartOf(i), null);");
        testing::internal::CaptureStderr();
        constexpr int kStreamingAgainTicks = 240;
        for (int t = 1; t < kStreamingAgainTicks + 60; ++t) {
            bus.Deliver();
            if (t < kStreamingAgainTicks && t % c.everyTicks == 0) {
                Run("caster.recorder.userdata.stage = " + std::to_string(t) + "; caster.recorder.userdata.text = " +
                    FirstLetterOf(t) + " + caster.recorder.userdata.text.slice(1); caster.BeginStreaming();");
            }
            Engine().Tick();
        }
        Orrery::FlushScriptErrors();
        const std::string said = testing::internal::GetCapturedStderr();
        int spoiled = 0;
        for (int s = 0; s < c.spectators; ++s) {
            const std::string i = std::to_string(s);
            const std::string userdata = "watchers[" + i + "].recorder.userdata";
            // The text and the stage of one header: its first letter is the stage's.
            const bool whole =
                Engine()
                    .Evaluate("starts[" + i + "] == 1 && " + userdata + ".len() == 2 && " + userdata +
                              ".text.slice(1) == caster.recorder.userdata.text.slice(1) && " + userdata +
                              ".text.slice(0, 1) == ('a' + " + userdata + ".stage % 26).tochar()")
                    .Cast<bool>();
            spoiled += whole ? 0 : 1;
        }
        std::printf("streamed again every %d ticks: %d of %d spectators without a whole header\n", c.everyTicks,
                    spoiled, c.spectators);
        EXPECT_EQ(spoiled, 0) << "every " << c.everyTicks << " ticks";
        EXPECT_EQ(said.find("refused"), std::string::npos) << said;
        // Nothing the nodes send reaches the bus once it has gone.
        for (int s = 0; s < c.spectators; ++s) bus.Unlink(*casterPort, static_cast<std::uint32_t>(s));
        Run("caster = null; watchers = null;");
        Engine().Tick();
    }
}

}  // namespace
