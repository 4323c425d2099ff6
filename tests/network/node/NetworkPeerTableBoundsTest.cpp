// Tables a peer's reader refuses, over 127.0.0.1: a script server does not send them on any send
// form nor in a join answer, and a script client that gets one (too large, nested too deeply or
// cut) from a scripted parent says so instead of handing its scripts an empty or partial table,
// and says once that its parent's table updates are damaged, taking and acknowledging none.
#include "core/files/LittleEndian.h"
#include "core/files/data/ScriptBlob.h"
#include "core/files/data/TableMemoryBlob.h"
#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/Sqrat.h"
#include "network/node/NetworkClient.h"
#include "network/node/NetworkServer.h"
#include "network/node/NetworkStreamingSession.h"
#include "network/transport/UDP.h"
#include "tests/core/files/data/HostileBodies.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/DamagedTableUpdates.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/support/RecordingCallback.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using EngineTests::EngineFixture;

constexpr std::uint8_t kSyncMessage = 14;
constexpr std::uint8_t kStreamHeader = 11;
constexpr std::uint8_t kTableUpdate = Orrery::NetworkNode::TableUpdate;
constexpr std::uint8_t kTableAck = Orrery::NetworkNode::TableAck;
// One letter this many times packs into one datagram; its body passes the 1,024,000 bytes a
// peer reads.
constexpr std::size_t kLongText = 1100000;
constexpr std::size_t kLongTextBody = kLongText + 21;  // key "s" and its tag and length, the text's, the end tag

class NetworkPeerTableBoundsTest : public EngineFixture {
protected:
    bool TickUntil(const std::string& expression, std::chrono::milliseconds limit = 10s)
    {
        return NetTest::TickUntil(Engine(), expression, limit);
    }

    // The script slot `name` holds {s = kLongText letters}.
    void MakeLongTable(const std::string& name)
    {
        Run(name + " <- {};");
        Sqrat::Table(Engine().Evaluate(name)).SetValue("s", std::string(kLongText, 'a'));
    }

    std::string SaidWhile(const std::function<void()>& action)
    {
        testing::internal::CaptureStderr();
        action();
        Orrery::FlushScriptErrors();
        return testing::internal::GetCapturedStderr();
    }

    // Opens parent on 127.0.0.1 answering every join with `answer`, and has the script client
    // `guest` (its ConnectComplete sets `joined` to the answer's length, its ReceiveFromParent
    // appends each table's length to `got`) join it; what was said meanwhile.
    std::string JoinParentAnswering(GX4::UDP& parent, NetTest::RecordingCallback& heard, const std::vector<std::uint8_t>& answer)
    {
        parent.SetReceiveCallback(&heard);
        heard.onRequest = [&parent, &answer](std::uint32_t i, const std::vector<std::uint8_t>&) {
            parent.AcceptChild(i, 0, answer.data(), static_cast<std::int32_t>(answer.size()));
        };
        EXPECT_TRUE(parent.Open(2, 0, nullptr));
        EXPECT_EQ(Engine().Run("guest <- orrery.NetworkClient(); got <- []; joined <- -1;"
                               "guest.ConnectComplete = function(i, v, t) { ::joined = t.len(); };"
                               "guest.ReceiveFromParent = function(t) { ::got.append(t.len()); };"
                               "ok <- guest.Init(0, 0);"),
                  "");
        EXPECT_TRUE(Engine().Evaluate("ok").Cast<bool>());
        return SaidWhile([&] {
            Run("guest.Connect(\"127.0.0.1\", " + std::to_string(parent.OwnEndpoint().Port()) + ", {});");
            TickUntil("joined >= 0");
        });
    }
};

TEST_F(NetworkPeerTableBoundsTest, AServerSendsNoTableItsChildWouldRefuseOnAnySendForm)
{
    ASSERT_EQ(Engine().Run("host <- orrery.NetworkServer(); guest <- orrery.NetworkClient(); got <- []; answered <- [];"
                           "host.ConnectRequest = function(i, v, q, r) { return true; };"
                           "guest.ReceiveFromParent = function(t) { ::got.append(t.len()); };"
                           "ok <- host.Init(0, 4) && guest.Init(0, 0);"),
              "");
    ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    const auto host = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "host");
    const std::uint16_t port = dynamic_cast<GX4::UDP&>(*host->Transport()).OwnEndpoint().Port();
    Run("guest.Connect(\"127.0.0.1\", " + std::to_string(port) + ", {});");
    ASSERT_TRUE(TickUntil("guest.GetConnectState() == 0"));
    MakeLongTable("long");

    const std::string said = SaidWhile([&] {
        Run("answered.append(host.SendToChild(0, long));"
            "answered.append(host.SendToChildSync(0, long));"
            "host.SendToChildAsync(0, long, function(ok) { ::answered.append(ok); });");
        TickUntil("answered.len() == 3", 5s);
    });
    // The one that fits still goes; nothing else reached the child.
    Run("host.SendToChildSync(0, {n = 1});");
    ASSERT_TRUE(TickUntil("got.len() >= 1", 5s));
    Engine().Tick(5);

    ASSERT_EQ(Engine().Evaluate("answered.len()").Cast<int>(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Engine().Evaluate("answered[" + std::to_string(i) + "]").Cast<bool>()) << "send form " << i;
    EXPECT_EQ(Engine().Evaluate("got.len()").Cast<int>(), 1);
    EXPECT_EQ(Engine().Evaluate("got[0]").Cast<int>(), 1);
    const std::string reason = "the table takes " + std::to_string(kLongTextBody) + " bytes, more than the 1024000 a peer reads";
    EXPECT_NE(said.find(reason), std::string::npos) << said;

    // Nesting past the reader's depth is refused as a value the format cannot carry.
    Run("deep <- {}; local t = deep; for (local i = 1; i < 65; i++) { t.n <- {}; t = t.n; }");
    const Sqrat::Object error =
        Engine().Evaluate("(function() { try { host.SendToChild(0, deep); } catch (e) { return e; } return \"\"; })()");
    EXPECT_NE(error.Cast<std::string>().find("nested deeper than 64 levels"), std::string::npos) << error.Cast<std::string>();
}

TEST_F(NetworkPeerTableBoundsTest, AJoinAnswerItsChildWouldRefuseIsNotSent)
{
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "acceptance" : "rejection");
        ASSERT_EQ(Engine().Run("host <- orrery.NetworkServer(); guest <- orrery.NetworkClient(); heard <- [];"
                               "host.ConnectRequest = function(i, v, q, r) { r.s <- ::long.s; return " +
                               std::string(accept ? "true" : "false") +
                               "; };"
                               "guest.ConnectComplete = function(i, v, t) { ::heard.append(\"complete \" + t.len()); };"
                               "guest.ConnectReject = function(v, t) { ::heard.append(\"reject \" + t.len()); };"
                               "ok <- host.Init(0, 4) && guest.Init(0, 0);"),
                  "");
        MakeLongTable("long");
        ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
        const auto host = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "host");
        const std::uint16_t port = dynamic_cast<GX4::UDP&>(*host->Transport()).OwnEndpoint().Port();
        const std::string said = SaidWhile([&] {
            Run("guest.Connect(\"127.0.0.1\", " + std::to_string(port) + ", {});");
            TickUntil("heard.len() > 0");
        });
        ASSERT_EQ(Engine().Evaluate("heard.len()").Cast<int>(), 1);
        // Turned away without the table, and the server's script hears why.
        EXPECT_EQ(Engine().Evaluate("heard[0]").Cast<std::string>(), "reject 0");
        EXPECT_NE(said.find("the reply table takes " + std::to_string(kLongTextBody) + " bytes, more than the 1024000 a peer reads"),
                  std::string::npos)
            << said;
        Run("guest.Init(0, 0); host.Init(0, 4);");
    }
}

// A scripted parent on 127.0.0.1 answers the join and sends messages whose tables the client's
// reader refuses: each refusal is said with its reason, and the scripts get no empty table in
// place of a message.
TEST_F(NetworkPeerTableBoundsTest, AClientSaysSoWhenItsParentSendsATableItRefuses)
{
    HSQUIRRELVM v = Engine().Vm();
    const std::vector<std::uint8_t> deep = MemoryBlobOf(NestedTablesBody(GX4::kMaxBlobNesting + 1));
    MakeLongTable("long");
    std::vector<std::uint8_t> longBlob;
    GX4::CompressTableToVector(v, longBlob, Engine().Evaluate("long").GetObject());
    ASSERT_LT(longBlob.size(), 1279u - 8);
    std::vector<std::uint8_t> small;
    GX4::CompressTableToVector(v, small, Engine().Evaluate("{n = 1}").GetObject());

    NetTest::RecordingCallback heard;
    GX4::UDP parent;
    std::string said;
    ASSERT_NO_FATAL_FAILURE(said = JoinParentAnswering(parent, heard, deep));
    // The join itself stands; its answer is refused aloud.
    EXPECT_EQ(Engine().Evaluate("joined").Cast<int>(), 0);
    EXPECT_NE(said.find("network ConnectComplete failed: the peer's table is refused: it is nested deeper than 64 levels"),
              std::string::npos)
        << said;

    said = SaidWhile([&] {
        std::uint32_t sequence = 0;
        const std::vector<const std::vector<std::uint8_t>*> blobs{&longBlob, &deep, &small};
        for (const std::vector<std::uint8_t>* blob : blobs) {
            const auto message = NetTest::Message(kSyncMessage, ++sequence, *blob);
            parent.SendToChild(0, message.data(), static_cast<std::uint32_t>(message.size()));
        }
        TickUntil("got.len() > 0", 5s);
        Engine().Tick(10);
    });
    EXPECT_EQ(Engine().Evaluate("got.len()").Cast<int>(), 1);
    EXPECT_EQ(Engine().Evaluate("got[0]").Cast<int>(), 1);
    EXPECT_NE(said.find("network ReceiveFromParent failed: the peer's table is refused: it takes " +
                        std::to_string(kLongTextBody) + " bytes, more than the 1024000 a peer reads"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("network ReceiveFromParent failed: the peer's table is refused: it is nested deeper than 64 levels"),
              std::string::npos)
        << said;
    parent.Close();
}

// One StreamHeader piece holding the whole header: a match of one device whose userdata is blob.
std::vector<std::uint8_t> StreamHeaderOf(std::uint32_t id, const std::vector<std::uint8_t>& blob)
{
    std::vector<std::uint8_t> piece(Orrery::NetworkStreamingSession::kHeaderBytes, 0);
    piece[0] = kStreamHeader;
    piece[1] = 1;  // devices
    GX4::StoreU32(piece.data() + 4, id);
    piece[8] = 0;
    piece[9] = 1;
    GX4::StoreU16(piece.data() + 10, 0);
    GX4::StoreU16(piece.data() + 12, static_cast<std::uint16_t>(blob.size()));
    GX4::StoreU16(piece.data() + 14, static_cast<std::uint16_t>(blob.size()));
    piece.insert(piece.end(), blob.begin(), blob.end());
    return piece;
}

// Bodies cut short or lying about their size, from a scripted parent: each is refused aloud in the
// join's answer, in a message and in a stream header's userdata, and the scripts never get part
// of the table or an empty one in place of a message or a stream's userdata.
TEST_F(NetworkPeerTableBoundsTest, AClientSaysSoWhenItsParentSendsACutTable)
{
    const std::vector<std::uint8_t> whole = MemoryBlobOf(FourKeyBody());
    std::uint32_t match = 0;
    for (const CutBlob& cut : CutFourKeyBlobs()) {
        SCOPED_TRACE(cut.name);
        ASSERT_LE(cut.bytes.size(), Orrery::NetworkStreamingSession::kFragmentBytes);
        NetTest::RecordingCallback heard;
        GX4::UDP parent;
        std::string said;
        ASSERT_NO_FATAL_FAILURE(said = JoinParentAnswering(parent, heard, cut.bytes));
        // The join itself stands; its answer is refused aloud.
        EXPECT_EQ(Engine().Evaluate("joined").Cast<int>(), 0);
        EXPECT_NE(said.find("network ConnectComplete failed: the peer's table is refused: it is " + cut.reason), std::string::npos)
            << said;

        // The cut table, then the whole one: only the whole one reaches the script.
        said = SaidWhile([&] {
            for (const auto* blob : {&cut.bytes, &whole}) {
                const auto message = NetTest::Message(kSyncMessage, blob == &whole ? 2 : 1, *blob);
                parent.SendToChild(0, message.data(), static_cast<std::uint32_t>(message.size()));
            }
            TickUntil("got.len() > 0", 5s);
            Engine().Tick(10);
        });
        EXPECT_EQ(Engine().Evaluate("got.len()").Cast<int>(), 1);
        EXPECT_EQ(Engine().Evaluate("got.len() > 0 ? got[0] : -1").Cast<int>(), 4);
        EXPECT_NE(said.find("network ReceiveFromParent failed: the peer's table is refused: it is " + cut.reason),
                  std::string::npos)
            << said;

        // A match watched from its header: it starts only with the whole header, never with part
        // of the table or an empty one.
        said = SaidWhile([&] {
            Run("started <- -1; guest.BeginStreamingPlay(function() { ::started = guest.recorder.userdata.len(); }, null);");
            ++match;
            for (const auto* blob : {&cut.bytes, &whole}) {
                const auto header = StreamHeaderOf(match + 100, *blob);
                parent.SendToChild(0, header.data(), static_cast<std::uint32_t>(header.size()));
                // The cut header has time to arrive and be refused before the whole one comes.
                if (blob == &cut.bytes) TickUntil("started >= 0", 500ms);
                EXPECT_EQ(Engine().Evaluate("started").Cast<int>(), -1) << "started with a header it refused";
            }
            TickUntil("started >= 0", 5s);
        });
        EXPECT_EQ(Engine().Evaluate("started").Cast<int>(), 4);
        EXPECT_NE(said.find("network stream header failed: the peer's table is refused: it is " + cut.reason),
                  std::string::npos)
            << said;
        Run("guest.Init(0, 0);");
        parent.Close();
    }
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A hostile parent on 127.0.0.1 sends every kind of damaged table update, each many times: the
// client says so once, without filling the log, acknowledges none and applies none; its
// table_parent holds the whole update sent after them.
TEST_F(NetworkPeerTableBoundsTest, AClientSaysOnceThatItsParentSendsDamagedTableUpdatesAndTakesNone)
{
    NetTest::RecordingCallback heard;
    GX4::UDP parent;
    const std::vector<std::uint8_t> noAnswer;
    ASSERT_NO_FATAL_FAILURE(JoinParentAnswering(parent, heard, noAnswer));
    ASSERT_EQ(Engine().Evaluate("joined").Cast<int>(), 0);
    const auto send = [&](std::uint32_t version, const std::vector<std::uint8_t>& body) {
        const auto message = NetTest::Message(kTableUpdate, version, body);
        parent.SendToChild(0, message.data(), static_cast<std::uint32_t>(message.size()));
    };
    const std::vector<NetTest::DamagedTableUpdate> damaged = NetTest::DamagedTableUpdates();
    constexpr int kRounds = 20;
    const std::string said = SaidWhile([&] {
        for (int round = 0; round < kRounds; ++round) {
            for (const NetTest::DamagedTableUpdate& update : damaged) send(9, update.body);
            std::this_thread::sleep_for(2ms);
        }
        // Sent until it is held: a busy machine may drop a datagram.
        const auto whole = NetTest::TableUpdateBody(20, {{"hp", 0, {2, 0, 0, 0}}});
        for (int tick = 0; tick < 300 && !Engine().Evaluate("guest.table_parent.hp == 2").Cast<bool>(); ++tick) {
            send(20, whole);
            Engine().Tick();
            std::this_thread::sleep_for(16ms);
        }
        const auto acknowledged = [&] {
            for (const auto& event : heard.Events()) {
                if (event.what == "from-child" && event.data.size() >= 8 && event.data[0] == kTableAck) return true;
            }
            return false;
        };
        for (int tick = 0; tick < 300 && !acknowledged(); ++tick) std::this_thread::sleep_for(16ms);
    });
    EXPECT_EQ(Engine().Evaluate("guest.table_parent.hp").Cast<int>(), 2);
    std::size_t acks = 0;
    std::size_t othersAcknowledged = 0;
    for (const auto& event : heard.Events()) {
        if (event.what != "from-child" || event.data.size() < 8 || event.data[0] != kTableAck) continue;
        ++(GX4::LoadU32(event.data.data() + 4) == 20 ? acks : othersAcknowledged);
    }
    EXPECT_GE(acks, 1u);
    EXPECT_EQ(othersAcknowledged, 0u) << "acknowledgements of damaged updates";
    EXPECT_EQ(Occurrences(said, "the peer's table update is refused"), 1u) << said;
    EXPECT_NE(said.find("network table_parent failed: the peer's table update is refused: it is " + damaged[0].reason),
              std::string::npos)
        << said;
    parent.Close();
}

}  // namespace
