// What one flooding peer may cost a node, counted: the table updates it reads, and the script
// messages it hands the game thread each tick, while the honest peers beside it pass untouched.
// Counted on the node's own clock, which the test moves.

#include "core/files/LittleEndian.h"
#include "core/files/data/TableMemoryBlob.h"
#include "core/script/bind/Sqrat.h"
#include "network/node/Node.h"
#include "network/node/NodeMessages.h"
#include "tests/network/node/DamagedTableUpdates.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/ServerClientFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace Msg = Orrery::NodeMessages;

using NetTest::FakeTransport;
using NetTest::Message;

class NetworkFloodTest : public NetTest::ServerClientFixture {
protected:
    void SetUp() override
    {
        SetUpNodes("");
        server->SetWindowClock([this] { return nowMs; });
    }

    // Table updates of `version` from child `child`, one a millisecond.
    void SendUpdate(std::uint32_t child, std::uint32_t version, const std::vector<std::uint8_t>& body)
    {
        const auto update = Message(Msg::TableUpdate, version, body);
        server->OnReceiveFromChild(child, update.data(), static_cast<std::uint32_t>(update.size()));
    }

    std::size_t AcksTo(std::uint32_t child, std::uint32_t version) const
    {
        std::size_t n = 0;
        for (const FakeTransport::Sent& s : serverLink->sent) {
            n += s.target == static_cast<int>(child) && s.bytes.size() == 8 && s.bytes[0] == Msg::TableAck &&
                 GX4::LoadU32(s.bytes.data() + Msg::kWordAt) == version;
        }
        return n;
    }

    std::uint32_t nowMs = 5000;
};

// Raw data of an update whose 32,764 entries of no value inflate a 106-byte body to 65,533 bytes.
std::vector<std::uint8_t> InflatingUpdateRaw(std::uint32_t version)
{
    std::vector<std::uint8_t> raw(4, 0);
    GX4::StoreU32(raw.data(), version);
    for (int i = 0; i < 32764; ++i) {
        raw.push_back(0);  // a name of no bytes
        raw.push_back(4);  // a type without value bytes
    }
    raw.push_back(5);
    return raw;
}

// A child sends updates inflating six hundredfold, a new version every millisecond for two
// seconds; an honest child beside it sends its one-slot update every tick until acknowledged.
// The flooder's updates are read (inflated, parsed, acknowledged) within its share of the node's
// reading, and every honest update is taken at its first copy.
TEST_F(NetworkFloodTest, UpdatesThatInflateFarPastTheirSizeAreReadWithinTheSendersShare)
{
    constexpr std::uint32_t kFlooder = 1;
    constexpr std::uint32_t kHonest = 2;
    constexpr std::uint32_t kFloodMs = 2000;
    const auto body = [](std::uint32_t version) {
        const auto raw = InflatingUpdateRaw(version);
        return NetTest::BodyOf(raw, static_cast<std::uint32_t>(raw.size()));
    };
    ASSERT_LT(body(1).size(), 120u);

    std::uint32_t honestVersion = 0;
    std::size_t honestSent = 0;
    std::size_t flooderAcks = 0;
    for (std::uint32_t ms = 1; ms <= kFloodMs; ++ms) {
        nowMs += 1;
        SendUpdate(kFlooder, ms, body(ms));
        // The honest child writes a slot every 50 ms and sends each tick until acknowledged.
        if (ms % 50 == 1) ++honestVersion;
        if (ms % 16 == 0 && AcksTo(kHonest, honestVersion) == 0) {
            std::vector<std::uint8_t> raw = {0, 0, 0, 0, 2, 'h', 'p', 0, 0, 0, 0, 0, 5};
            GX4::StoreU32(raw.data(), honestVersion);
            raw[8] = static_cast<std::uint8_t>(honestVersion);
            SendUpdate(kHonest, honestVersion, NetTest::BodyOf(raw, static_cast<std::uint32_t>(raw.size())));
            ++honestSent;
        }
    }
    for (std::uint32_t v = 1; v <= kFloodMs; ++v) flooderAcks += AcksTo(kFlooder, v);
    // Its share of the node's reading a second, and what it may save up, in updates of 65,533 bytes.
    const Orrery::TableReadBudget& reads = server->TableReads();
    const std::uint64_t most = (reads.PeerBytesSaved() + reads.PeerShare() * kFloodMs / 1000) / 65533 + 1;
    EXPECT_LE(flooderAcks, most) << "of " << kFloodMs << " updates";
    EXPECT_GE(flooderAcks, 1u);
    EXPECT_LE(reads.Read(), most * 65533 + honestSent * 13);
    // Every honest version was taken at its first copy: one sent a version.
    EXPECT_EQ(honestSent, honestVersion);
    EXPECT_EQ(server->ChildLink(kHonest)->replica->Version(), honestVersion);
}

// A copy of the update the replica took last is acknowledged again without being read; an
// older one is read (and acknowledged with the version held).
TEST_F(NetworkFloodTest, ACopyOfTheUpdateTakenIsAcknowledgedWithoutReading)
{
    const auto raw = InflatingUpdateRaw(7);
    const auto body = NetTest::BodyOf(raw, static_cast<std::uint32_t>(raw.size()));
    SendUpdate(0, 7, body);
    const std::uint64_t once = server->TableReads().Read();
    EXPECT_EQ(once, raw.size());
    for (int i = 0; i < 100; ++i) {
        nowMs += 1000;
        SendUpdate(0, 7, body);
    }
    EXPECT_EQ(server->TableReads().Read(), once);
    EXPECT_EQ(AcksTo(0, 7), 101u);
    const auto older = InflatingUpdateRaw(6);
    nowMs += 1000;
    SendUpdate(0, 6, NetTest::BodyOf(older, static_cast<std::uint32_t>(older.size())));
    EXPECT_EQ(server->TableReads().Read(), once + older.size());
    EXPECT_EQ(AcksTo(0, 7), 102u);
}

// A script message from child `child` whose table holds `bytes` bytes of one letter.
std::vector<std::uint8_t> StringMessage(HSQUIRRELVM v, std::uint32_t sequence, std::size_t bytes)
{
    sq_newtable(v);
    Sqrat::Object table = Sqrat::Object::FromStack(v, -1);
    sq_pop(v, 1);
    Sqrat::Table(table).SetValue("s", std::string(bytes, 'z'));
    std::vector<std::uint8_t> blob;
    GX4::CompressTableToVector(v, blob, table.GetObject());
    return Message(Msg::SyncMessage, sequence, blob);
}

// Three children each keep their inboxes full of messages that inflate to a megabyte; an honest
// child sends a small one every tick. Each tick the game thread is handed at most the node's
// budget, shared so that the honest child's message passes in the tick after it came and every
// flooder gets its turn.
TEST_F(NetworkFloodTest, TheNodesMessageBudgetATickIsSharedAndTheHonestPass)
{
    Run("handed <- [0, 0, 0, 0]; honest <- 0;"
        "server.ReceiveFromChild = function(i, t) { ::handed[i] += t.s.len(); if (i == 3) ::honest++; };");
    constexpr std::uint32_t kTicks = 40;
    const auto heavy = StringMessage(Engine().Vm(), 1, 1000000);
    ASSERT_LT(heavy.size(), 1280u);
    std::uint32_t sequence = 1;
    const auto flood = [&] {
        for (std::uint32_t child = 0; child < 3; ++child) {
            for (int i = 0; i < 16; ++i) {
                auto m = heavy;
                GX4::StoreU32(m.data() + Msg::kWordAt, ++sequence);
                server->OnReceiveFromChild(child, m.data(), static_cast<std::uint32_t>(m.size()));
            }
        }
    };
    std::uint64_t before[3] = {0, 0, 0};
    std::uint32_t turns[3] = {0, 0, 0};
    for (std::uint32_t tick = 1; tick <= kTicks; ++tick) {
        flood();
        const auto light = StringMessage(Engine().Vm(), ++sequence, 100);
        server->OnReceiveFromChild(3, light.data(), static_cast<std::uint32_t>(light.size()));
        Engine().Tick();
        EXPECT_EQ(Engine().Evaluate("honest").Cast<int>(), static_cast<int>(tick)) << "tick " << tick;
        std::uint64_t handed = 0;
        for (std::uint32_t child = 0; child < 3; ++child) {
            const auto now = static_cast<std::uint64_t>(Engine().Evaluate("handed[" + std::to_string(child) + "]").Cast<SQInteger>());
            handed += now - before[child];
            turns[child] += now != before[child];
            before[child] = now;
        }
        EXPECT_LE(handed, Orrery::MessageBudget::kBytesPerTick) << "tick " << tick;
    }
    for (std::uint32_t child = 0; child < 3; ++child) EXPECT_GE(turns[child], kTicks / 5) << "child " << child;
}

// Many children keep their inboxes full of messages that inflate to a megabyte; an honest child
// sends one that inflates to 100 KB now and then, during the flood and after it, while the
// flooders' full inboxes still drain. The honest message is handed over within the ticks an equal
// share of the node's budget takes to pay it, however many flood; the node is never handed more
// than its budget in a tick, and every flooder gets its turns.
TEST_F(NetworkFloodTest, AnHonestMessagePassesWithinItsEqualShareOfTheTickWhateverFloods)
{
    constexpr std::uint64_t kBudget = Orrery::MessageBudget::kBytesPerTick;
    const auto heavy = StringMessage(Engine().Vm(), 1, 1000000);
    const auto honest = StringMessage(Engine().Vm(), 1, 100000);
    ASSERT_LT(heavy.size(), 1280u);
    ASSERT_LT(honest.size(), 1280u);
    const std::uint64_t honestCost = GX4::LoadU32(honest.data() + Msg::kHeaderBytes);
    const std::uint32_t floodTicks = 120;
    const std::uint32_t drainTicks = 60;
    const std::uint32_t honestEvery = 15;
    for (const std::uint32_t flooders : {1u, 3u, 8u, 20u}) {
        SCOPED_TRACE("flooders " + std::to_string(flooders));
        // A server of its own with a slot for each flooder and the honest child.
        Run("tick <- 0; honestAt <- []; handed <- array(" + std::to_string(flooders) + ", 0);"
            "crowd <- orrery.NetworkServer();"
            "crowd.ReceiveFromChild = function(i, t) { if (i < ::handed.len()) ::handed[i] += t.s.len(); else ::honestAt.append(::tick); };");
        const auto crowd = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "crowd");
        const auto link = std::make_shared<FakeTransport>();
        link->childStates.assign(flooders + 1, 0);
        ASSERT_TRUE(crowd->InitWith(link, 0, flooders + 1));
        std::uint32_t sequence = 1;
        const auto send = [&](std::uint32_t child, std::vector<std::uint8_t> m) {
            GX4::StoreU32(m.data() + Msg::kWordAt, ++sequence);
            crowd->OnReceiveFromChild(child, m.data(), static_cast<std::uint32_t>(m.size()));
        };
        // Full inboxes from the start, topped up each tick while the flood lasts.
        for (std::uint32_t child = 0; child < flooders; ++child) {
            for (std::size_t i = 0; i < Orrery::MessageInbox::kMostHeld; ++i) send(child, heavy);
        }
        // An equal share of the budget among everyone waiting pays the honest message in this
        // many ticks.
        const std::uint64_t share = kBudget / (flooders + 1);
        const std::uint32_t equalShareTicks = static_cast<std::uint32_t>((honestCost + share - 1) / share);
        std::vector<std::uint32_t> sentAt;
        std::vector<std::uint64_t> before(flooders, 0);
        std::vector<std::uint32_t> turns(flooders, 0);
        for (std::uint32_t tick = 1; tick <= floodTicks + drainTicks; ++tick) {
            if (tick <= floodTicks) {
                for (std::uint32_t child = 0; child < flooders; ++child) send(child, heavy);
            }
            if (tick % honestEvery == 0) {
                send(flooders, honest);
                sentAt.push_back(tick);
            }
            Run("tick <- " + std::to_string(tick) + ";");
            Engine().Tick();
            std::uint64_t handed = 0;
            for (std::uint32_t child = 0; child < flooders; ++child) {
                const auto now = static_cast<std::uint64_t>(
                    Engine().Evaluate("handed[" + std::to_string(child) + "]").Cast<SQInteger>());
                handed += now - before[child];
                turns[child] += now != before[child];
                before[child] = now;
            }
            const auto honestHanded = Engine().Evaluate("honestAt.len() > 0 && honestAt.top() == tick").Cast<bool>();
            if (honestHanded) handed += honestCost;
            EXPECT_LE(handed, kBudget) << "tick " << tick;
        }
        const auto handedOver = static_cast<std::size_t>(Engine().Evaluate("honestAt.len()").Cast<int>());
        EXPECT_EQ(handedOver, sentAt.size());
        for (std::size_t k = 0; k < std::min(handedOver, sentAt.size()); ++k) {
            const auto at = static_cast<std::uint32_t>(Engine().Evaluate("honestAt[" + std::to_string(k) + "]").Cast<SQInteger>());
            // Handed over in the tick it came is one tick.
            EXPECT_LE(at - sentAt[k] + 1, equalShareTicks) << "the honest message sent before tick " << sentAt[k];
        }
        for (std::uint32_t child = 0; child < flooders; ++child) {
            EXPECT_GE(turns[child], (floodTicks + drainTicks) / (2 * flooders + 2)) << "flooder " << child;
        }
        Run("crowd = null;");
    }
}

}  // namespace
