/*
 * Tests how script nodes number, resend, acknowledge and deliver messages, and how they version
 * and replicate tables, all over fake transports. The fixture makes a server of four slots and a
 * client whose receive callbacks append each table's n to `got`, while async send answers collect
 * in `results`. Tests call the nodes' On... entry points as a transport would, tick the engine so
 * queued deliveries and answers reach the script, and inspect what each FakeTransport recorded.
 * Some tests replace a node's window clock or hook the transport's sends to answer with
 * acknowledgements.
 */
#include "core/files/data/TableMemoryBlob.h"
#include "core/files/ByteCursor.h"
#include "core/script/bind/Sqrat.h"
#include "network/node/NetworkClient.h"
#include "network/node/NetworkServer.h"
#include "network/node/NetworkTableDst.h"
#include "network/node/NetworkTableSrc.h"
#include "network/node/NodeMessages.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/support/TimingFactor.h"
#include "core/script/ScriptErrorLog.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Msg = Orrery::NodeMessages;

using EngineTests::EngineFixture;
using NetTest::FakeTransport;
using NetTest::Message;

class NetworkNodeMessageTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Appending t.n means a table without n throws in the callback, so such a table adds
        // nothing to `got`.
        Run("server <- orrery.NetworkServer(); client <- orrery.NetworkClient(); results <- []; got <- [];"
            "server.ReceiveFromChild = function(i, t) { ::got.append(t.n); };"
            "client.ReceiveFromParent = function(t) { ::got.append(t.n); };");
        server = Instance<Orrery::NetworkServer>("server");
        client = Instance<Orrery::NetworkClient>("client");
        serverLink = std::make_shared<FakeTransport>();
        clientLink = std::make_shared<FakeTransport>();
        ASSERT_TRUE(server->InitWith(serverLink, 0, 4));
        ASSERT_TRUE(client->InitWith(clientLink, 0, 0));
    }
    template <class T>
    std::shared_ptr<T> Instance(const std::string& name)
    {
        return NetTest::InstanceOf<T>(Engine(), name);
    }
    // A script message as the peer would send it.
    std::vector<std::uint8_t> ScriptMessage(std::uint32_t sequence, const std::string& table)
    {
        // Unlike the hostile tests' helper, the table comes from script source evaluated here.
        std::vector<std::uint8_t> blob;
        GX4::CompressTableToVector(Engine().Vm(), blob, Engine().Evaluate(table).GetObject());
        return Message(Msg::SyncMessage, sequence, blob);
    }

    std::shared_ptr<Orrery::NetworkServer> server;
    std::shared_ptr<Orrery::NetworkClient> client;
    std::shared_ptr<FakeTransport> serverLink;
    std::shared_ptr<FakeTransport> clientLink;
};

TEST_F(NetworkNodeMessageTest, AsyncAcknowledgedAfterThreeTransmissionsCompletesOnce)
{
    Run("client.SendToParentAsync({n = 1}, function(ok) { ::results.append(ok); });");
    while (clientLink->Count(Msg::SyncMessage) < 3) Engine().Tick();
    // Copies go out only on ticks; once the third is sent, its sequence is the one every copy
    // carries.
    const std::uint32_t sequence = GX4::LoadU32(clientLink->sent.back().bytes.data() + Msg::kWordAt);
    // Both acknowledgements name the same send, which must be answered once.
    client->OnReceiveFromParent(Message(Msg::Ack, sequence).data(), 8);
    client->OnReceiveFromParent(Message(Msg::Ack, sequence).data(), 8);  // the ack of a resend
    // The answer reaches the script only on a later tick, not inside OnReceiveFromParent.
    EXPECT_EQ(Engine().Evaluate("results.len()").Cast<int>(), 0);
    Engine().Tick(300);
    // The acknowledgement stopped the copies: none more over 300 ticks, and one true answer.
    EXPECT_EQ(clientLink->Count(Msg::SyncMessage), 3u);
    ASSERT_EQ(Engine().Evaluate("results.len()").Cast<int>(), 1);
    EXPECT_TRUE(Engine().Evaluate("results[0]").Cast<bool>());
}

// 33 transmissions over 257 ticks; the answer to the last copy is then awaited a while (at
// least 256 ms) before the send gives up.
TEST_F(NetworkNodeMessageTest, UnansweredAsyncSends33TimesAndGivesUpOnceItsLastCopyHadItsTime)
{
    Run("client.SendToParentAsync({n = 1}, function(ok) { ::results.append(ok); });");
    // Copies go out every 8 ticks starting with the first, so ticks 1, 9, ..., 257 make 33.
    Engine().Tick(257);
    EXPECT_EQ(clientLink->Count(Msg::SyncMessage), 33u);
    EXPECT_EQ(Engine().Evaluate("results.len()").Cast<int>(), 0);
    const auto lastCopy = std::chrono::steady_clock::now();
    // Ticking alone does not end the send; it waits up to 3 s of real time, scaled, for the
    // give-up.
    while (Engine().Evaluate("results.len()").Cast<int>() == 0 &&
           std::chrono::steady_clock::now() - lastCopy < TestSupport::Scaled(std::chrono::milliseconds(3000))) {
        Engine().Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The give-up came at least 250 ms after the last copy.
    EXPECT_GE(std::chrono::steady_clock::now() - lastCopy, std::chrono::milliseconds(250));
    ASSERT_EQ(Engine().Evaluate("results.len()").Cast<int>(), 1);
    EXPECT_FALSE(Engine().Evaluate("results[0]").Cast<bool>());
    EXPECT_EQ(clientLink->Count(Msg::SyncMessage), 33u);
    // 20 more ticks neither resend nor answer again.
    Engine().Tick(20);
    EXPECT_EQ(Engine().Evaluate("results.len()").Cast<int>(), 1);
}

// The peer got the last copy and its acknowledgement comes a round trip later: the send says
// true, so a script that sends again on false does not deliver twice.
TEST_F(NetworkNodeMessageTest, TheAcknowledgementOfTheLastCopyCounts)
{
    std::vector<std::thread> answers;
    // Hooks the client's sends: when the link's SyncMessage count reaches `copy`, a thread
    // acknowledges that copy's sequence 40 ms later, a round trip after it went out.
    const auto answerLate = [&](std::size_t copy) {
        clientLink->onSend = [&, copy](const FakeTransport::Sent& s) {
            if (s.bytes[0] != 14 || clientLink->Count(Msg::SyncMessage) != copy) return;
            const std::uint32_t sequence = GX4::LoadU32(s.bytes.data() + Msg::kWordAt);
            answers.emplace_back([this, sequence] {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                client->OnReceiveFromParent(Message(Msg::Ack, sequence).data(), 8);
            });
        };
    };
    answerLate(17);
    // A sync send makes at most 17 copies, so the 17th is its last; its late acknowledgement still
    // makes the call return true.
    EXPECT_TRUE(Engine().Evaluate("client.SendToParentSync({n = 1})").Cast<bool>());
    EXPECT_EQ(clientLink->Count(Msg::SyncMessage), 17u);

    // The count is kept over the link, so 17 from the sync send plus the async send's 33 puts its
    // last copy at 50.
    answerLate(17 + 33);
    Run("client.SendToParentAsync({n = 2}, function(ok) { ::results.append(ok); });");
    for (int tick = 0; tick < 1000 && Engine().Evaluate("results.len()").Cast<int>() == 0; ++tick) {
        Engine().Tick();
        // Once the last copy is out, each tick sleeps 2 ms so the 40 ms acknowledgement can arrive
        // in real time before the give-up.
        if (clientLink->Count(Msg::SyncMessage) == 17 + 33) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(Engine().Evaluate("results.len()").Cast<int>(), 1);
    EXPECT_TRUE(Engine().Evaluate("results[0]").Cast<bool>());
    EXPECT_EQ(clientLink->Count(Msg::SyncMessage), 17u + 33u);
    // The answering threads use `client` and must end before the fixture goes.
    for (std::thread& t : answers) t.join();
}

// Callback errors are reported as every script error is: the prefix, the callback, the message
// and the stack, and a repeat is counted instead of printed again.
TEST_F(NetworkNodeMessageTest, AFailingCallbackIsReportedWithItsStackAndRepeatsAreCounted)
{
    Run("function receiver(i, t) { throw \"receiver failed\"; }\n"
        "server.ReceiveFromChild = receiver;");
    // Child 1 is marked connected so its messages are taken.
    serverLink->childStates[1] = 0;
    ::testing::internal::CaptureStderr();
    // Three distinct sequences, so each message is delivered and each throws.
    for (std::uint32_t sequence = 1; sequence <= 3; ++sequence) {
        const auto message = ScriptMessage(sequence, "{n = 1}");
        server->OnReceiveFromChild(1, message.data(), static_cast<std::uint32_t>(message.size()));
        Engine().Tick();
    }
    // Flushed so the repeat count is written before stderr is read.
    Orrery::FlushScriptErrors();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string first = "vireo: network callback ReceiveFromChild failed: receiver failed\n";
    ASSERT_NE(errors.find(first), std::string::npos) << errors;
    // The first line appears only once, the stack after it mentions receiver, and the two repeats
    // are counted.
    EXPECT_EQ(errors.find(first, errors.find(first) + 1), std::string::npos) << errors;
    EXPECT_NE(errors.find("receiver", errors.find(first) + first.size()), std::string::npos) << "the stack: " << errors;
    EXPECT_NE(errors.find("(2 more times)"), std::string::npos) << errors;
}

TEST_F(NetworkNodeMessageTest, AHostNameHoldingANulIsRefused)
{
    // The NUL lies inside the script string; the call fails, while the same host without it is
    // accepted.
    EXPECT_FALSE(Engine().Evaluate("client.Connect(\"127.0.0.1\" + \"\\x00\" + \"evil\", 5000, {})").Cast<bool>());
    EXPECT_TRUE(Engine().Evaluate("client.Connect(\"127.0.0.1\", 5000, {})").Cast<bool>());
}

TEST_F(NetworkNodeMessageTest, SyncSendTakesOver128MsWhenAnsweredAndGivesUpAfter17)
{
    // Each SyncMessage is acknowledged from inside the send itself, so the answer is there at
    // once.
    clientLink->onSend = [this](const FakeTransport::Sent& s) {
        if (s.bytes[0] == Msg::SyncMessage) client->OnReceiveFromParent(Message(Msg::Ack, GX4::LoadU32(s.bytes.data() + Msg::kWordAt)).data(), 8);
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Engine().Evaluate("client.SendToParentSync({n = 1})").Cast<bool>());
    // Even so, the sync send returns only after more than 128 ms, having sent a single copy.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(128));
    EXPECT_EQ(clientLink->Count(Msg::SyncMessage), 1u);
    clientLink->onSend = nullptr;
    // With no answers the next sync send gives up after 17 copies: 18 in all with the first send's
    // one.
    EXPECT_FALSE(Engine().Evaluate("client.SendToParentSync({n = 2})").Cast<bool>());
    EXPECT_EQ(clientLink->Count(Msg::SyncMessage), 18u);
}

TEST_F(NetworkNodeMessageTest, DuplicatesAreAcknowledgedEachTimeAndDeliveredOnce)
{
    const auto message = ScriptMessage(7, "{n = 5}");
    serverLink->childStates[1] = 0;
    // The same message with sequence 7 twice: acknowledged both times, delivered once.
    server->OnReceiveFromChild(1, message.data(), static_cast<std::uint32_t>(message.size()));
    server->OnReceiveFromChild(1, message.data(), static_cast<std::uint32_t>(message.size()));
    EXPECT_EQ(serverLink->Count(Msg::Ack), 2u);
    Engine().Tick(2);
    EXPECT_EQ(Engine().Evaluate("got.len()").Cast<int>(), 1);
    // Sequence 0 is neither acknowledged nor checked for duplicates: both copies are delivered,
    // making three, and the Ack count stays 2.
    const auto unsequenced = ScriptMessage(0, "{n = 6}");
    server->OnReceiveFromChild(1, unsequenced.data(), static_cast<std::uint32_t>(unsequenced.size()));
    server->OnReceiveFromChild(1, unsequenced.data(), static_cast<std::uint32_t>(unsequenced.size()));
    Engine().Tick(2);
    EXPECT_EQ(Engine().Evaluate("got.len()").Cast<int>(), 3);
    EXPECT_EQ(serverLink->Count(Msg::Ack), 2u);
}

// However much time passes between them, a resend is a copy until the peer's link has taken a
// horizon of later messages.
TEST_F(NetworkNodeMessageTest, AResendIsACopyHoweverLateItComes)
{
    std::uint32_t now = 0;
    // The window clock reads `now`, which each delivery sets.
    server->SetWindowClock([&now] { return now; });
    const auto deliver = [&](std::uint32_t sequence, std::uint32_t at) {
        now = at;
        const auto message = ScriptMessage(sequence, "{n = " + std::to_string(sequence) + "}");
        server->OnReceiveFromChild(0, message.data(), static_cast<std::uint32_t>(message.size()));
    };
    // Sequence 7 comes back at 8193 and 600000, after 8 and 9 arrived; both count as copies, so
    // only 7, 8 and 9 reach the script, while all five are acknowledged.
    deliver(7, 0);
    deliver(8, 5000);
    deliver(7, 8193);
    deliver(9, 60000);
    deliver(7, 600000);
    Engine().Tick(2);
    EXPECT_EQ(Engine().Evaluate("got.reduce(@(a, b) a + \",\" + b)").Cast<std::string>(), "7,8,9");
    EXPECT_EQ(serverLink->Count(Msg::Ack), 5u);
}

// A slow peer's answer: while a send awaits it, its copies go out every 8 ticks however many
// sends the link numbers meanwhile; the send that would put it behind the horizon is not sent and
// answers false at the next tick, and the first answers true when its acknowledgement comes.
TEST_F(NetworkNodeMessageTest, AnAsyncSendAwaitingItsAnswerIsNeverCutOffAtItsHorizon)
{
    Run("answer <- null; later <- null; client.SendToParentAsync({n = 1}, function(ok) { ::answer = ok; });");
    Engine().Tick();
    ASSERT_EQ(clientLink->Count(Msg::SyncMessage), 1u);
    // The sequence every copy of the first send will carry.
    const std::uint32_t first = GX4::LoadU32(clientLink->sent.back().bytes.data() + Msg::kWordAt);
    // The sends in between, answered.
    for (std::size_t k = 1; k < Orrery::NetworkLimits::kMessageHorizon; ++k) ASSERT_TRUE(client->ParentLink().NumberSend());
    // NumberSend took kMessageHorizon - 1 more sequences on the parent link without sending, so
    // this send falls exactly at the horizon from `first`.
    Run("client.SendToParentAsync({n = 2}, function(ok) { ::later = ok; });");
    // Ticks 2 to 10 include one resend of the first, at tick 9: two copies in all, none of the
    // later send, and `later` already false.
    Engine().Tick(9);
    EXPECT_EQ(clientLink->Count(Msg::SyncMessage), 2u) << "the first send's copies, and nothing of the later one";
    EXPECT_EQ(GX4::LoadU32(clientLink->Last(Msg::SyncMessage).data() + Msg::kWordAt), first);
    EXPECT_FALSE(Engine().Evaluate("later").Cast<bool>());
    EXPECT_TRUE(Engine().Evaluate("answer == null").Cast<bool>());
    // Acknowledging the first send at last answers it true.
    client->OnReceiveFromParent(Message(Msg::Ack, first).data(), 8);
    Engine().Tick(2);
    EXPECT_TRUE(Engine().Evaluate("answer").Cast<bool>());
}

// A script sends far more asynchronous messages than its peer acknowledges for a while (a flood:
// the acknowledgements come late), and its peer takes every copy it is sent. A send answers false
// only when it never went out: those past the horizon of sends awaiting their answer are not
// sent, and every one that went out answers true once its late acknowledgement comes, however
// long the script went on sending meanwhile. A synchronous send at the horizon is not sent either.
TEST_F(NetworkNodeMessageTest, AnAsyncSendAnswersFalseOnlyWhenItWasNotSent)
{
    constexpr int kPerTick = 200;
    constexpr int kTicks = 25;
    // 5000 sends are more than the horizon, so some must not go out.
    static_assert(kPerTick * kTicks > static_cast<int>(Orrery::NetworkLimits::kMessageHorizon));
    Run("answers <- {};"
        "function SendSome(from, count) { for (local n = from; n < from + count; n++) {"
        "  local k = n; client.SendToParentAsync({n = k}, function(ok) { ::answers[k] <- ok; }); } }");
    for (int tick = 0; tick < kTicks; ++tick) {
        // 200 async sends per tick, none acknowledged yet.
        Run("SendSome(" + std::to_string(tick * kPerTick) + ", " + std::to_string(kPerTick) + ");");
        Engine().Tick();
    }
    // Long enough for a last copy's answer to be past due, well within the resends' ticks.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    // Ticks with 12 ms sleeps, for at most 1.2 s or 100 ticks.
    for (int tick = 0; tick < 100 && std::chrono::steady_clock::now() < until; ++tick) {
        Engine().Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
    }
    // At the horizon a sync send returns false without sending.
    Run("syncAnswer <- client.SendToParentSync({n = -1});");
    EXPECT_FALSE(Engine().Evaluate("syncAnswer").Cast<bool>());
    // What went out, by the message's n, and its sequence number; the peer took each and now
    // acknowledges them all.
    std::map<int, std::uint32_t> sent;
    // Each copy is decompressed to recover n; copies of one send share its sequence, so the map
    // holds one entry per send.
    for (const FakeTransport::Sent& s : clientLink->sent) {
        if (s.bytes.empty() || s.bytes[0] != Msg::SyncMessage) continue;
        const std::vector<std::uint8_t> blob(s.bytes.begin() + Msg::kHeaderBytes, s.bytes.end());
        Sqrat::Object table = Engine().Evaluate("{}");
        ASSERT_TRUE(GX4::DecompressTableFromVector(Engine().Vm(), blob, table.GetObject(), nullptr));
        int n = 0;
        ASSERT_TRUE(Sqrat::Table(table).GetValue("n", n));
        sent[n] = GX4::LoadU32(s.bytes.data() + Msg::kWordAt);
    }
    EXPECT_EQ(sent.count(-1), 0u) << "the synchronous send at the horizon went out";
    // Every sequence that went out is acknowledged now.
    for (const auto& [n, sequence] : sent) client->OnReceiveFromParent(Message(Msg::Ack, sequence).data(), 8);
    Engine().Tick(2);
    int wronglyFalse = 0;
    int notSentTrue = 0;
    // Each send must be answered: true when it went out, false when it did not, with exactly
    // kMessageHorizon sent.
    for (int n = 0; n < kPerTick * kTicks; ++n) {
        const std::string answer = "answers[" + std::to_string(n) + "]";
        ASSERT_TRUE(Engine().Evaluate("answers.rawin(" + std::to_string(n) + ")").Cast<bool>()) << "send " << n << " unanswered";
        const bool ok = Engine().Evaluate(answer).Cast<bool>();
        wronglyFalse += sent.count(n) != 0 && !ok;
        notSentTrue += sent.count(n) == 0 && ok;
    }
    EXPECT_EQ(wronglyFalse, 0) << "sends that went out (and were taken) answered false";
    EXPECT_EQ(notSentTrue, 0);
    EXPECT_EQ(sent.size(), Orrery::NetworkLimits::kMessageHorizon);
}

TEST_F(NetworkNodeMessageTest, TheSequenceAfterTheLargestIsOne)
{
    // After 0xFFFFFFFE comes 0xFFFFFFFF; numbering then skips 0, the sequence of unsequenced
    // messages, and goes on with 1 and 2.
    client->SetLastSequence(0xFFFFFFFEu);
    Run("client.SendToParentAsync({n = 1}, function(ok) {}); client.SendToParentAsync({n = 2}, function(ok) {});"
        "client.SendToParentAsync({n = 3}, function(ok) {});");
    Engine().Tick();
    ASSERT_EQ(clientLink->Count(Msg::SyncMessage), 3u);
    std::vector<std::uint32_t> sequences;
    for (const auto& s : clientLink->sent) sequences.push_back(GX4::LoadU32(s.bytes.data() + Msg::kWordAt));
    EXPECT_EQ(sequences, std::vector<std::uint32_t>({0xFFFFFFFFu, 1u, 2u}));
}

TEST_F(NetworkNodeMessageTest, SendToAnUnconnectedChildSendsNothing)
{
    // Slot 2 is in range but unconnected and slot 9 is past the four slots, so neither sends.
    Run("server.SendToChild(2, {n = 1}); server.SendToChild(9, {n = 1});");
    EXPECT_TRUE(serverLink->sent.empty());
    // Once slot 2 is marked connected, the same call sends one message.
    serverLink->childStates[2] = 0;
    Run("server.SendToChild(2, {n = 1});");
    EXPECT_EQ(serverLink->sent.size(), 1u);
}

TEST_F(NetworkNodeMessageTest, HostileMessagesDeliverNothing)
{
    std::vector<std::uint8_t> hugeRaw = Message(Msg::SyncMessage, 0, {0xFF, 0xFF, 0xFF, 0x7F, 0x78, 0x9C, 0x03, 0x00});
    std::vector<std::uint8_t> badZlib = Message(Msg::SyncMessage, 3, {10, 0, 0, 0, 1, 2, 3, 4, 5});
    // Empty, truncated, unknown-kind and damaged messages, hugeRaw and badZlib among them, each
    // sent to the client from its parent and to server slots 0 and 3.
    const std::vector<std::vector<std::uint8_t>> cases = {
        {}, {14}, {14, 0, 0, 0, 1, 0, 0}, hugeRaw, badZlib, {99, 1, 2, 3, 4, 5, 6, 7}, {7, 0, 0}, {1, 0, 0, 0, 1},
        Message(Msg::TableUpdate, 5, {0xFF, 0xFF, 1, 2, 3}), {15, 0}, {0, 0, 0},
    };
    for (const auto& message : cases) {
        client->OnReceiveFromParent(message.data(), static_cast<std::uint32_t>(message.size()));
        server->OnReceiveFromChild(0, message.data(), static_cast<std::uint32_t>(message.size()));
        server->OnReceiveFromChild(3, message.data(), static_cast<std::uint32_t>(message.size()));
    }
    Engine().Tick(3);
    // Delivered: nothing with a value (the two blobs that do not inflate give empty tables).
    EXPECT_EQ(Engine().Evaluate("got.len()").Cast<int>(), 0) << "an empty table has no n: the append would fail";
    // The parent replica's version stays 0, so no update was applied.
    EXPECT_EQ(client->ParentLink().replica->Version(), 0u);
}

TEST_F(NetworkNodeMessageTest, TableBytesAreTheVersionedEntriesSinceAVersion)
{
    // Three assignments give three versions: a at 1, b at 2, a again at 3.
    Run("server.table_this.a <- 1; server.table_this.b <- \"x\"; server.table_this.a <- 2;");
    auto& source = *server->TableSource();
    EXPECT_EQ(source.Version(), 3u);
    Run("server.table_this.a = 2;");  // equal value: no change
    EXPECT_EQ(source.Version(), 3u);
    // Serialize writes a 16-bit raw length followed by zlib data, and `raw` uncompresses it back.
    const auto raw = [&](std::uint32_t since) {
        std::vector<std::uint8_t> body(2048);
        const std::uint32_t n = source.Serialize(body.data(), 2048, since);
        std::vector<std::uint8_t> out(GX4::LoadU16(body.data()));
        uLongf outLength = out.size();
        EXPECT_EQ(uncompress(out.data(), &outLength, body.data() + 2, n - 2), Z_OK);
        return out;
    };
    EXPECT_EQ(raw(0), std::vector<std::uint8_t>({3, 0, 0, 0, 1, 'a', 0, 2, 0, 0, 0, 1, 'b', 3, 1, 'x', 5}));
    // Since version 2 only a, changed at version 3, remains; b, set at version 2, is left out.
    EXPECT_EQ(raw(2), std::vector<std::uint8_t>({3, 0, 0, 0, 1, 'a', 0, 2, 0, 0, 0, 5}));
}

TEST_F(NetworkNodeMessageTest, ReplicasAcknowledgeOnlyWhatTheyApplied)
{
    Run("server.table_this.a <- 1; server.table_this.a <- 2;");
    std::vector<std::uint8_t> body(2048);
    // The whole table at version 2, serialized since 0, holds only a.
    const std::uint32_t n2 = server->TableSource()->Serialize(body.data(), 2048, 0);
    const auto v2 = Message(Msg::TableUpdate, 2, std::vector<std::uint8_t>(body.begin(), body.begin() + n2));
    Run("server.table_this.c <- 3;");
    const std::uint32_t n3 = server->TableSource()->Serialize(body.data(), 2048, 0);
    const auto v3 = Message(Msg::TableUpdate, 3, std::vector<std::uint8_t>(body.begin(), body.begin() + n3));
    // Version 3 is applied first; the late version 2 is acknowledged with the replica's 3.
    client->OnReceiveFromParent(v3.data(), static_cast<std::uint32_t>(v3.size()));
    client->OnReceiveFromParent(v2.data(), static_cast<std::uint32_t>(v2.size()));  // late
    auto broken = v3;
    // Flipping byte 10 damages the body of a copy of version 3.
    broken[10] ^= 0xFF;
    client->OnReceiveFromParent(broken.data(), static_cast<std::uint32_t>(broken.size()));
    // A damaged body is not acknowledged at all: the peer sends its update again.
    ASSERT_EQ(clientLink->Count(Msg::TableAck), 2u);
    EXPECT_EQ(GX4::LoadU32(clientLink->sent[0].bytes.data() + Msg::kWordAt), 3u);
    EXPECT_EQ(GX4::LoadU32(clientLink->sent[1].bytes.data() + Msg::kWordAt), 3u);  // the replica's, not 2
    EXPECT_EQ(Engine().Evaluate("client.table_parent.c").Cast<int>(), 3);
}

TEST_F(NetworkNodeMessageTest, AcceptingAChildResetsItsLink)
{
    // A stale acknowledged version that the accept is expected to clear.
    server->ChildLink(1)->acknowledgedVersion = 9;
    Run("server.table_this.a <- 1; server.ConnectRequest = function(i, v, q, r) { return true; };");
    server->OnConnectRequest(1, 0, nullptr, 0);
    Engine().Tick();
    ASSERT_EQ(serverLink->answers.size(), 1u);
    EXPECT_TRUE(serverLink->answers[0].second);
    EXPECT_EQ(server->ChildLink(1)->acknowledgedVersion.load(), 0u);
    // With the child marked connected, the next tick sends the table as one update from version 0.
    serverLink->childStates[1] = 0;
    Engine().Tick();
    EXPECT_EQ(serverLink->Count(Msg::TableUpdate), 1u);  // the whole table goes to the newcomer
}

}  // namespace
