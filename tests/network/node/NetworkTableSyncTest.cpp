// Table updates go to each peer on its own: a peer whose update does not fit one message (a
// child joining a table grown large) gets none, is said once on the sending node's script error
// log, and holds up no other peer, who is sent its update every tick until it acknowledges. An
// update is packed once a version, whoever it goes to.
#include "core/script/ScriptErrorLog.h"
#include "network/node/Node.h"
#include "network/node/NetworkLimits.h"
#include "network/node/NetworkTableSrc.h"
#include "network/transport/UDP.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using EngineTests::EngineFixture;
using namespace std::chrono_literals;

constexpr std::uint8_t kTableAck = Orrery::NetworkNode::TableAck;
constexpr std::uint8_t kTableUpdate = Orrery::NetworkNode::TableUpdate;
constexpr std::uint32_t kLargestBody = Orrery::NetworkLimits::kLargestMessage - Orrery::NetworkLimits::kMessageHeaderBytes;
constexpr const char* kSaidOfChild0 = "the update for child 0 takes ";

// `Grow()` adds to the server's table_this one slot of 40 letters that hardly compress and
// counts the slots in `n`; `Shrink()` empties them all.
constexpr const char* kGrowingTable =
    "seed <- 1;"
    "function Grow() {"
    "  local s = \"\";"
    "  for (local k = 0; k < 40; ++k) { ::seed = (::seed * 1103515245 + 12345) & 0x7FFFFFFF; s += (33 + (::seed >> 16) % 94).tochar(); }"
    "  local n = server.table_this.n == null ? 0 : server.table_this.n;"
    "  server.table_this[\"s\" + n] <- s;"
    "  server.table_this.n <- n + 1;"
    "}"
    "function Shrink() { for (local i = 0; i < server.table_this.n; ++i) server.table_this[\"s\" + i] = \"\"; }"
    "function CopyOf(node) { local n = node.table_parent.n; return n == null ? -1 : n; }";

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class NetworkTableSyncTest : public EngineFixture {
protected:
    bool TickUntil(const std::string& expression, std::chrono::milliseconds limit = 5s)
    {
        return NetTest::TickUntil(Engine(), expression, limit);
    }
    // Grows the server's table by `slots` slots, a few ticks apart.
    void Grow(int slots)
    {
        for (int i = 0; i < slots; ++i) {
            Run("Grow();");
            for (int tick = 0; tick < 3; ++tick) {
                Engine().Tick();
                std::this_thread::sleep_for(16ms);
            }
        }
    }
    // Whether the whole table, as a newcomer's first update, fits one message.
    bool WholeTableFits(Orrery::NetworkTableSrc& table)
    {
        std::vector<std::uint8_t> body(Orrery::NetworkLimits::kSendBufferBytes);
        const std::uint32_t length = table.Serialize(body.data(), static_cast<std::uint32_t>(body.size()), 0);
        return length != 0 && length <= kLargestBody;
    }
    std::string StopCapture()
    {
        Orrery::FlushScriptErrors();
        return testing::internal::GetCapturedStderr();
    }
};

// Over 127.0.0.1: child a follows the server's growing table from the start in slot 1; child b
// joins the freed slot 0 once the whole table no longer fits one message. a keeps converging
// while b is there and after it leaves; b is said once a join, and gets the table once the
// server's slots shrink so that its update fits.
TEST_F(NetworkTableSyncTest, AChildWhoseUpdateDoesNotFitHoldsUpNoOtherOverLoopback)
{
    Run(std::string("server <- orrery.NetworkServer(); a <- orrery.NetworkClient(); b <- orrery.NetworkClient();"
                    "filler <- orrery.NetworkClient(); left <- 0; slotOf <- {};"
                    "server.ConnectRequest = function(i, v, q, r) { return true; };"
                    "server.DisconnectChild = function(i) { ::left++; };"
                    "a.ConnectComplete = function(i, v, r) { ::slotOf.a <- i; };"
                    "b.ConnectComplete = function(i, v, r) { ::slotOf.b <- i; };"
                    "ok <- server.Init(0, 2) && a.Init(0, 0) && b.Init(0, 0) && filler.Init(0, 0);") +
        kGrowingTable);
    ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    const auto server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "server");
    const std::string port = std::to_string(dynamic_cast<GX4::UDP&>(*server->Transport()).OwnEndpoint().Port());
    const auto join = [&](const std::string& node) { Run(node + ".Connect(\"127.0.0.1\", " + port + ", {});"); };

    // a takes slot 1 behind a filler, which then leaves slot 0 free.
    join("filler");
    ASSERT_TRUE(TickUntil("filler.GetConnectState() == 0", 10s));
    join("a");
    ASSERT_TRUE(TickUntil("\"a\" in slotOf", 10s));
    ASSERT_EQ(Engine().Evaluate("slotOf.a").Cast<int>(), 1);
    Run("filler.Init(0, 0);");
    ASSERT_TRUE(TickUntil("left == 1"));

    int slots = 0;
    while (WholeTableFits(*server->TableSource())) {
        Grow(1);
        ASSERT_LT(++slots, 200) << "the table never outgrew one message";
    }
    ASSERT_TRUE(TickUntil("CopyOf(a) == server.table_this.n")) << "a follows before b joins";

    testing::internal::CaptureStderr();
    join("b");
    const bool bJoined = TickUntil("\"b\" in slotOf", 10s);
    Grow(10);
    const bool aConverged = TickUntil("CopyOf(a) == server.table_this.n");
    const int aWhileB = Engine().Evaluate("CopyOf(a)").Cast<int>();
    const int bWhileStuck = Engine().Evaluate("CopyOf(b)").Cast<int>();
    Run("b.Init(0, 0);");  // b leaves
    const bool bLeft = TickUntil("left == 2");
    Grow(5);
    const bool aConvergedAfter = TickUntil("CopyOf(a) == server.table_this.n");
    const int aAfterB = Engine().Evaluate("CopyOf(a)").Cast<int>();
    // b again, a new peer of the slot: said again; then the table's slots shrink until its
    // whole table fits, and it gets it.
    Run("slotOf = {};");
    join("b");
    const bool bRejoined = TickUntil("\"b\" in slotOf", 10s);
    Grow(2);
    Run("Shrink();");
    const bool bGotIt = TickUntil("CopyOf(b) == server.table_this.n && CopyOf(a) == server.table_this.n");
    const std::string said = StopCapture();

    const int served = Engine().Evaluate("server.table_this.n").Cast<int>();
    ASSERT_TRUE(bJoined && bLeft && bRejoined);
    EXPECT_EQ(Engine().Evaluate("slotOf.b").Cast<int>(), 0);
    EXPECT_TRUE(aConverged) << "a stayed at " << aWhileB << " of " << slots + 10 << " while b was there";
    EXPECT_EQ(bWhileStuck, -1) << "b got an update that does not fit one message";
    EXPECT_TRUE(aConvergedAfter) << "a stayed at " << aAfterB << " of " << slots + 15 << " after b left";
    EXPECT_TRUE(bGotIt) << "b holds " << Engine().Evaluate("CopyOf(b)").Cast<int>() << ", a "
                        << Engine().Evaluate("CopyOf(a)").Cast<int>() << " of " << served;
    EXPECT_TRUE(Engine().Evaluate("b.table_parent.s0 == \"\"").Cast<bool>());
    // Once for each of b's two joins, naming the child and the size, and never of a.
    EXPECT_EQ(Occurrences(said, kSaidOfChild0), 2u) << said;
    EXPECT_NE(said.find("bytes compressed"), std::string::npos) << said;
    EXPECT_EQ(Occurrences(said, "child 1 takes"), 0u) << said;
    EXPECT_EQ(Occurrences(said, "too large to send"), 0u) << said;
}

// Over a recording transport, where the test acknowledges: a child whose update fits is sent it
// every tick until it acknowledges (resent after a loss), whatever the other child's update and
// whichever slot comes first; the job goes on while the child lacks it, and after the other child
// left.
TEST_F(NetworkTableSyncTest, EachChildIsSentItsUpdateEveryTickUntilItAcknowledges)
{
    for (const std::uint32_t late : {0u, 1u}) {
        const std::uint32_t following = 1 - late;
        SCOPED_TRACE("the late child in slot " + std::to_string(late));
        Run(std::string("server <- orrery.NetworkServer();") + kGrowingTable);
        const auto server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "server");
        auto link = std::make_shared<NetTest::FakeTransport>();
        link->childStates = {1, 1};
        link->childStates[following] = 0;
        ASSERT_TRUE(server->InitWith(link, 0, 2));
        const auto acknowledge = [&](std::uint32_t child) {
            const auto ack = NetTest::Message(kTableAck, server->TableSource()->Version());
            server->OnReceiveFromChild(child, ack.data(), static_cast<std::uint32_t>(ack.size()));
        };
        const auto sentTo = [&](std::uint32_t child) {
            std::size_t n = 0;
            for (const auto& s : link->sent) n += s.target == static_cast<int>(child) && s.bytes[0] == kTableUpdate ? 1 : 0;
            return n;
        };
        // The following child holds the table until the whole of it no longer fits one message.
        while (WholeTableFits(*server->TableSource())) {
            Run("Grow();");
            Engine().Tick();
            acknowledge(following);
        }
        testing::internal::CaptureStderr();
        link->childStates[late] = 0;  // the late child joins; its first update is the whole table
        server->TableSource()->Changed();
        struct Phase {
            const char* what;
            bool lateChildThere;
        } phases[] = {{"with the late child there", true}, {"after the late child left", false}};
        for (const Phase& phase : phases) {
            SCOPED_TRACE(phase.what);
            link->childStates[late] = phase.lateChildThere ? 0 : 1;
            Run("Grow();");
            link->sent.clear();
            Engine().Tick(5);  // each copy lost
            EXPECT_EQ(sentTo(following), 5u);
            EXPECT_EQ(sentTo(late), 0u);
            acknowledge(following);
            link->sent.clear();
            Engine().Tick(3);
            EXPECT_EQ(sentTo(following), 0u);
        }
        const std::string said = StopCapture();
        EXPECT_EQ(Occurrences(said, "the update for child " + std::to_string(late) + " takes "), 1u) << said;
        EXPECT_EQ(Occurrences(said, "the update for child " + std::to_string(following)), 0u) << said;
    }
}

// Over a recording transport: children whose update does not fit one message (they never
// acknowledge, as a hostile child, or hold nothing yet, as an honest late joiner) all lack the
// same update, so it is packed once a version, whoever it goes to; and an update sent again
// while the version stays is not packed again. Packs counted with none, one and three such
// children beside a child that follows every change.
TEST_F(NetworkTableSyncTest, AnUpdateIsPackedOnceAVersionWhoeverItGoesTo)
{
    Run(std::string("server <- orrery.NetworkServer();") + kGrowingTable);
    const auto server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "server");
    auto link = std::make_shared<NetTest::FakeTransport>();
    link->childStates = {0, 1, 1, 1};
    ASSERT_TRUE(server->InitWith(link, 0, 4));
    Orrery::NetworkTableSrc& table = *server->TableSource();
    const auto acknowledge = [&](std::uint32_t child) {
        const auto ack = NetTest::Message(kTableAck, table.Version());
        server->OnReceiveFromChild(child, ack.data(), static_cast<std::uint32_t>(ack.size()));
    };
    const auto sentTo = [&](std::uint32_t child) {
        std::size_t n = 0;
        for (const auto& s : link->sent) n += s.target == static_cast<int>(child) && s.bytes[0] == kTableUpdate ? 1 : 0;
        return n;
    };
    while (WholeTableFits(table)) {
        Run("Grow();");
        Engine().Tick();
        acknowledge(0);
    }
    Engine().Tick();
    acknowledge(0);

    testing::internal::CaptureStderr();
    constexpr int kVersions = 8;
    constexpr int kTicksWithoutChange = 5;
    int change = 0;
    for (const std::uint32_t held : {0u, 1u, 3u}) {
        SCOPED_TRACE(std::to_string(held) + " held children");
        for (std::uint32_t child = 1; child < 4; ++child) link->childStates[child] = child <= held ? 0 : 1;
        table.Changed();
        // One change a tick, which child 0 acknowledges.
        link->sent.clear();
        std::uint64_t before = table.Packs();
        for (int k = 0; k < kVersions; ++k) {
            Run("server.table_this.v <- " + std::to_string(++change) + ";");
            Engine().Tick();
            acknowledge(0);
        }
        const std::uint64_t packsWhileChanging = table.Packs() - before;
        EXPECT_EQ(sentTo(0), static_cast<std::size_t>(kVersions));
        for (std::uint32_t child = 1; child < 4; ++child) EXPECT_EQ(sentTo(child), 0u) << "child " << child;
        // One version sent every tick while child 0 does not acknowledge it.
        Run("server.table_this.v <- " + std::to_string(++change) + ";");
        link->sent.clear();
        before = table.Packs();
        Engine().Tick(kTicksWithoutChange);
        const std::uint64_t packsWhileResending = table.Packs() - before;
        EXPECT_EQ(sentTo(0), static_cast<std::size_t>(kTicksWithoutChange));
        const auto last = link->Last(kTableUpdate);
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(GX4::LoadU32(last.data() + 4), table.Version());
        acknowledge(0);

        // Child 0's update, and one more for all the held children together.
        const std::uint64_t updates = held == 0 ? 1 : 2;
        EXPECT_EQ(packsWhileChanging, kVersions * updates) << "packs for " << kVersions << " versions";
        EXPECT_EQ(packsWhileResending, updates) << "packs for one version sent " << kTicksWithoutChange << " times";
    }
    StopCapture();
}

}  // namespace
