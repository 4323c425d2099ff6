/*
 * Tests for the lockstep input sessions of a NetworkClient and a NetworkServer, driven first by
 * hand-built byte messages over fake links and then by a simulated lossy bus. In the messages,
 * type 4 starts a match, type 7 carries a sender's frames (up to five words plus one count per
 * device), and type 9 retires a peer. The tests check how far recording may run ahead of play and
 * acknowledgement, and which messages are dropped whole. They also check how a server relays words
 * between children and that every node of a match ends up with the same words.
 */
#include "core/script/bind/Sqrat.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "network/node/Node.h"
#include "network/node/NetworkInputSession.h"
#include "core/files/ByteCursor.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/node/ServerClientFixture.h"
#include "tests/network/node/NodeBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using EngineTests::EngineFixture;
using NetTest::FakeTransport;
using NetTest::Message;
using NetTest::WordsOf;

// Builds a type-7 message: byte 1 is the sender device, up to five words fill bytes 2 to 11 (extra
// words are dropped and unused slots stay zero), the match id sits at byte 12, and one 32-bit
// count per device follows from byte 16. For example, two counts give 16 + 4 x 2 = 24 bytes.
std::vector<std::uint8_t> Frames(std::uint8_t sender, std::uint32_t id, std::vector<std::uint16_t> words,
                                 std::vector<std::uint32_t> counts)
{
    // The size is fixed by the count list alone, so a message with fewer than five words still
    // carries all ten word bytes.
    std::vector<std::uint8_t> m(16 + 4 * counts.size(), 0);
    m[0] = 7;
    m[1] = sender;
    for (std::size_t w = 0; w < words.size() && w < 5; ++w) GX4::StoreU16(m.data() + 2 + 2 * w, words[w]);
    GX4::StoreU32(m.data() + 12, id);
    for (std::size_t i = 0; i < counts.size(); ++i) GX4::StoreU32(m.data() + 16 + 4 * i, counts[i]);
    return m;
}

class NetworkLockstepTest : public NetTest::ServerClientFixture {
protected:
    void SetUp() override { SetUpNodes(""); }
    // A client in a two-player match that the server numbered 9.
    std::shared_ptr<Orrery::NetworkInputSession> StartedClient()
    {
        Run("client.BeginSyncInput(null, 2, false);");
        // Type 4 start: byte 1 is the device count (2), byte 2 is the receiver's index (1), and
        // bytes 4 to 7 hold the match id (9). It is exactly eight bytes long; the hostile cases
        // show that a seven-byte start is ignored.
        const std::vector<std::uint8_t> start = {4, 2, 1, 0, 9, 0, 0, 0};
        client->OnReceiveFromParent(start.data(), 8);
        return client->currentInput.load();
    }
    // Calls SyncInput until it returns false and counts the trues, each of which grants one step
    // of play.
    static int Grants(Orrery::NetworkNode& node)
    {
        int granted = 0;
        while (node.SyncInput()) ++granted;
        return granted;
    }
};

// The lead is ceil(delay / 32). For example, 100 gives 3.125, rounded up to 4; 34 gives 2; 32
// gives exactly 1; and 268435455 gives 8388608, so even the largest delay does not overflow.
TEST_F(NetworkLockstepTest, LeadIsHalfTheDelayIn16MsStepsRoundedUp)
{
    struct Case {
        std::uint32_t delay;
        std::uint32_t lead;
    };
    for (const Case c : {Case{100, 4}, Case{268435455, 8388608}, Case{0, 0}, Case{2, 1}, Case{32, 1}, Case{34, 2}}) {
        // The delay has to be set before StartedClient, because the session reads it when it
        // starts.
        clientLink->parentDelay = c.delay;
        const auto session = StartedClient();
        EXPECT_EQ(session->Lead(), c.lead) << c.delay;
    }
}

TEST_F(NetworkLockstepTest, LocalWordsRunAheadOfPlaybackByTheLeadPlusOne)
{
    // A delay of 100 gives a lead of 4. Ten exchanges then stop at six recorded words of the
    // client's own device 1, and each word played lets exactly one more be recorded.
    clientLink->parentDelay = 100;
    const auto session = StartedClient();
    session->peers[0]->acknowledged = 1000;  // only the lead holds recording back
    for (int i = 0; i < 10; ++i) session->Exchange();
    EXPECT_EQ(session->Written(1), 6u);
    session->devices[1]->Update();  // one word played
    session->Exchange();
    EXPECT_EQ(session->Written(1), 7u);
}

TEST_F(NetworkLockstepTest, APeerFiveWordsBehindStopsRecording)
{
    // Acknowledgements allow recording up to acknowledged + 5. With 10 acknowledged, the 15 pushed
    // words are all recorded and the exchange adds none; raising it to 11 lets the exchange record
    // word 16.
    clientLink->parentDelay = 268435455;  // not yet measured: only acknowledgements hold back
    const auto session = StartedClient();
    for (int i = 0; i < 15; ++i) session->recorder->PushWord(1, 0);
    session->peers[0]->acknowledged = 10;
    session->Exchange();
    EXPECT_EQ(session->Written(1), 15u);
    session->peers[0]->acknowledged = 11;
    session->Exchange();
    EXPECT_EQ(session->Written(1), 16u);
}

TEST_F(NetworkLockstepTest, FramesCarryTheWordsBelowHiAndEveryCount)
{
    // The three own words go out as frame words 0xA to 0xC. The counts list one word written for
    // device 0 and three for device 1, so the message is 16 + 4 x 2 = 24 bytes.
    const auto session = StartedClient();  // delay 0: lead 0
    for (std::uint16_t w : {0xA, 0xB, 0xC}) session->recorder->PushWord(1, w);
    session->recorder->PushWord(0, 0x7);
    session->Exchange();  // three words wait: none recorded
    const auto sent = clientLink->Last(7);
    ASSERT_EQ(sent.size(), 24u);
    EXPECT_EQ(sent, Frames(1, 9, {0xA, 0xB, 0xC}, {1, 3}));
}

// This pins the arithmetic: seven words waiting on each of two devices give five frames available
// but only four granted steps.
TEST_F(NetworkLockstepTest, SevenWaitingGiveFiveFramesAndFourGrantedSteps)
{
    const auto session = StartedClient();
    for (int i = 0; i < 7; ++i) {
        session->recorder->PushWord(0, 1);
        session->recorder->PushWord(1, 2);
    }
    EXPECT_EQ(session->FramesAvailable(), 5u);
    EXPECT_EQ(Grants(*client), 4);
}

// Until a child answers, every SyncInput repeats the start (type 4) and sends no frames. The
// server's first match is numbered 1, with the server at receiver index 1 of two devices.
TEST_F(NetworkLockstepTest, AServerWithASilentChildAnnouncesOnEverySyncAndNeverSteps)
{
    Run("server.BeginSyncInput(null, 2, false);");
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(server->SyncInput());
    EXPECT_EQ(serverLink->Count(4), 5u);
    EXPECT_EQ(serverLink->Count(7), 0u);
    EXPECT_EQ(serverLink->Last(4), std::vector<std::uint8_t>({4, 2, 1, 0, 1, 0, 0, 0}));
}

TEST_F(NetworkLockstepTest, AStartedClientIgnoresAnotherStart)
{
    const auto session = StartedClient();
    // This start carries match id 10; the started session keeps 9.
    const std::vector<std::uint8_t> again = {4, 2, 1, 0, 10, 0, 0, 0};
    client->OnReceiveFromParent(again.data(), 8);
    EXPECT_EQ(session->id.load(), 9u);
}

// Played with another number of players, every step would differ from the parent's: the
// client refuses the match and says so once, however often the parent announces it.
TEST_F(NetworkLockstepTest, AClientRefusesAloudAMatchOfAnotherDeviceCount)
{
    Run("client.BeginSyncInput(null, 2, false);");
    const auto session = client->currentInput.load();
    // Device count 3 against the client's own 2. The start is sent three times to check that the
    // refusal is printed only once.
    std::vector<std::uint8_t> start = {4, 3, 1, 0, 9, 0, 0, 0};
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) client->OnReceiveFromParent(start.data(), 8);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(session->id.load(), 0u);
    EXPECT_FALSE(client->SyncInput());
    const std::string refusal = "the parent's match 9 has 3 devices, this node's 2; the match is refused";
    EXPECT_NE(said.find(refusal), std::string::npos) << said;
    EXPECT_EQ(said.find(refusal), said.rfind(refusal)) << "said once";
    // The same start with the count corrected to 2 is accepted, so the earlier refusal left
    // nothing behind.
    start[1] = 2;
    client->OnReceiveFromParent(start.data(), 8);
    EXPECT_EQ(session->id.load(), 9u);
}

// A parent started again numbers its matches afresh: once the link to the parent ends, its
// match 9 is not the next parent's match 9. The new parent's frames go neither into the old
// match nor get answered from it, and its start of match 9 begins the client's next match.
TEST_F(NetworkLockstepTest, TheMatchesOfAParentWhoseLinkEndedAreNotTheNextParents)
{
    struct Case {
        const char* what;
        std::uint8_t id;
        void (*end)(Orrery::NetworkClient&);
    };
    // The two ways a parent link ends: a fresh connect completion and a lost parent. Each case
    // uses its own match id so that the second case does not meet the first case's session.
    const Case cases[] = {
        {"joined again", 9, [](Orrery::NetworkClient& c) { c.OnConnectComplete(0, 0, nullptr, 0); }},
        {"parent lost", 10, [](Orrery::NetworkClient& c) { c.OnDisconnectParent(); }},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> start = {4, 2, 1, 0, c.id, 0, 0, 0};
        Run("client.BeginSyncInput(null, 2, false);");
        client->OnReceiveFromParent(start.data(), 8);
        const auto old = client->currentInput.load();
        ASSERT_EQ(old->id.load(), c.id) << c.what;
        for (std::uint16_t w : {0x11, 0x12, 0x13}) old->recorder->PushWord(1, w);
        c.end(*client);
        const auto frames = Frames(0, c.id, {1, 2}, {2, 0});
        client->OnReceiveFromParent(frames.data(), static_cast<std::uint32_t>(frames.size()));
        EXPECT_EQ(old->Written(0), 0u) << c.what << ": taken into the old match";
        EXPECT_FALSE(client->SyncInput()) << c.what;
        // A new session has begun but has not yet seen a start, so the frames sent right after it
        // must go unanswered.
        Run("client.BeginSyncInput(null, 2, false);");
        clientLink->sent.clear();
        client->OnReceiveFromParent(frames.data(), static_cast<std::uint32_t>(frames.size()));
        EXPECT_EQ(clientLink->Count(7), 0u) << c.what << ": answered with the old match's words";
        client->OnReceiveFromParent(start.data(), 8);
        const auto next = client->currentInput.load();
        EXPECT_EQ(next->id.load(), c.id) << c.what << ": the start was taken for the old match's";
        client->OnReceiveFromParent(frames.data(), static_cast<std::uint32_t>(frames.size()));
        EXPECT_EQ(WordsOf(*next, 0), (std::vector<std::uint16_t>{1, 2})) << c.what;
    }
}

// The client records its own words; frames that claim them are dropped whole, so a parent can
// neither play them for the client nor have the client send them back as its own.
TEST_F(NetworkLockstepTest, AClientRefusesFramesThatSpeakForItsOwnDevice)
{
    const auto session = StartedClient();
    // Sender 1 is the client's own receiver index. Neither its words nor the peer's session id may
    // change.
    const auto forged = Frames(1, 9, {7, 7, 7}, {0, 3});
    client->OnReceiveFromParent(forged.data(), static_cast<std::uint32_t>(forged.size()));
    EXPECT_EQ(session->Written(1), 0u);
    EXPECT_EQ(session->peers[0]->sessionId.load(), 0u);
    const auto fair = Frames(0, 9, {4, 5}, {2, 0});
    client->OnReceiveFromParent(fair.data(), static_cast<std::uint32_t>(fair.size()));
    EXPECT_EQ(WordsOf(*session, 0), (std::vector<std::uint16_t>{4, 5}));
}

TEST_F(NetworkLockstepTest, ALateFrameOfThePreviousMatchIsAnsweredFromIt)
{
    // The first server match gets id 1. Starting again moves it to previousInput, and the new
    // match becomes 2.
    Run("server.BeginSyncInput(null, 2, false);");
    const auto first = server->currentInput.load();
    for (std::uint16_t w : {5, 6, 7}) first->recorder->PushWord(0, w);
    Run("server.BeginSyncInput(null, 2, false);");
    EXPECT_EQ(server->previousInput.load(), first);
    EXPECT_EQ(server->currentInput.load()->id.load(), 2u);
    // A frame from child 0 for match 1, reporting count 1 for device 0, is answered to child 0
    // from the previous match. The reply carries its three words 5, 6, 7 with counts {3, 0}.
    const auto late = Frames(1, 1, {}, {1, 0});
    server->OnReceiveFromChild(0, late.data(), static_cast<std::uint32_t>(late.size()));
    ASSERT_EQ(serverLink->sent.size(), 1u);
    EXPECT_EQ(serverLink->sent[0].target, 0);
    EXPECT_EQ(serverLink->sent[0].bytes, Frames(0, 1, {5, 6, 7}, {3, 0}));
    EXPECT_EQ(first->recorder->GetDeviceRecord(0)->finished.load(), true);  // its devices ended
}

TEST_F(NetworkLockstepTest, DeviceCountsOutsideOneTo255AreScriptErrors)
{
    for (const char* count : {"0", "-1", "256"}) {
        // Engine().Run returns the script error text, so a non-empty result means BeginSyncInput
        // rejected the count.
        EXPECT_FALSE(Engine().Run(std::string("server.BeginSyncInput(null, ") + count + ", false);").empty()) << count;
    }
    EXPECT_TRUE(Engine().Run("server.BeginSyncInput(null, 255, false);").empty());
    EXPECT_TRUE(Engine().Run("client.BeginSyncInput(null, 1, false);").empty());
}

// U6: each of these is dropped whole; the session stays as it was.
TEST_F(NetworkLockstepTest, HostileInputMessagesChangeNothing)
{
    Run("server.BeginSyncInput(null, 3, false);");
    const auto session = server->currentInput.load();
    const std::uint32_t id = session->id;
    struct Case {
        const char* what;
        std::uint32_t child;
        std::vector<std::uint8_t> message;
    };
    // Three devices need 16 + 4 x 3 = 28 bytes, and dropping the last byte leaves 27.
    auto shortFrame = Frames(1, id, {1}, {0, 1, 0});
    shortFrame.pop_back();
    // Child slot 0 may only speak as device 1. With three devices there are two peers, so retiring
    // index 2 is out of range, and a child may retire only itself (index 0).
    const std::vector<Case> cases = {
        {"shorter than 16 + 4 x devices", 0, shortFrame},
        {"sender index beyond the devices", 0, Frames(3, id, {1}, {0, 1, 0, 1})},
        {"sender not the child slot + 1", 0, Frames(2, id, {1}, {0, 0, 1})},
        {"sender 0 from a child", 0, Frames(0, id, {1}, {1, 0, 0})},
        {"empty", 0, {}},
        {"retired peer beyond the peers", 0, Message(9, id, {2, 0, 0, 0})},
        {"retired peer, short", 0, Message(9, id, {0, 0})},
        {"a child retiring another child", 0, Message(9, id, {1, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        server->OnReceiveFromChild(c.child, c.message.data(), static_cast<std::uint32_t>(c.message.size()));
        // Every case is checked against the untouched session: no words, session ids or
        // acknowledgements on any device or peer.
        EXPECT_EQ(session->Written(1) + session->Written(2) + session->Written(0), 0u) << c.what;
        EXPECT_EQ(session->peers[0]->sessionId.load() + session->peers[1]->sessionId.load(), 0u) << c.what;
        EXPECT_EQ(session->peers[0]->acknowledged.load() + session->peers[1]->acknowledged.load(), 0u) << c.what;
    }
    // A client: starts naming device 0 or one beyond the match.
    Run("client.BeginSyncInput(null, 2, false);");
    const auto clientSession = client->currentInput.load();
    // Receiver index 0 is the parent's device and 2 is beyond a two-device match; the third start
    // is one byte short. None of them may set the id.
    for (const std::vector<std::uint8_t>& start : {std::vector<std::uint8_t>{4, 2, 0, 0, 9, 0, 0, 0},
                                                   std::vector<std::uint8_t>{4, 2, 2, 0, 9, 0, 0, 0},
                                                   std::vector<std::uint8_t>{4, 2, 1, 0, 9, 0, 0}}) {
        client->OnReceiveFromParent(start.data(), static_cast<std::uint32_t>(start.size()));
        EXPECT_EQ(clientSession->id.load(), 0u);
    }
}

TEST_F(NetworkLockstepTest, APeerRetiredByItsIndexNeverHoldsRecordingBack)
{
    Run("server.BeginSyncInput(null, 2, false);");
    const auto session = server->currentInput.load();
    // A type-9 message from child 0 naming peer index 0 retires that child. Its acknowledged count
    // becomes kRetired, so it can no longer limit how far recording runs ahead.
    const auto retired = Message(9, session->id, {0, 0, 0, 0});
    server->OnReceiveFromChild(0, retired.data(), 12);
    EXPECT_EQ(session->peers[0]->acknowledged.load(), Orrery::NetworkInputSession::kRetired);
}

TEST_F(NetworkLockstepTest, AChildsNewWordsGoToTheOtherChildrenAtOnceTwice)
{
    Run("server.BeginSyncInput(null, 4, false);");
    const auto session = server->currentInput.load();
    const std::uint32_t id = session->id;
    // Children 1 and 2 join with empty frames as devices 2 and 3, giving the server a session id
    // to relay to.
    for (std::uint8_t child : {1, 2}) {
        const auto joined = Frames(static_cast<std::uint8_t>(child + 1), id, {}, {0, 0, 0, 0});
        server->OnReceiveFromChild(child, joined.data(), static_cast<std::uint32_t>(joined.size()));
    }
    serverLink->sent.clear();
    const auto words = Frames(1, id, {0xA, 0xB}, {0, 2, 0, 0});
    server->OnReceiveFromChild(0, words.data(), static_cast<std::uint32_t>(words.size()));
    // The relay repeats child 0's bytes unchanged, and each of the two other children receives
    // them twice in a row.
    const auto relayed = Frames(1, id, {0xA, 0xB}, {0, 2, 0, 0});
    ASSERT_EQ(serverLink->sent.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(serverLink->sent[i].target, i < 2 ? 1 : 2);
        EXPECT_EQ(serverLink->sent[i].bytes, relayed);
    }
    // A repeat brings nothing new and goes nowhere; a child that holds the words gets none.
    server->OnReceiveFromChild(0, words.data(), static_cast<std::uint32_t>(words.size()));
    EXPECT_EQ(serverLink->sent.size(), 4u);
    // Child 2 now reports three words of device 1, one more than it was sent. When 0xC arrives,
    // only child 1 receives it, again twice.
    const auto holds = Frames(3, id, {}, {0, 3, 0, 0});  // already has word 2 from elsewhere
    server->OnReceiveFromChild(2, holds.data(), static_cast<std::uint32_t>(holds.size()));
    const auto more = Frames(1, id, {0xA, 0xB, 0xC}, {0, 3, 0, 0});
    server->OnReceiveFromChild(0, more.data(), static_cast<std::uint32_t>(more.size()));
    ASSERT_EQ(serverLink->sent.size(), 6u);
    EXPECT_EQ(serverLink->sent[4].target, 1);
    EXPECT_EQ(serverLink->sent[5].target, 1);
}

TEST_F(NetworkLockstepTest, OnlyAClientOfALargerMatchSendsItsFramesTwice)
{
    struct Case {
        int devices;
        std::size_t framesPerExchange;
    };
    for (const Case c : {Case{2, 1}, Case{3, 2}, Case{4, 2}}) {
        clientLink->sent.clear();
        Run("client.BeginSyncInput(null, " + std::to_string(c.devices) + ", false);");
        // Byte 4, the match id, reuses the device count so that each round's start differs from
        // the previous one.
        const std::vector<std::uint8_t> start = {4, static_cast<std::uint8_t>(c.devices), 1, 0, static_cast<std::uint8_t>(c.devices), 0, 0, 0};
        client->OnReceiveFromParent(start.data(), 8);
        client->currentInput.load()->Exchange();
        EXPECT_EQ(clientLink->Count(7), c.framesPerExchange) << c.devices;
    }
    // A server of two players sends one frame per child and relays nothing.
    Run("server.BeginSyncInput(null, 2, false);");
    serverLink->sent.clear();
    server->currentInput.load()->Exchange();
    EXPECT_EQ(serverLink->Count(7), 1u);
}

// Lockstep over lossy, duplicating, delaying links: every node ends with the same words.
class NetworkLockstepBusTest : public EngineFixture {
protected:
    // steps counts the trues from SyncInput, that is, the steps this player actually played.
    struct Player {
        std::shared_ptr<Orrery::NetworkNode> node;
        std::shared_ptr<NetTest::NodeBus::Port> port;
        std::shared_ptr<Orrery::InputSingle> local;
        int steps = 0;
    };

    // Creates the script global name as a new instance of class cls and returns its native object.
    template <class T>
    std::shared_ptr<T> Make(const std::string& name, const std::string& cls)
    {
        Run(name + " <- orrery." + cls + "();");
        return NetTest::InstanceOf<T>(Engine(), name);
    }

    // A server and players - 1 clients; each tick every node sets its local device to a pattern
    // of its own and steps once per true of SyncInput, playing one word of every device a step.
    std::vector<Player> Play(NetTest::NodeBus& bus, int players, int ticks)
    {
        std::vector<Player> all;
        // The player count is part of every global name, so the two-player and four-player rounds
        // in one engine get different names.
        const std::string round = std::to_string(players);
        for (int p = 0; p < players; ++p) {
            const std::string name = "n" + round + "_" + std::to_string(p);
            Player player;
            player.local = Make<Orrery::InputSingle>(name + "_in", "InputSingle");
            // The server's port gets four child slots; each client gets none and is linked to
            // server slot p - 1.
            if (p == 0) {
                player.node = Make<Orrery::NetworkServer>(name, "NetworkServer");
                player.port = bus.NewPort(4);
            } else {
                player.node = Make<Orrery::NetworkClient>(name, "NetworkClient");
                player.port = bus.NewPort(0);
                bus.Link(*all[0].port, static_cast<std::uint32_t>(p - 1), *player.port);
            }
            EXPECT_TRUE(player.node->InitWith(player.port, 0, p == 0 ? 4 : 0));
            EXPECT_TRUE(Engine().Run(name + ".BeginSyncInput(" + name + "_in, " + std::to_string(players) + ", false);").empty());
            all.push_back(player);
        }
        for (int t = 0; t < ticks; ++t) {
            // Deliver runs before any node syncs, so every tick first hands over whatever the bus
            // releases.
            bus.Deliver();
            for (std::size_t p = 0; p < all.size(); ++p) {
                Player& player = all[p];
                GX4::INPUTDEVICESTATE& state = *player.local->GetState();
                // x cycles through -1, 0, 1, changing every 7 ticks and offset by player. For
                // example, at t = 14 with p = 1 it is (2 + 1) % 3 - 1 = -1. b[p] flips every 3
                // ticks, so each player's words differ from the others'.
                state.x = (t / 7 + static_cast<int>(p)) % 3 - 1;
                state.b[p] = (t / 3) % 2;
                // The session is loaded once per player per tick, and every device in it is
                // updated once for each granted step.
                const auto session = player.node->currentInput.load();
                while (player.node->SyncInput()) {
                    for (auto& device : session->devices) device->Update();
                    ++player.steps;
                }
            }
            Engine().Tick();
        }
        return all;
    }

    // Players may stop at different steps, so only the words that every node shares with the
    // server's record are compared, and at least minimumSteps of them must exist.
    static void ExpectSameWords(const std::vector<Player>& all, int minimumSteps)
    {
        const std::uint32_t devices = all[0].node->currentInput.load()->deviceCount;
        for (std::uint32_t d = 0; d < devices; ++d) {
            const auto reference = WordsOf(*all[0].node->currentInput.load(), d);
            for (const Player& player : all) {
                const auto words = WordsOf(*player.node->currentInput.load(), d);
                const std::size_t common = std::min(words.size(), reference.size());
                EXPECT_GE(common, static_cast<std::size_t>(minimumSteps)) << "device " << d;
                EXPECT_TRUE(std::equal(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(common),
                                       reference.begin()))
                    << "device " << d;
                // A different pattern per player: the words really are each player's own.
                EXPECT_NE(std::count(words.begin(), words.end(), words.empty() ? 0 : words[0]),
                          static_cast<std::ptrdiff_t>(words.size()));
            }
        }
        for (const Player& player : all) EXPECT_GE(player.steps, minimumSteps);
    }
};

TEST_F(NetworkLockstepBusTest, LossDuplicatesAndDelayLeaveEveryRecorderWithTheSameWords)
{
    NetTest::NodeBus::Knobs knobs;
    // A tenth of messages is dropped and a tenth duplicated, each delayed by two ticks and 64 ms.
    // The four-player bus uses seed 7 instead of the default, and 600 ticks must still yield at
    // least 300 matching steps on each node.
    knobs.drop = 0.10;
    knobs.duplicate = 0.10;
    knobs.delayTicks = 2;
    knobs.delayMs = 64;
    NetTest::NodeBus two(knobs);
    ExpectSameWords(Play(two, 2, 600), 300);
    knobs.seed = 7;
    NetTest::NodeBus four(knobs);
    ExpectSameWords(Play(four, 4, 600), 300);
}

}  // namespace
