// Values on the way between nodes: what a replicated table or a script message cannot carry is
// refused aloud when set or sent, a replica refuses updates no writer makes, and a peer's table
// costs what its bytes weigh.
#include "core/files/LittleEndian.h"
#include "core/files/data/ScriptBlob.h"
#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/Sqrat.h"
#include "network/node/NetworkClient.h"
#include "network/node/NetworkServer.h"
#include "network/node/NetworkTableDst.h"
#include "network/node/NetworkTableSrc.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/DamagedTableUpdates.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/core/files/data/HostileBodies.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using EngineTests::EngineFixture;
using NetTest::FakeTransport;

constexpr std::uint8_t kSyncMessage = 14;

class NetworkTableValuesTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        Run("server <- orrery.NetworkServer(); client <- orrery.NetworkClient();");
        server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "server");
        client = NetTest::InstanceOf<Orrery::NetworkClient>(Engine(), "client");
        serverLink = std::make_shared<FakeTransport>();
        clientLink = std::make_shared<FakeTransport>();
        serverLink->childStates.assign(4, 0);
        ASSERT_TRUE(server->InitWith(serverLink, 0, 4));
        ASSERT_TRUE(client->InitWith(clientLink, 0, 0));
    }

    // The error the statement raises, or "".
    std::string ErrorOf(const std::string& statement)
    {
        const Sqrat::Object value =
            Engine().Evaluate("(function() { try { " + statement + "; } catch (e) { return e; } return \"\"; })()");
        return value.GetType() == OT_STRING ? value.Cast<std::string>() : "<no text>";
    }

    std::shared_ptr<Orrery::NetworkServer> server;
    std::shared_ptr<Orrery::NetworkClient> client;
    std::shared_ptr<FakeTransport> serverLink;
    std::shared_ptr<FakeTransport> clientLink;
};

TEST_F(NetworkTableValuesTest, ScriptMessagesRefuseValuesTheFormatCannotCarry)
{
    const struct {
        const char* send;
        const char* error;
    } cases[] = {
        {"client.SendToParent({big = 0x100000005})",
         "the message is not sent: key big: the integer 4294967301 does not fit the format's 32 bits"},
        {"client.SendToParent({neg = -4294967296})",
         "the message is not sent: key neg: the integer -4294967296 does not fit the format's 32 bits"},
        {"client.SendToParent({nul = \"ab\\x00cd\"})",
         "the message is not sent: key nul: the string holds a NUL byte, which the format cannot carry"},
        {"client.SendToParentSync({big = 0x100000005})", "the message is not sent: key big:"},
        {"client.SendToParentAsync({big = 0x100000005}, function(ok) {})", "the message is not sent: key big:"},
        {"server.SendToChild(0, {big = 0x100000005})", "the message is not sent: key big:"},
        {"client.Connect(\"127.0.0.1\", 1, {big = 0x100000005})", "the join request is not sent: key big:"},
    };
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.send);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.send << " raised: " << error;
    }
    EXPECT_EQ(clientLink->Count(kSyncMessage), 0u);
    EXPECT_EQ(serverLink->Count(kSyncMessage), 0u);
    // The widest values it carries still go.
    EXPECT_EQ(ErrorOf("client.SendToParent({big = 2147483647, neg = -2147483648, s = \"abcd\"})"), "");
    EXPECT_EQ(clientLink->Count(kSyncMessage), 1u);
}

TEST_F(NetworkTableValuesTest, AReplicatedTableRefusesWhatAnUpdateCannotCarryWhenItIsSet)
{
    const std::string longText = "\"" + std::string(300, 'x') + "\"";
    const std::string longName = std::string(300, 'n');
    const struct {
        const char* name;
        std::string statement;
        std::string error;  // its beginning; "" when taken
    } cases[] = {
        {"integer past 32 bits", "server.table_this.big <- 5000000000",
         "table_this.big is not set: the integer 5000000000 does not fit a table update's 32 bits"},
        {"assigned integer past 32 bits", "server.table_this.small <- 1; server.table_this.small = -5000000000",
         "table_this.small is not set: the integer -5000000000"},
        {"string past 255 bytes", "server.table_this.text <- " + longText,
         "table_this.text is not set: the string is 300 bytes; a table update carries at most 255"},
        {"name past 255 bytes", "server.table_this[\"" + longName + "\"] <- 1",
         "table_this." + longName.substr(0, 64) + " is not set: the name is 300 bytes"},
        {"the widest values", "server.table_this.i <- -2147483648; server.table_this.s <- \"" + std::string(255, 'y') + "\"", ""},
    };
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.statement);
        if (c.error.empty())
            EXPECT_EQ(error, "") << c.name;
        else
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << " raised: " << error;
    }
    // The refused values never entered the table; the earlier value stays.
    EXPECT_EQ(Engine().Evaluate("server.table_this.big").GetType(), OT_NULL);
    EXPECT_EQ(Engine().Evaluate("server.table_this.small").Cast<int>(), 1);
    EXPECT_EQ(Engine().Evaluate("server.table_this.s.len()").Cast<int>(), 255);
}

TEST_F(NetworkTableValuesTest, AnUpdateTooLongForItsLengthFieldIsNotWritten)
{
    // 300 slots of strings of about 250 bytes: about 77 KB raw, past the update's u16 raw length.
    Run("local pad = \"\"; while (pad.len() < 250) pad += \"x\";"
        "for (local i = 0; i < 300; ++i) server.table_this[\"s\" + i] <- pad + i;");
    const auto source = NetTest::InstanceOf<Orrery::NetworkTableSrc>(Engine(), "server.table_this");
    ASSERT_TRUE(source);
    std::vector<std::uint8_t> body(1 << 20);
    EXPECT_EQ(source->Serialize(body.data(), static_cast<std::uint32_t>(body.size()), 0), 0u);
    // What fits is written whole.
    EXPECT_GT(source->Serialize(body.data(), static_cast<std::uint32_t>(body.size()), 290), 0u);
}

// A table too large for the send buffer once went out as its raw length alone and arrived as {};
// every send form now answers false and nothing goes out.
TEST_F(NetworkTableValuesTest, ATableTooLargeToCompressIsNotSent)
{
    Run("::heard <- []; big <- {a = array(20000, 7)};");
    EXPECT_EQ(ErrorOf("::heard.append(client.SendToParent(big))"), "");
    EXPECT_EQ(ErrorOf("::heard.append(client.SendToParentSync(big))"), "");
    EXPECT_EQ(ErrorOf("::heard.append(server.SendToChild(0, big))"), "");
    EXPECT_EQ(ErrorOf("client.SendToParentAsync(big, function(ok) { ::heard.append(ok); })"), "");
    for (int tick = 0; tick < 5; ++tick) Engine().Tick();
    EXPECT_EQ(Engine().Evaluate("::heard.len()").Cast<int>(), 4);
    EXPECT_EQ(Engine().Evaluate("::heard.find(true)").GetType(), OT_NULL);
    EXPECT_EQ(clientLink->Count(kSyncMessage), 0u);
    EXPECT_EQ(serverLink->Count(kSyncMessage), 0u);
}

// The refusal names what the table weighs, not the 0 bytes of a blob never written.
TEST_F(NetworkTableValuesTest, AnOversizedSendNamesTheTablesRealSize)
{
    // Not the table of the test before: the error log counts a repeated text instead of printing it.
    Run("big <- {b = array(20001, 7)};");
    GX4::BlobWriter body;
    ASSERT_TRUE(GX4::WriteScriptValue(body, Engine().Vm(), Engine().Evaluate("big").GetObject()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorOf("::sent <- client.SendToParent(big)"), "");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Engine().Evaluate("::sent").Cast<bool>());
    EXPECT_EQ(said.find("0 bytes"), std::string::npos) << said;
    EXPECT_NE(said.find("the table of " + std::to_string(body.Size()) + " bytes packs to more than the 1271 bytes one message holds"),
              std::string::npos)
        << said;
}

// Slots that would take a peer's replica past what it holds are refused when set, as the
// replica would refuse the update; a slot replaced by a smaller one is still taken.
TEST_F(NetworkTableValuesTest, AReplicatedTableRefusesSlotsPastWhatAReplicaHolds)
{
    Run("pad <- \"\"; while (pad.len() < 250) pad += \"x\"; taken <- 0; refusal <- \"\";"
        "for (local i = 0; i < 4000 && refusal == \"\"; ++i) {"
        "  try { server.table_this[\"s\" + i] <- pad; ++taken; } catch (e) { refusal = e; } }");
    const std::string refusal = Engine().Evaluate("refusal").Cast<std::string>();
    const int taken = Engine().Evaluate("taken").Cast<int>();
    EXPECT_NE(refusal.find("is not set: the table would take"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("more than the 1024000 a peer's replica holds"), std::string::npos) << refusal;
    // What was taken fits a replica: every update of it is applied.
    std::size_t bytes = 0;
    for (int i = 0; i < taken; ++i) bytes += ("s" + std::to_string(i)).size() + 250 + Orrery::NetworkTableDst::kSlotOverheadBytes;
    EXPECT_LE(bytes, 1024000u);
    EXPECT_GT(bytes + 260 + Orrery::NetworkTableDst::kSlotOverheadBytes, 1024000u);
    EXPECT_EQ(ErrorOf("server.table_this.s0 = \"short\""), "");
    EXPECT_EQ(ErrorOf("server.table_this.s0 <- \"other\""), "");
}

// An empty string set in a node's table reaches the peer's replica as "", as it does in a message.
TEST_F(NetworkTableValuesTest, AnEmptyStringArrivesInTheReplicaAsAnEmptyString)
{
    constexpr std::uint8_t kTableUpdate = 1;
    Run("server.table_this.empty <- \"\"; server.table_this.text <- \"x\";");
    Engine().Tick();
    const std::vector<std::uint8_t> update = serverLink->Last(kTableUpdate);
    ASSERT_FALSE(update.empty());
    client->OnReceiveFromParent(update.data(), static_cast<std::uint32_t>(update.size()));
    Engine().Tick();
    EXPECT_EQ(Engine().Evaluate("typeof client.table_parent.empty").Cast<std::string>(), "string");
    EXPECT_EQ(Engine().Evaluate("client.table_parent.empty == \"\"").Cast<bool>(), true);
    EXPECT_EQ(Engine().Evaluate("client.table_parent.text").Cast<std::string>(), "x");
    EXPECT_EQ(Engine().Evaluate("client.table_parent.never").GetType(), OT_NULL);
}

// A peer's table of array headers whose counts each fit the bytes left, sent as a message, a join
// request, a join answer and a rejection: what reaches the scripts holds no more array elements
// than the inflated bytes could fill, so reading it costs what it weighs. No writer claims its
// bytes twice, so the table is refused: the message is dropped, the others arrive empty.
TEST_F(NetworkTableValuesTest, APeersTableCostsWhatItsBytesWeighOnEveryWayIn)
{
    const GX4::BlobWriter body = RepeatedArrayHeaders(2000, 2000, true);
    const std::vector<std::uint8_t> blob = MemoryBlobOf(body);
    ASSERT_FALSE(blob.empty());
    const auto size = static_cast<std::uint32_t>(blob.size());

    Run("::got <- {};"
        "client.ReceiveFromParent = function(t) { ::got.message <- t; };"
        "client.ConnectComplete = function(i, v, t) { ::got.answer <- t; };"
        "client.ConnectReject = function(v, t) { ::got.rejection <- t; };"
        "server.ConnectRequest = function(i, v, t, reply) { ::got.request <- t; return false; };");
    // The join comes first: a completed join empties the parent's link of what came before it.
    client->OnConnectComplete(0, 0, blob.data(), size);
    const std::vector<std::uint8_t> message = NetTest::Message(kSyncMessage, 0, blob);
    client->OnReceiveFromParent(message.data(), static_cast<std::uint32_t>(message.size()));
    client->OnConnectReject(0, blob.data(), size);
    server->OnConnectRequest(1, 0, blob.data(), size);
    for (int tick = 0; tick < 10 && Engine().Evaluate("::got.len()").Cast<int>() < 3; ++tick) Engine().Tick();
    Engine().Tick(2);

    EXPECT_FALSE(Engine().Evaluate("\"message\" in ::got").Cast<bool>());
    for (const char* way : {"answer", "rejection", "request"}) {
        const Sqrat::Object table = Engine().Evaluate(std::string("\"") + way + "\" in ::got ? ::got." + way + " : null");
        ASSERT_EQ(table.GetType(), OT_TABLE) << way;
        EXPECT_LE(ArrayElements(Engine().Vm(), table.GetObject()), body.Size() / GX4::kMinArrayEntryBytes) << way;
        EXPECT_EQ(Engine().Evaluate(std::string("::got.") + way + ".len()").Cast<int>(), 0) << way;
    }
}

std::vector<std::uint8_t> Word(std::uint32_t value)
{
    std::vector<std::uint8_t> word(4);
    GX4::StoreU32(word.data(), value);
    return word;
}

TEST_F(NetworkTableValuesTest, AReplicaRefusesUnknownTypesAndKeepsTakingUpdatesAfterAnyNumber)
{
    using Applied = Orrery::NetworkTableDst::Applied;
    auto replica = std::make_shared<Orrery::NetworkTableDst>(Engine().Vm());
    const auto apply = [&](std::uint32_t version, const std::vector<NetTest::TableEntry>& entries) {
        const auto body = NetTest::TableUpdateBody(version, entries);
        return replica->ApplyUpdate(body.data(), static_cast<std::uint32_t>(body.size()));
    };
    const auto valueOf = [&](const std::string& name) {
        HSQUIRRELVM v = Engine().Vm();
        replica->Push(v, name);
        SQInteger value = -1;
        if (sq_gettype(v, -1) != OT_INTEGER) value = -2;
        sq_getinteger(v, -1, &value);
        sq_pop(v, 1);
        return value;
    };

    EXPECT_EQ(apply(3, {{"a", 0, Word(7)}}), Applied::Yes);
    // A type no writer sends: the whole update is refused, not applied as null and taken.
    for (std::uint8_t type : {6, 9, 200, 255}) {
        EXPECT_EQ(apply(4, {{"b", 0, Word(1)}, {"a", type, Word(8)}}), Applied::Malformed) << int{type};
        EXPECT_EQ(valueOf("a"), 7);
        EXPECT_EQ(valueOf("b"), -2);
        EXPECT_EQ(replica->Version(), 3u);
    }
    // A slot of no replicable bytes (4) is still a slot of null.
    EXPECT_EQ(apply(4, {{"n", 4, {}}}), Applied::Yes);

    // Numbers far ahead are older by serial-number order: 0xFFFFFFFF does not freeze the replica.
    EXPECT_EQ(apply(0xFFFFFFFFu, {{"a", 0, Word(9)}}), Applied::Stale);
    EXPECT_EQ(apply(0x80000004u, {{"a", 0, Word(9)}}), Applied::Stale);
    EXPECT_EQ(valueOf("a"), 7);
    EXPECT_EQ(apply(5, {{"a", 0, Word(10)}}), Applied::Yes);
    EXPECT_EQ(valueOf("a"), 10);
    EXPECT_EQ(apply(2, {{"a", 0, Word(1)}}), Applied::Stale);
    // A peer whose numbers wrap keeps being taken.
    replica->Clear();
    EXPECT_EQ(apply(0xFFFFFFF0u, {{"a", 0, Word(11)}}), Applied::Stale);  // from 0, more than half the range back
    EXPECT_EQ(apply(0x7FFFFFF0u, {{"a", 0, Word(12)}}), Applied::Yes);
    EXPECT_EQ(apply(0xBFFFFFF0u, {{"a", 0, Word(13)}}), Applied::Yes);
    EXPECT_EQ(apply(0xFFFFFFF0u, {{"a", 0, Word(13)}}), Applied::Yes);
    EXPECT_EQ(apply(0x00000003u, {{"a", 0, Word(14)}}), Applied::Yes);
    EXPECT_EQ(valueOf("a"), 14);
}

// A damaged table update from the parent, each way a body can be damaged: refused aloud with its
// reason, neither applied nor acknowledged; the replica keeps what it had and takes the next
// whole update.
TEST_F(NetworkTableValuesTest, ADamagedTableUpdateIsRefusedAloudNeitherAppliedNorAcknowledged)
{
    constexpr std::uint8_t kTableUpdate = Orrery::NetworkNode::TableUpdate;
    constexpr std::uint8_t kTableAck = Orrery::NetworkNode::TableAck;
    for (const NetTest::DamagedTableUpdate& damaged : NetTest::DamagedTableUpdates()) {
        SCOPED_TRACE(damaged.name);
        // A new link for each: a peer's refusals are said once.
        clientLink = std::make_shared<FakeTransport>();
        ASSERT_TRUE(client->InitWith(clientLink, 0, 0));
        const auto deliver = [&](std::uint32_t version, const std::vector<std::uint8_t>& body) {
            const auto message = NetTest::Message(kTableUpdate, version, body);
            client->OnReceiveFromParent(message.data(), static_cast<std::uint32_t>(message.size()));
        };
        deliver(3, NetTest::TableUpdateBody(3, {{"hp", 0, Word(1)}}));
        ASSERT_EQ(clientLink->Count(kTableAck), 1u);

        testing::internal::CaptureStderr();
        deliver(9, damaged.body);
        Orrery::FlushScriptErrors();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Engine().Evaluate("client.table_parent.hp").Cast<int>(), 1);
        EXPECT_EQ(client->ParentLink().replica->Version(), 3u);
        EXPECT_EQ(clientLink->Count(kTableAck), 1u) << "the damaged update was acknowledged";
        EXPECT_NE(said.find("network table_parent failed: the peer's table update is refused: it is " + damaged.reason),
                  std::string::npos)
            << said;

        deliver(10, NetTest::TableUpdateBody(10, {{"hp", 0, Word(2)}}));
        EXPECT_EQ(Engine().Evaluate("client.table_parent.hp").Cast<int>(), 2);
        const std::vector<std::uint8_t> ack = clientLink->Last(kTableAck);
        EXPECT_EQ(ack.size() == 8 ? GX4::LoadU32(ack.data() + 4) : 0u, 10u);
    }
}

}  // namespace
