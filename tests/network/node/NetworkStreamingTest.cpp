/*
 * Exercises match streaming between the fixture's server and client nodes without any network.
 * Messages are handed straight to OnReceiveFromChild or OnReceiveFromParent, and whatever each
 * node sent is read back from serverLink or clientLink. Broadcast gives the server a played
 * two-device match and starts its stream. HandOverHeader moves each header fragment from the
 * server's answer to the client, and WatchToTheEnd then carries the client through words and end.
 * The tests cover header fragmenting, how requests are answered, pacing and buffer limits on the
 * spectator, refusals, dropped malformed messages, and one three-node chain over a lossy NodeBus.
 */
#include "core/files/data/TableMemoryBlob.h"
#include "core/files/data/ScriptBlob.h"
#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/Sqrat.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkStreamingSession.h"
#include "network/node/Node.h"
#include "network/node/NodeMessages.h"
#include "core/files/ByteCursor.h"
#include "tests/core/files/data/HostileBodies.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/node/ServerClientFixture.h"
#include "tests/network/node/NodeBus.h"
#include "tests/network/node/StreamMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace Msg = Orrery::NodeMessages;

using EngineTests::EngineFixture;
using NetTest::FakeTransport;
using NetTest::Message;
using NetTest::WordsOf;

using NetTest::HeaderPiece;
using NetTest::Request;

class NetworkStreamingTest : public NetTest::ServerClientFixture {
protected:
    // `events` collects the strings that the streaming callbacks append, so tests can count starts
    // and ends.
    void SetUp() override { SetUpNodes("events <- [];"); }
    // A one-player match on the server with words 0 .. count - 1 on each of two devices, played.
    std::shared_ptr<Orrery::NetworkInputSession> Broadcast(std::uint32_t count)
    {
        // The title in the userdata becomes the stream header that spectators must receive.
        Run("server.BeginSyncInput(null, 2, false); server.recorder.userdata.title <- \"match\";");
        const auto session = server->currentInput.load();
        // Device 1's words start at 1000, so a word filed under the wrong device would show as a
        // mismatch.
        for (std::uint16_t w = 0; w < count; ++w) {
            session->recorder->PushWord(0, w);
            session->recorder->PushWord(1, static_cast<std::uint16_t>(1000 + w));
        }
        // The words are played before streaming starts, because only played words are streamed.
        PlayAll(*session);
        // This is an EXPECT, not an ASSERT, because the helper returns a value.
        EXPECT_TRUE(Engine().Evaluate("server.BeginStreaming()").Cast<bool>());
        return session;
    }
    // Every device of the session plays every word it holds; only played words are streamed.
    static void PlayAll(Orrery::NetworkInputSession& session)
    {
        // Updates each device until it has played everything written to it.
        for (std::uint32_t d = 0; d < session.deviceCount; ++d) {
            while (session.Played(d) < session.Written(d)) session.devices[d]->Update();
        }
    }
    void FromChild(std::uint32_t child, const std::vector<std::uint8_t>& m)
    {
        // Feeds the bytes to the server as if child slot `child` had sent them.
        server->OnReceiveFromChild(child, m.data(), static_cast<std::uint32_t>(m.size()));
    }
    void FromParent(const std::vector<std::uint8_t>& m)
    {
        client->OnReceiveFromParent(m.data(), static_cast<std::uint32_t>(m.size()));
    }
    // Hands the spectator every header fragment of the server's stream.
    void HandOverHeader()
    {
        // Asks for fragment k with a request whose id is 0, the form a spectator uses before it
        // has a header. It stops when the fragment index reaches count - 1; a three-fragment
        // header needs k = 0, 1 and 2.
        for (std::uint32_t k = 0;; ++k) {
            auto request = Message(Msg::StreamRequest, 0, {0, 0, 0, 0});
            GX4::StoreU32(request.data() + Msg::StreamRequestFields::kFragmentAt, k);
            // The sent log is cleared so that Last finds only this request's answer.
            serverLink->sent.clear();
            FromChild(0, request);
            const auto fragment = serverLink->Last(Msg::StreamHeader);
            FromParent(fragment);
            if (fragment[Msg::StreamHeaderFields::kIndexAt] + 1 == fragment[Msg::StreamHeaderFields::kCountAt]) break;
        }
        // One tick after the last fragment, so the client can start the session before the tests
        // read it.
        Engine().Tick();
    }
    // The spectator begins watching a broadcast of `count` played words a device (at most 24),
    // gets the header and every word, and then the end; the session it plays.
    std::shared_ptr<Orrery::NetworkInputSession> WatchToTheEnd(const std::shared_ptr<Orrery::NetworkInputSession>& broadcast)
    {
        // Only an end callback is given, so every entry in events is "end".
        Run("client.BeginStreamingPlay(null, function() { ::events.append(\"end\"); });");
        HandOverHeader();
        serverLink->sent.clear();
        // A request holding 0 words on both devices gets one answer of up to 24 words a device.
        // That is why the broadcast may hold at most 24 words, for a single answer to carry
        // everything.
        FromChild(0, Request(broadcast->id, {0, 0}));
        FromParent(serverLink->Last(Msg::StreamInput));
        const auto played = client->stream.load()->input.load();
        EXPECT_EQ(played->Written(0), broadcast->Written(0));
        // The end arrives after every word has been stored but before any has been played.
        FromParent(Message(Msg::StreamEnd, broadcast->id));
        Engine().Tick(1);
        return played;
    }
};

TEST_F(NetworkStreamingTest, AHeaderOf1300BytesGoesAsThreeFragments)
{
    // A two-device match with no words, just so the server has userdata to turn into a header.
    Run("server.BeginSyncInput(null, 2, false);");
    const auto session = server->currentInput.load();
    HSQUIRRELVM v = Engine().Vm();
    // Random text does not compress: grow it until the blob is exactly 1,300 bytes.
    std::mt19937 random(3);
    std::string text;
    std::vector<std::uint8_t> blob;
    // Adds one character at a time and compresses again until the blob reaches 1300 bytes. The
    // assert below checks that it landed exactly on 1300.
    while (blob.size() < 1300) {
        text.push_back(static_cast<char>('a' + random() % 26));
        Run("server.recorder.userdata.text <- \"" + text + "\";");
        GX4::CompressTableToVector(v, blob, session->recorder->userdata.GetObject());
    }
    ASSERT_EQ(blob.size(), 1300u);
    ASSERT_TRUE(Engine().Evaluate("server.BeginStreaming()").Cast<bool>());
    const auto stream = server->stream.load();
    ASSERT_EQ(stream->FragmentCount(), 3u);
    // The blob splits into 512-byte pieces: 512 + 512 + 276 = 1300.
    const std::uint32_t sizes[] = {512, 512, 276};
    std::vector<std::uint8_t> joined;
    using Header = Msg::StreamHeaderFields;
    for (std::uint32_t k = 0; k < 3; ++k) {
        const auto f = stream->Fragment(k);
        ASSERT_EQ(f.size(), Header::kFixedBytes + sizes[k]);
        EXPECT_EQ(f[Header::kDeviceCountAt], 2);
        EXPECT_EQ(GX4::LoadU32(f.data() + Header::kIdAt), session->id.load());
        EXPECT_EQ(f[Header::kIndexAt], k);
        EXPECT_EQ(f[Header::kCountAt], 3);
        // Each piece starts at 512 * k, and its end minus its start is that piece's length.
        EXPECT_EQ(GX4::LoadU16(f.data() + Header::kStartAt), 512 * k);
        EXPECT_EQ(GX4::LoadU16(f.data() + Header::kEndAt), 512 * k + sizes[k]);
        EXPECT_EQ(GX4::LoadU16(f.data() + Header::kTotalAt), 1300);
        // The pieces, joined in order from each one's kPieceAt, have to rebuild the blob exactly.
        joined.insert(joined.end(), f.begin() + Header::kPieceAt, f.end());
    }
    EXPECT_EQ(joined, blob);
}

TEST_F(NetworkStreamingTest, ASpectatorAt10Of40WordsGetsWords10To33)
{
    const auto session = Broadcast(40);
    // Device 0 holds 10 words and device 1 holds all 40.
    FromChild(0, Request(session->id, {10, 40}));
    const auto input = serverLink->Last(Msg::StreamInput);
    // The answer is 8 fixed bytes, then device 0's 8-byte range and 24 words, then device 1's
    // 8-byte range with no words: 72 bytes.
    ASSERT_EQ(input.size(), 8u + 8 + 2 * 24 + 8);
    EXPECT_EQ(input[1], 2);
    EXPECT_EQ(GX4::LoadU32(input.data() + 8), 10u);
    // `to` is exclusive, so 34 means words 10 to 33, the 24 a message carries.
    EXPECT_EQ(GX4::LoadU32(input.data() + 12), 34u);
    // Each word's value equals its position because Broadcast pushed w to device 0.
    for (std::uint32_t w = 0; w < 24; ++w) EXPECT_EQ(GX4::LoadU16(input.data() + 16 + 2 * w), 10 + w);
    // Offset 64 = 8 + 8 + 48 is device 1's range, which is empty at 40 to 40.
    EXPECT_EQ(GX4::LoadU32(input.data() + 64), 40u);
    EXPECT_EQ(GX4::LoadU32(input.data() + 68), 40u);
    serverLink->sent.clear();
    FromChild(0, Request(session->id, {40, 40}));  // nothing new and not finished: no answer
    EXPECT_TRUE(serverLink->sent.empty());
}

TEST_F(NetworkStreamingTest, ASpectatorHoldingEverythingOfFinishedDevicesGetsTheEnd)
{
    const auto session = Broadcast(40);
    Run("server.EndStreaming();");
    // After EndStreaming, a child holding all 40 words on both devices gets the end, addressed to
    // it.
    FromChild(1, Request(session->id, {40, 40}));
    EXPECT_EQ(serverLink->Last(Msg::StreamEnd), Message(Msg::StreamEnd, session->id));
    EXPECT_EQ(serverLink->sent.back().target, 1);
    FromChild(1, Request(session->id + 5, {0, 0}));  // a match that is no longer streamed
    // The server answers the end even for an id it does not stream.
    EXPECT_EQ(serverLink->Last(Msg::StreamEnd), Message(Msg::StreamEnd, session->id + 5));
}

// The end of another match (a second answer to the requests of the match before, say) leaves
// the stream being played running: its requests go on and its own end still arrives.
TEST_F(NetworkStreamingTest, AStreamEndOfAnotherMatchLeavesTheStreamRunning)
{
    // BeginStreamingPlay is called without a start callback, so the only event that can appear is
    // "end".
    const auto session = Broadcast(3);
    Run("client.BeginStreamingPlay(null, function() { ::events.append(\"end\"); });");
    HandOverHeader();
    // An end carrying another match's id, id + 1.
    FromParent(Message(Msg::StreamEnd, session->id + 1));
    Engine().Tick(1);
    // The requests are counted after one tick. Eight more ticks must add two, at one every fourth
    // tick, which shows the stream was not stopped.
    const std::size_t requests = clientLink->Count(Msg::StreamRequest);
    Engine().Tick(8);
    EXPECT_EQ(clientLink->Count(Msg::StreamRequest), requests + 2);
    FromParent(Message(Msg::StreamEnd, session->id));
    Engine().Tick(1);
    // Only the real match's end fires the callback: one event, not two.
    EXPECT_EQ(Engine().Evaluate("events.len()").Cast<int>(), 1);
    EXPECT_EQ(client->stream.load()->input.load()->recorder->GetDeviceRecord(0)->finished.load(), true);
}

// Words a match holds but has not played (a node's own words queued ahead of play, a peer's
// words that arrived early) may never be played: the stream carries the played steps only and
// ends at the last of them.
TEST_F(NetworkStreamingTest, ABroadcasterStreamsOnlyTheWordsItsMatchPlayed)
{
    // Ten words a device are played, then five more are pushed on each device. Only device 0 is
    // updated again, so it has played 11 and device 1 still 10.
    const auto session = Broadcast(10);
    for (std::uint16_t w = 0; w < 5; ++w) {
        session->recorder->PushWord(0, 50);
        session->recorder->PushWord(1, 60);
    }
    session->devices[0]->Update();
    serverLink->sent.clear();
    FromChild(0, Request(session->id, {0, 0}));
    const auto input = serverLink->Last(Msg::StreamInput);
    // The answer is 8 fixed bytes, then device 0's range and 11 words (8 + 22), then device 1's
    // range and 10 words (8 + 20).
    ASSERT_EQ(input.size(), 8u + (8 + 2 * 11) + (8 + 2 * 10));
    EXPECT_EQ(GX4::LoadU32(input.data() + 12), 11u);
    // This is device 1's `to`, 4 bytes into its range after device 0's range and words.
    EXPECT_EQ(GX4::LoadU32(input.data() + 8 + 8 + 2 * 11 + 4), 10u);
    serverLink->sent.clear();
    // A child that holds every played word of a stream that has not ended gets no answer.
    FromChild(0, Request(session->id, {11, 10}));
    EXPECT_TRUE(serverLink->sent.empty());
    Run("server.EndStreaming();");
    session->devices[1]->Update();  // ended: no longer plays
    // After the end, 11 and 10 are everything the devices played, so the child gets the end even
    // though words are still unplayed.
    FromChild(0, Request(session->id, {11, 10}));
    EXPECT_EQ(serverLink->Last(Msg::StreamEnd), Message(Msg::StreamEnd, session->id));
}

// The end can come while the spectator still holds words to play: they play, and only then do
// the devices end.
TEST_F(NetworkStreamingTest, WordsBufferedAtTheEndStillPlay)
{
    // Six words a device, under the 24 that a single answer in WatchToTheEnd can carry.
    const auto session = Broadcast(6);
    const auto played = WatchToTheEnd(session);
    ASSERT_EQ(played->Written(0), 6u);
    // The end callback has already run, before any of the buffered words played.
    EXPECT_EQ(Engine().Evaluate("events.len()").Cast<int>(), 1);
    std::vector<std::uint16_t> steps;
    // Several passes let grant after grant drain the buffer. All six words must come out, with
    // none held back after the end.
    for (int pass = 0; pass < 10; ++pass) {
        while (client->StreamingPlay()) {
            played->devices[0]->Update();
            steps.push_back(GX4::InputRecorder::PackState(*played->devices[0]->GetState()));
        }
    }
    std::vector<std::uint16_t> expected;
    // The expected states come from unpacking each broadcast word and packing it again. Packing a
    // played state normalises it the same way, so the two match.
    for (const std::uint16_t word : WordsOf(*session, 0)) {
        GX4::INPUTDEVICESTATE state;
        GX4::InputRecorder::UnpackState(word, state);  // left wins over right
        expected.push_back(GX4::InputRecorder::PackState(state));
    }
    EXPECT_EQ(steps, expected);
    // Device 1 is finished only after the words have played.
    EXPECT_EQ(played->recorder->GetDeviceRecord(1)->finished.load(), true);
}

// Words that come after the end (late, or from a parent that goes on sending) are not taken:
// the spectator's devices have ended, so they would never play and the steps would never stop.
TEST_F(NetworkStreamingTest, ASpectatorWhoseStreamEndedTakesNoMoreInput)
{
    const auto session = Broadcast(20);
    const auto played = WatchToTheEnd(session);
    ASSERT_EQ(played->Written(0), 20u);
    // Counts grants across 200 passes, capped at 10,000, so that a stream that never stops
    // granting still ends the count.
    const auto steps = [&] {
        int granted = 0;
        for (int pass = 0; pass < 200; ++pass) {
            while (client->StreamingPlay() && granted < 10000) {
                for (auto& device : played->devices) device->Update();
                ++granted;
            }
        }
        return granted;
    };
    // One grant a step for the 20 words, and then no more.
    EXPECT_EQ(steps(), 20);
    ASSERT_EQ(played->recorder->GetDeviceRecord(0)->finished.load(), true);
    // Words 20 to 44 for both devices, well-formed, each range holding 24 words.
    std::vector<std::uint8_t> late = Message(Msg::StreamInput, session->id);
    late[1] = 2;
    for (int d = 0; d < 2; ++d) {
        late.resize(late.size() + 8);
        GX4::StoreU32(late.data() + late.size() - 8, 20);
        GX4::StoreU32(late.data() + late.size() - 4, 44);
        late.resize(late.size() + 2 * 24, 0x01);
    }
    FromParent(late);
    // Nothing is stored past the end, and nothing more is granted.
    EXPECT_EQ(played->Written(0), 20u);
    EXPECT_EQ(steps(), 0);
}

// A parent that sends ranges ever further ahead fills a spectator only so far ahead of its
// playback, and says so once; as the spectator plays, more fits again.
TEST_F(NetworkStreamingTest, ASpectatorKeepsInputOnlySoFarAheadOfPlayback)
{
    // The header of a one-word broadcast, with no end callback.
    const auto session = Broadcast(1);
    Run("client.BeginStreamingPlay(null, null);");
    HandOverHeader();
    const auto played = client->stream.load()->input.load();
    // Sends a 24-word range starting at `from` to both devices, with the words zero-filled.
    const auto send = [&](std::uint32_t from) {
        std::vector<std::uint8_t> m = Message(Msg::StreamInput, session->id);
        m[1] = 2;
        for (int d = 0; d < 2; ++d) {
            m.resize(m.size() + 8);
            GX4::StoreU32(m.data() + m.size() - 8, from);
            GX4::StoreU32(m.data() + m.size() - 4, from + 24);
            m.resize(m.size() + 2 * 24);
        }
        FromParent(m);
    };
    const std::uint32_t ahead = Orrery::NetworkStreamingSession::kMostWordsAhead;
    testing::internal::CaptureStderr();
    // Offers ranges reaching twice the limit, while nothing is being played.
    for (std::uint32_t from = 0; from < 2 * ahead; from += 24) send(from);
    const std::string said = testing::internal::GetCapturedStderr();
    // The count written stays within one range of the limit: at most `ahead`, and more than ahead
    // - 24.
    EXPECT_LE(played->Written(0), ahead);
    EXPECT_GT(played->Written(0), ahead - 24);
    EXPECT_LE(played->Written(1), ahead);
    EXPECT_NE(said.find("ahead of playback refused"), std::string::npos) << said;
    // The first and last "refused" are at the same place, so the word appears exactly once.
    EXPECT_EQ(said.find("refused"), said.rfind("refused")) << "said once";
    // A hundred updates play up to 100 words on each device, which frees room below the limit.
    for (int step = 0; step < 100; ++step) {
        for (auto& device : played->devices) device->Update();
    }
    const std::uint32_t before = played->Written(0);
    // The next range, starting where device 0's words stop, is taken whole.
    send(before);
    EXPECT_EQ(played->Written(0), before + 24);
}

TEST_F(NetworkStreamingTest, StreamingPlayGrantsUpTo16KeepingTwoInReserve)
{
    Broadcast(3);
    Run("client.BeginStreamingPlay(function() { ::events.append(\"start\"); }, function() { ::events.append(\"end\"); });");
    EXPECT_FALSE(client->StreamingPlay());  // no header yet
    HandOverHeader();
    // The header's arrival fires the start callback, which is the one event.
    ASSERT_EQ(Engine().Evaluate("events.len()").Cast<int>(), 1);
    EXPECT_EQ(Engine().Evaluate("client.recorder.userdata.title").Cast<std::string>(), "match");
    // The script's device list holds the header's two devices.
    EXPECT_EQ(Engine().Evaluate("client.device.len()").Cast<int>(), 2);
    const auto played = client->stream.load()->input.load();
    ASSERT_TRUE(played);
    const auto grants = [&] {
        int granted = 0;
        while (client->StreamingPlay()) {
            for (auto& device : played->devices) device->Update();
            ++granted;
        }
        return granted;
    };
    // With no words buffered, nothing is granted.
    EXPECT_EQ(grants(), 0);
    // Thirty words a device are far more than one run of grants can use, so the run stops at its
    // cap of 16.
    for (int i = 0; i < 30; ++i) {
        played->recorder->PushWord(0, 1);
        played->recorder->PushWord(1, 1);
    }
    EXPECT_EQ(grants(), 16);
}

TEST_F(NetworkStreamingTest, FiveBufferedGrantOneStep)
{
    Broadcast(3);
    Run("client.BeginStreamingPlay(null, null);");
    HandOverHeader();
    const auto played = client->stream.load()->input.load();
    ASSERT_TRUE(played);
    for (int i = 0; i < 5; ++i) {
        played->recorder->PushWord(0, 1);
        played->recorder->PushWord(1, 1);
    }
    // No device is updated between the two calls, so the first grant is never used up. The second
    // call then returns false.
    EXPECT_TRUE(client->StreamingPlay());
    EXPECT_FALSE(client->StreamingPlay());
}

TEST_F(NetworkStreamingTest, WithManyDevicesStreamInputCarriesFewerWordsAndStillFits)
{
    // A 100-device match with 30 played words a device.
    Run("server.BeginSyncInput(null, 100, false);");
    const auto session = server->currentInput.load();
    for (std::uint32_t d = 0; d < 100; ++d) {
        for (std::uint16_t w = 0; w < 30; ++w) session->recorder->PushWord(d, w);
    }
    PlayAll(*session);
    ASSERT_TRUE(Engine().Evaluate("server.BeginStreaming()").Cast<bool>());
    // A request holding 0 words on every device.
    FromChild(0, Request(session->id, std::vector<std::uint32_t>(100, 0)));
    const auto input = serverLink->Last(Msg::StreamInput);
    ASSERT_FALSE(input.empty()) << "nothing that large reaches the transport";
    EXPECT_LE(input.size(), 1279u);
    // Every device still gets a range, but with 2 words instead of 24: 8 + 100 * 12 = 1208 bytes.
    EXPECT_EQ(input.size(), 8u + 100 * (8 + 2 * 2));
    // Device 0's `to` is 2.
    EXPECT_EQ(GX4::LoadU32(input.data() + 8 + 4), 2u);
}

// A header the spectators could not read whole is not streamed: BeginStreaming answers false,
// says why, and the stream before it stays.
TEST_F(NetworkStreamingTest, BeginStreamingRefusesAloudUserdataItsHeaderCannotCarry)
{
    std::mt19937 random(5);
    // About 6.5 bits a character: more than 65,535 bytes compressed.
    std::string noise(100000, 'a');
    // Characters from space to tilde, except quote and backslash, so the noise can sit inside a
    // script string literal.
    for (char& c : noise) {
        do c = static_cast<char>(' ' + random() % 95);
        while (c == '"' || c == '\\');
    }
    struct Case {
        std::string userdata;
        std::string said;
    };
    // The four ways to fail: an integer over 32 bits, noise that compresses to over 65,535 bytes,
    // text doubled from 8 characters until it passes 1,100,000 (ending at 2,097,152), and userdata
    // that is not a table.
    const Case cases[] = {
        {"{ big = 0x100000005 }", "key big: the integer 4294967301 does not fit the format's 32 bits"},
        {"{ text = \"" + noise + "\" }", "packs to more than the 65535 bytes a stream header holds"},
        {"(function() { local t = { text = \"\" }; t.text = \"abcdefgh\";"
         " while (t.text.len() < 1100000) t.text += t.text; return t; })()",
         "more than the 1024000 a peer reads"},
        {"12", "the recorder's userdata is not a table"},
    };
    Run("server.BeginSyncInput(null, 1, false); server.recorder.userdata.title <- \"kept\";");
    // First a good stream, which every refused attempt has to leave in place.
    ASSERT_TRUE(Engine().Evaluate("server.BeginStreaming()").Cast<bool>());
    const auto kept = server->stream.load();
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        // Each case replaces the userdata and tries to stream again.
        Run("server.recorder.userdata = " + c.userdata + "; ok <- server.BeginStreaming();");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(Engine().Evaluate("ok").Cast<bool>()) << c.said;
        EXPECT_NE(said.find("vireo: network BeginStreaming failed: the match is not streamed: "), std::string::npos)
            << said.substr(0, 300);
        EXPECT_NE(said.find(c.said), std::string::npos) << said.substr(0, 300);
        // A refused BeginStreaming keeps the same stream object.
        EXPECT_EQ(server->stream.load(), kept) << c.said;
    }
}

// A header whose userdata the spectator's reader refuses (one level past its depth) is said to
// be refused, with the reason, and asked for again: the match starts only once a header arrives
// whole, never with userdata it did not get.
TEST_F(NetworkStreamingTest, ASpectatorSaysSoWhenItRefusesTheHeadersUserdataAndAsksAgain)
{
    // Wraps a blob as the only header fragment of match 77. It has one device, index 0 of count 1,
    // and covers bytes 0 up to the blob's length.
    const auto onePiece = [](const std::vector<std::uint8_t>& blob) {
        const auto length = static_cast<std::uint16_t>(blob.size());
        auto fragment = HeaderPiece(1, 77, 0, 1, 0, length, length, 0);
        fragment.insert(fragment.end(), blob.begin(), blob.end());
        return fragment;
    };
    // One level deeper than the reader allows, while still small enough for a single fragment.
    const std::vector<std::uint8_t> refused = MemoryBlobOf(NestedTablesBody(GX4::kMaxBlobNesting + 1));
    ASSERT_LE(refused.size(), Orrery::NetworkStreamingSession::kFragmentBytes);

    Run("client.BeginStreamingPlay(function() { ::events.append(\"start\"); }, null);");
    testing::internal::CaptureStderr();
    FromParent(onePiece(refused));
    Engine().Tick();
    // The refusal's reason is flushed so it reaches stderr before the capture ends.
    Orrery::FlushScriptErrors();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the peer's table is refused: it is nested deeper than 64 levels"), std::string::npos) << said;
    EXPECT_EQ(Engine().Evaluate("events.len()").Cast<int>(), 0) << "the match started with a header it refused";
    // No session is created from the refused header.
    EXPECT_FALSE(client->stream.load()->input.load());
    // Four ticks bring the next request, which has to ask for the header again.
    Engine().Tick(4);
    EXPECT_EQ(clientLink->Last(Msg::StreamRequest), NetTest::HeaderRequest(0)) << "the header is not asked for again";

    // A table nested two levels deep is accepted and starts the match with its one key.
    FromParent(onePiece(MemoryBlobOf(NestedTablesBody(2))));
    Engine().Tick();
    EXPECT_EQ(Engine().Evaluate("events.len()").Cast<int>(), 1);
    EXPECT_EQ(Engine().Evaluate("client.recorder.userdata.len()").Cast<int>(), 1);
}

TEST_F(NetworkStreamingTest, BeginStreamingWithoutAMatchIsFalse)
{
    EXPECT_FALSE(Engine().Evaluate("server.BeginStreaming()").Cast<bool>());
    EXPECT_FALSE(Engine().Evaluate("client.BeginStreaming()").Cast<bool>());
}

// The spectator has no header yet, so its requests are header requests.
TEST_F(NetworkStreamingTest, RequestsGoEveryFourthTick)
{
    Run("client.BeginStreamingPlay(null, null);");
    // For three ticks no request goes out. The fourth tick sends the first one.
    Engine().Tick(3);
    EXPECT_EQ(clientLink->Count(Msg::StreamRequest), 0u);
    Engine().Tick();
    EXPECT_EQ(clientLink->Count(Msg::StreamRequest), 1u);
    EXPECT_EQ(clientLink->Last(Msg::StreamRequest), Message(Msg::StreamRequest, 0, {0, 0, 0, 0}));
    // Eight more ticks bring two more requests.
    Engine().Tick(8);
    EXPECT_EQ(clientLink->Count(Msg::StreamRequest), 3u);
}

// U6: each is dropped whole: nothing stored, nothing answered.
TEST_F(NetworkStreamingTest, HostileStreamMessagesChangeNothing)
{
    const auto session = Broadcast(40);
    const std::uint32_t id = session->id;
    serverLink->sent.clear();
    // A request one byte short of the counts it claims.
    auto shortRequest = Request(id, {10, 40});
    shortRequest.pop_back();
    // The short request, then a hand-built 11-byte one. Neither may get an answer.
    for (const auto& request : {shortRequest, std::vector<std::uint8_t>{10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}}) {
        FromChild(0, request);
    }
    EXPECT_TRUE(serverLink->sent.empty()) << "a request shorter than its counts";

    Run("client.BeginStreamingPlay(null, null);");
    HandOverHeader();
    const auto played = client->stream.load()->input.load();
    ASSERT_TRUE(played);
    // Builds a StreamInput with `devices` as its device count. Each from/to pair gets zero-filled
    // words, capped at `words`, so a range longer than `words` claims more than the message holds.
    const auto input = [&](std::uint8_t devices, std::uint32_t streamId, std::vector<std::uint32_t> ranges,
                           std::size_t words) {
        std::vector<std::uint8_t> m = Message(Msg::StreamInput, streamId);
        m[1] = devices;
        for (std::size_t r = 0; r + 1 < ranges.size(); r += 2) {
            m.resize(m.size() + 8);
            GX4::StoreU32(m.data() + m.size() - 8, ranges[r]);
            GX4::StoreU32(m.data() + m.size() - 4, ranges[r + 1]);
            m.resize(m.size() + 2 * std::min<std::size_t>(words, ranges[r + 1] - ranges[r]));
        }
        return m;
    };
    // The same, its first device given in the u16 at offset 2.
    const auto from = [](std::uint16_t first, std::vector<std::uint8_t> m) {
        GX4::StoreU16(m.data() + 2, first);
        return m;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> message;
    };
    const std::vector<Case> cases = {
        {"more devices than the stream", input(3, id, {0, 1, 0, 1, 0, 1}, 1)},
        {"devices past the stream's last", from(1, input(2, id, {0, 1, 0, 1}, 1))},
        {"a first device far past the stream", from(0xFFFF, input(1, id, {0, 1}, 1))},
        {"from after to", input(2, id, {2, 1, 0, 1}, 1)},
        {"more than 24 words", input(2, id, {0, 25, 0, 1}, 25)},
        {"words beyond the message", input(2, id, {0, 4, 0, 1}, 2)},
        {"a range beyond the message", input(2, id, {0, 1}, 1)},
        {"another match", input(2, id + 1, {0, 1, 0, 1}, 1)},
        {"no devices", input(0, id, {}, 0)},
        {"short", {12, 2, 0}},
    };
    for (const Case& c : cases) {
        FromParent(c.message);
        // Nothing is stored from any malformed message.
        EXPECT_EQ(played->Written(0) + played->Written(1), 0u) << c.what;
    }
    // Device 0 gets one word (0 to 1) and device 1 two (0 to 2), three in all.
    FromParent(input(2, id, {0, 1, 0, 2}, 2));
    EXPECT_EQ(played->Written(0) + played->Written(1), 3u) << "a good message stores";
}

TEST_F(NetworkStreamingTest, HostileHeaderFragmentsAreDropped)
{
    Run("client.BeginStreamingPlay(null, null);");
    const auto stream = client->stream.load();
    const auto fragment = HeaderPiece;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> message;
    };
    // Each fragment breaks one rule: start a multiple of 512, length equal to end - start, end no
    // further than total, total above 0, count equal to ceil(total / 512) (600 needs 2, not 3),
    // index below count, at least one device, and a minimum size.
    const std::vector<Case> cases = {
        {"start not k x 512", fragment(2, 5, 0, 2, 1, 513, 600, 512)},
        {"length not end - start", fragment(2, 5, 0, 2, 0, 512, 600, 500)},
        {"end beyond total", fragment(2, 5, 0, 1, 0, 512, 500, 512)},
        {"total 0", fragment(2, 5, 0, 1, 0, 0, 0, 0)},
        {"count not ceil(total / 512)", fragment(2, 5, 0, 3, 0, 512, 600, 512)},
        {"index beyond the count", fragment(2, 5, 2, 2, 1024, 1100, 600, 76)},
        {"no devices", fragment(0, 5, 0, 2, 0, 512, 600, 512)},
        {"short", std::vector<std::uint8_t>(15, 11)},
    };
    for (const Case& c : cases) {
        FromParent(c.message);
        // A fragment that is dropped leaves no piece stored.
        EXPECT_EQ(stream->FragmentCount(), 0u) << c.what;
    }
    // A good 600-byte header: piece 0 covers 0 to 512, piece 1 covers 512 to 600 (88 bytes).
    FromParent(fragment(2, 5, 0, 2, 0, 512, 600, 512));
    ASSERT_EQ(stream->FragmentCount(), 1u);
    FromParent(fragment(2, 5, 1, 2, 512, 600, 600, 88));
    EXPECT_EQ(stream->FragmentCount(), 2u);
}

// A first piece of another header under the same match (a stray one, or the parent's header
// before it began its stream again) must not keep the honest header out for good: the
// spectator asks for the pieces it lacks, so it must come to ask for the first one again.
TEST_F(NetworkStreamingTest, APieceOfAnotherHeaderOfTheMatchSpoilsNotTheHeaderThatFollows)
{
    Run("client.BeginStreamingPlay(null, null);");
    const auto stream = client->stream.load();
    // Piece k of a well-formed header of match 5 that is `total` bytes long.
    const auto fragment = [](std::uint8_t devices, std::uint8_t k, std::uint16_t total) {
        const std::uint16_t start = static_cast<std::uint16_t>(k * 512);
        const std::uint16_t end = static_cast<std::uint16_t>(std::min<int>(start + 512, total));
        return HeaderPiece(devices, 5, k, static_cast<std::uint8_t>((total + 511) / 512), start, end, total,
                           end - start);
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> stray;
    };
    for (const Case& c : std::vector<Case>{{"another total", fragment(2, 0, 700)},
                                           {"another device count", fragment(3, 0, 600)}}) {
        // Each case starts with no pieces held.
        stream->ForgetFragments();
        FromParent(c.stray);
        ASSERT_EQ(stream->FragmentCount(), 1u) << c.what;
        // The honest parent answers the request for piece 1 with its own piece 1: the stray
        // first piece goes, so the next request asks for piece 0.
        FromParent(fragment(2, 1, 600));
        // A piece 1 that disagrees with the stored piece 0 clears both. That leaves nothing held,
        // so the next request asks for piece 0.
        EXPECT_EQ(stream->FragmentCount(), 0u) << c.what;
        bool complete = false;
        const auto first = fragment(2, 0, 600);
        const auto second = fragment(2, 1, 600);
        // AddFragment sets `complete` once both pieces of the honest header are held.
        EXPECT_TRUE(stream->AddFragment(first.data(), static_cast<std::uint32_t>(first.size()), complete)) << c.what;
        EXPECT_TRUE(stream->AddFragment(second.data(), static_cast<std::uint32_t>(second.size()), complete)) << c.what;
        EXPECT_TRUE(complete) << c.what;
        // A first piece of the other header arriving late starts over with it, as the parent's
        // newest header would.
        FromParent(c.stray);
        // The stray piece 0 arriving late replaces the whole header, leaving one piece held.
        EXPECT_EQ(stream->FragmentCount(), 1u) << c.what;
    }
}

// A broadcaster, its spectator and the spectator's own child over a lossy bus.
TEST_F(NetworkStreamingTest, AStreamPassesDownTheTreeWhole)
{
    // On the bus, one datagram in ten is dropped and one in ten duplicated, and each delivery is
    // one tick late.
    NetTest::NodeBus::Knobs knobs;
    knobs.drop = 0.1;
    knobs.duplicate = 0.1;
    knobs.delayTicks = 1;
    NetTest::NodeBus bus(knobs);
    Run("caster <- orrery.NetworkServer(); watcher <- orrery.NetworkClient(); relayed <- orrery.NetworkClient();"
        "ends <- {watcher = 0, relayed = 0}; starts <- 0;");
    const auto caster = Instance<Orrery::NetworkServer>("caster");
    const auto watcher = Instance<Orrery::NetworkClient>("watcher");
    const auto relayed = Instance<Orrery::NetworkClient>("relayed");
    auto casterPort = bus.NewPort(2);
    auto watcherPort = bus.NewPort(1);
    auto relayedPort = bus.NewPort(0);
    ASSERT_TRUE(caster->InitWith(casterPort, 0, 2));
    ASSERT_TRUE(watcher->InitWith(watcherPort, 0, 1));
    ASSERT_TRUE(relayed->InitWith(relayedPort, 0, 0));
    for (Orrery::NetworkNode* node : {static_cast<Orrery::NetworkNode*>(caster.get()),
                                      static_cast<Orrery::NetworkNode*>(watcher.get()),
                                      static_cast<Orrery::NetworkNode*>(relayed.get())}) {
        // All three nodes read the bus's clock, which advances with Deliver.
        node->SetWindowClock(bus.Clock());
    }
    // A chain: the caster's child slot 0 leads to the watcher, and the watcher's child slot 0
    // leads to relayed.
    bus.Link(*casterPort, 0, *watcherPort);
    bus.Link(*watcherPort, 0, *relayedPort);
    // Run returns an empty result only when the whole script runs without error.
    ASSERT_TRUE(Engine().Run("caster.BeginSyncInput(null, 1, false);"
                    "caster.recorder.userdata.stage <- 3; caster.recorder.userdata.names <- [\"a\", \"b\"];"
                    "caster.BeginStreaming();"
                    "watcher.BeginStreamingPlay(function() { ::starts++; }, function() { ::ends.watcher++; });"
                    "relayed.BeginStreamingPlay(function() { ::starts++; }, function() { ::ends.relayed++; });")
                    .empty());
    const auto session = caster->currentInput.load();
    // For the first 300 ticks the caster plays one word each tick (t * 31). It ends the stream at
    // tick 300, and the remaining ticks give the lossy links time to deliver the rest.
    for (int t = 0; t < 600; ++t) {
        bus.Deliver();
        if (t < 300) {
            session->recorder->PushWord(0, static_cast<std::uint16_t>(t * 31));
            session->devices[0]->Update();
        } else if (t == 300) {
            Run("caster.EndStreaming();");
        }
        Engine().Tick();
    }
    // Duplicated headers still start each spectator only once.
    EXPECT_EQ(Engine().Evaluate("starts").Cast<int>(), 2);
    EXPECT_EQ(Engine().Evaluate("ends.watcher").Cast<int>(), 1);
    EXPECT_EQ(Engine().Evaluate("ends.relayed").Cast<int>(), 1);
    const auto expected = WordsOf(*session, 0);
    ASSERT_EQ(expected.size(), 300u);
    for (const auto& node : {std::static_pointer_cast<Orrery::NetworkNode>(watcher),
                             std::static_pointer_cast<Orrery::NetworkNode>(relayed)}) {
        const auto played = node->stream.load()->input.load();
        ASSERT_TRUE(played);
        EXPECT_EQ(WordsOf(*played, 0), expected);
        // Both spectators play under the caster's match id, including the one a hop away.
        EXPECT_EQ(played->id.load(), session->id.load());
    }
    // The header's userdata, a number and a list, reaches both hops whole.
    for (const char* who : {"watcher", "relayed"}) {
        EXPECT_EQ(Engine().Evaluate(std::string(who) + ".recorder.userdata.stage").Cast<int>(), 3) << who;
        EXPECT_EQ(Engine().Evaluate(std::string(who) + ".recorder.userdata.names[1]").Cast<std::string>(), "b") << who;
    }
}

}  // namespace
