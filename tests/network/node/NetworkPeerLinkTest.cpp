// What one link holds of its peer: the sends awaiting it are settled once, by its own
// acknowledgement or by the link's end, and a reset makes a new peer of whoever comes next.

#include "network/node/NetworkLimits.h"
#include "network/node/PeerLink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using Orrery::PeerLink;

// Records how each awaited send was settled.
struct Settled {
    std::vector<bool> outcomes;
    PeerLink::Settle Recorder()
    {
        return [this](bool acknowledged) { outcomes.push_back(acknowledged); };
    }
};

TEST(NetworkPeerLinkTest, AnAcknowledgementSettlesItsSendOnce)
{
    PeerLink link;
    Settled settled;
    link.Await(7, settled.Recorder());
    link.Acknowledge(8);
    EXPECT_TRUE(settled.outcomes.empty());
    link.Acknowledge(7);
    link.Acknowledge(7);  // the answer to a resend
    link.EndWaits();
    EXPECT_EQ(settled.outcomes, std::vector<bool>({true}));
}

TEST(NetworkPeerLinkTest, TheEndOfTheLinkSettlesEveryWaitingSendFalse)
{
    struct Case {
        const char* name;
        void (*end)(PeerLink&);
        std::uint32_t peerAfter;
    };
    const Case cases[] = {
        {"reset", [](PeerLink& link) { EXPECT_TRUE(link.Reset()); }, 1},
        {"reset of the present peer", [](PeerLink& link) { EXPECT_TRUE(link.Reset(0u)); }, 1},
        {"end of waits", [](PeerLink& link) { link.EndWaits(); }, 0},
    };
    for (const Case& c : cases) {
        PeerLink link;
        Settled settled;
        link.Await(1, settled.Recorder());
        link.Await(2, settled.Recorder());
        c.end(link);
        EXPECT_EQ(settled.outcomes, std::vector<bool>({false, false})) << c.name;
        // Whoever acknowledges now is too late.
        link.Acknowledge(1);
        EXPECT_EQ(settled.outcomes.size(), 2u) << c.name;
        EXPECT_EQ(link.Peer(), c.peerAfter) << c.name;
    }
}

TEST(NetworkPeerLinkTest, AResetForAPeerGoneLeavesTheNewPeersSends)
{
    PeerLink link;
    link.Reset();  // a new peer took the link
    Settled settled;
    link.Await(3, settled.Recorder());
    EXPECT_FALSE(link.Reset(0u));
    EXPECT_TRUE(settled.outcomes.empty());
    link.Acknowledge(3);
    EXPECT_EQ(settled.outcomes, std::vector<bool>({true}));
}

TEST(NetworkPeerLinkTest, FilesACopyOnceAndANewPeersNumbersAfresh)
{
    PeerLink link;
    const std::uint8_t body[] = {1, 2, 3};
    EXPECT_EQ(link.File(5, body, body + 3), PeerLink::Filed::TakenWhileIdle);
    EXPECT_EQ(link.File(5, body, body + 3), PeerLink::Filed::Copy);
    EXPECT_EQ(link.File(0, body, body + 3), PeerLink::Filed::Taken);
    EXPECT_EQ(link.File(0, body, body + 3), PeerLink::Filed::Taken);
    link.Reset();
    EXPECT_EQ(link.File(5, body, body + 3), PeerLink::Filed::TakenWhileIdle);
    std::size_t held = 1;
    while (held < 1000 && link.File(0, body, body + 3) != PeerLink::Filed::NoRoom) ++held;
    EXPECT_EQ(held, Orrery::MessageInbox::kMostHeld);
    EXPECT_EQ(link.File(6, body, body + 3), PeerLink::Filed::NoRoom);
    EXPECT_EQ(link.File(5, body, body + 3), PeerLink::Filed::Copy) << "a copy is still answered";
}

// After a link ends, the next one begins back at the same peer or at another: the same peer's
// late messages of the ended link (copies of what it took, and sends that never arrived) are
// that link's however late they come, and the peer's numbers moved on past the gap are the new
// link's; another peer's numbers count afresh.
TEST(NetworkPeerLinkTest, TheEndedLinksLateMessagesDoNotCountOnTheLinkBackToItsPeer)
{
    using Orrery::NetworkLimits::kRejoinSequenceGap;
    constexpr std::uint32_t kLast = 0xFFFFFFF0u;  // numbers run past the end of the range
    struct Case {
        const char* name;
        bool rejoined;
        std::uint32_t sequence;
        PeerLink::Filed filed;
    };
    const Case cases[] = {
        {"a copy of a message taken", true, kLast - 3, PeerLink::Filed::Ended},
        {"a send that never arrived", true, kLast + 7, PeerLink::Filed::Ended},
        {"the rejoined peer's next number", true, kLast + kRejoinSequenceGap + 1, PeerLink::Filed::TakenWhileIdle},
        {"another peer numbering afresh", false, 1, PeerLink::Filed::TakenWhileIdle},
        {"another peer's copy of a number the ended link took", false, kLast - 3, PeerLink::Filed::TakenWhileIdle},
    };
    const std::uint8_t body[] = {1};
    for (const Case& c : cases) {
        PeerLink link;
        for (std::uint32_t s = kLast - 5; s != kLast + 1; ++s) link.File(s, body, body + 1);
        link.Reset();
        link.BeginLink(c.rejoined, link.EndedHighest());
        EXPECT_EQ(link.TakeRenumbering(), c.rejoined) << c.name;
        EXPECT_FALSE(link.TakeRenumbering()) << c.name << ": once a link";
        EXPECT_EQ(link.File(c.sequence, body, body + 1), c.filed) << c.name;
    }
}

// A message is known as taken until the peer's link has taken kMessageHorizon later ones, however
// its numbers are spaced (the peer numbers its sends to every link with one counter, and moves it
// on by a gap for a rejoin) and however they run past the end of the range; behind that, where
// the sender no longer sends it, a copy is neither taken nor answered.
TEST(NetworkPeerLinkTest, AMessageIsKnownAsTakenUntilItsHorizonPasses)
{
    using Orrery::NetworkLimits::kMessageHorizon;
    const auto horizon = static_cast<std::uint32_t>(kMessageHorizon);
    struct Case {
        const char* name;
        std::uint32_t step;   // between the numbers the link takes
        std::uint32_t later;  // messages taken after the first
        std::uint32_t index;  // of the number filed then, among those taken
        std::int32_t off;     // added to it: 1 for a number between two taken
        PeerLink::Filed filed;
    };
    const Case cases[] = {
        {"a copy of the first, the horizon not passed", 1, horizon - 1, 0, 0, PeerLink::Filed::Copy},
        {"a copy of the first, the horizon passed", 1, horizon, 0, 0, PeerLink::Filed::Ended},
        {"a number never taken, behind the horizon", 2, horizon + 8, 0, 1, PeerLink::Filed::Ended},
        {"a number never taken, within the horizon", 2, horizon + 8, horizon, 1, PeerLink::Filed::TakenWhileIdle},
        {"a copy, numbers far apart", 1u << 16, horizon - 1, 0, 0, PeerLink::Filed::Copy},
        {"behind, numbers far apart", 1u << 16, horizon, 0, 0, PeerLink::Filed::Ended},
        {"a copy of the newest", 3, horizon + 8, horizon + 8, 0, PeerLink::Filed::Copy},
    };
    const std::uint8_t body[] = {1};
    for (const Case& c : cases) {
        // As a sender numbers them: on past the end of the range, never 0.
        std::vector<std::uint32_t> taken{0xFFFFFF00u};
        while (taken.size() <= c.later) {
            const std::uint32_t next = taken.back() + c.step;
            taken.push_back(next == 0 ? 1 : next);
        }
        PeerLink link;
        for (const std::uint32_t sequence : taken) {
            ASSERT_NE(link.File(sequence, body, body + 1), PeerLink::Filed::Copy) << c.name;
            link.Inbox().Clear();
        }
        EXPECT_EQ(link.File(taken[c.index] + static_cast<std::uint32_t>(c.off), body, body + 1), c.filed) << c.name;
    }
}

// The sender's side of the horizon: while a send awaits its answer, the link numbers at most a
// horizon of sends from it on, so it never falls behind; once it is settled, given up or its link
// ended, the link numbers on.
TEST(NetworkPeerLinkTest, ALinkNumbersNoSendThatWouldPutAnAwaitedOneBehindTheHorizon)
{
    const std::function<void(PeerLink&, std::uint32_t)> ends[] = {
        [](PeerLink& link, std::uint32_t sequence) { link.Acknowledge(sequence); },
        [](PeerLink& link, std::uint32_t sequence) { link.StopAwaiting(sequence); },
        [](PeerLink& link, std::uint32_t) { link.EndWaits(); },
        [](PeerLink& link, std::uint32_t) { link.Reset(); },
    };
    for (std::size_t e = 0; e < std::size(ends); ++e) {
        PeerLink link;
        ASSERT_TRUE(link.NumberSend());
        link.Await(7, [](bool) {});
        for (std::size_t k = 1; k < Orrery::NetworkLimits::kMessageHorizon; ++k) ASSERT_TRUE(link.NumberSend()) << k;
        const std::uint64_t numbered = link.SendsNumbered();
        EXPECT_FALSE(link.NumberSend()) << "way " << e;
        EXPECT_EQ(link.SendsNumbered(), numbered);
        ends[e](link, 7);
        EXPECT_TRUE(link.NumberSend()) << "way " << e;
    }
    // Nothing awaiting: the link numbers on however many it has numbered.
    PeerLink idle;
    for (std::size_t k = 0; k <= Orrery::NetworkLimits::kMessageHorizon; ++k) ASSERT_TRUE(idle.NumberSend());
}

// An acknowledgement of the node's table counts only once the link's first version is fixed, and
// only from that version on: an ended link's acknowledgement names an older one.
TEST(NetworkPeerLinkTest, ATableAcknowledgementCountsFromTheLinksFirstVersion)
{
    PeerLink link;
    link.AcknowledgeTable(5);
    EXPECT_EQ(link.acknowledgedVersion.load(), 0u) << "before the link's first version";
    link.SetTableFloor(9);
    link.AcknowledgeTable(8);
    EXPECT_EQ(link.acknowledgedVersion.load(), 0u) << "an ended link's";
    link.AcknowledgeTable(9);
    EXPECT_EQ(link.acknowledgedVersion.load(), 0u) << "before the link sent it";
    link.NoteTableSent(10);
    link.AcknowledgeTable(11);
    EXPECT_EQ(link.acknowledgedVersion.load(), 0u) << "a version the link never sent (another program's)";
    link.AcknowledgeTable(9);
    EXPECT_EQ(link.acknowledgedVersion.load(), 9u);
    link.Reset();
    EXPECT_FALSE(link.TableFloorSet());
    EXPECT_EQ(link.acknowledgedVersion.load(), 0u);
}

TEST(NetworkPeerLinkTest, AReplicaRefusalIsToldOnceAPeer)
{
    PeerLink link;
    EXPECT_TRUE(link.FirstReplicaRefusal());
    EXPECT_FALSE(link.FirstReplicaRefusal());
    link.Reset();
    EXPECT_TRUE(link.FirstReplicaRefusal());
}

}  // namespace
