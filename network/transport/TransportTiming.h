#pragma once

#include <cstdint>

namespace GX4 {

// Every timing constant of the transport in one place; tests shrink them.
struct TransportTiming {
    std::uint32_t probeBaseMs = 1000;     // one keep-alive round
    std::uint32_t missLimit = 10;         // probes without a sign of life before a link closes
    std::uint32_t joinPauseMs = 128;      // between join attempts
    std::uint32_t joinAttempts = 32;      // attempts per candidate
    std::uint32_t joinRounds = 8;         // rounds over the candidates before giving up
    std::uint32_t fragmentPauseMs = 1;    // after each fragment of a request or an answer
    // Records of addresses that probed or were introduced: a few, forgotten a while after they
    // were last touched. Nothing about a linked child is kept in them (its link keeps it).
    std::uint32_t joinRecordLimit = 1024;
    std::uint32_t joinRecordLifetimeMs = 60000;
    // Connect requests whose pieces have not all come yet take no slot; they are kept apart,
    // a few from one address and not many in all (at least 1 each; the oldest gives way), and
    // forgotten soon (a joining node sends its whole request every join pause).
    std::uint32_t halfOpenPerAddress = 4;
    std::uint32_t halfOpenLimit = 64;
    std::uint32_t halfOpenLifetimeMs = 2000;
    // Join probes answered, for one sender and for the node: each draws an introduction to its
    // sender and one to every child. A joining node probes once a join pause, so an honest one
    // is answered every time; a flood gets a few saved up, then one an interval.
    std::uint32_t joinProbesSaved = 4;
    std::uint32_t joinProbeIntervalMs = 100;
    std::uint32_t joinProbesSavedByNode = 16;
    std::uint32_t joinProbeNodeIntervalMs = 16;
    // Whole requests handed to the owner, whose tables it builds before its script decides: a
    // few from one sender, then one each few join pauses, and not many from all senders
    // together. A request held back is taken from a later repeat (a joining node repeats it every
    // join pause, 33 times).
    std::uint32_t requestsSavedPerSender = 2;
    std::uint32_t requestPausesPerSender = 8;
    std::uint32_t requestsSavedPerNode = 16;
    std::uint32_t requestsPerPausePerNode = 2;
    // A request from an endpoint this node invited within this time (the invitation reached it
    // at that address, or it could not answer) is served from an allowance of the same size kept
    // for invited endpoints alone, so strangers that were never invited cannot spend it.
    std::uint32_t invitationLifetimeMs = 10000;
    // How long a proof ticket sent to a joining address is taken back: long enough for a join's
    // round trip over a slow path (the ticket travels there and back before it counts), and the
    // time an older attempt of an endpoint is refused after a newer one took a slot (so a late
    // copy of an older attempt's request, which can only echo a ticket issued before that, is
    // never taken).
    std::uint32_t proofLifetimeMs = 8000;
    // An answer sent again for a repeated request: at most once a half join pause for one slot
    // (the joining node repeats once a pause), and not many for all slots together.
    std::uint32_t answerRepeatsSavedPerNode = 32;
    std::uint32_t answerRepeatIntervalPerNodeMs = 4;
    // Answers that pass a joining node on or introduce it (a relay notice, the invitation a relay
    // notice asks for, a greeting an introduction asks for, the report of a greeting): as many as
    // honest joins ask for. A joining node asks its relay once every two join pauses, so a
    // sender gets a few saved up, then one a join pause; all senders together not many more.
    std::uint32_t relaysSavedPerSender = 2;
    std::uint32_t relayAnswersSavedByNode = 16;
    std::uint32_t relayAnswerNodeIntervalMs = 16;
    // A node greets (and reports) only endpoints an introduction named lately, once each.
    std::uint32_t greetingsExpected = 32;
    std::uint32_t greetingLifetimeMs = 2000;
    // Probe answers on one link: its peer probes once a round; a few saved, then four a round.
    std::uint32_t probeAnswersSaved = 4;
    // The end of a link this node does not hold, told to whoever probes it: for each link probed
    // (its endpoint and the secret the probe carried), a few saved, then one an interval. Each
    // notice is smaller than the probe that drew it, so strangers' probes of links they make up
    // spend no allowance of a link they cannot name.
    std::uint32_t endNoticesSavedPerLink = 2;
    std::uint32_t endNoticeLinkIntervalMs = 250;
    std::uint32_t endNoticeLinksKept = 1024;
    // And for each endpoint they go to, whatever the links probed in its name.
    std::uint32_t endNoticesSavedPerEndpoint = 16;
    std::uint32_t endNoticeEndpointIntervalMs = 16;

    // The slowest round trip a join completes over: an invited join sends its request once a
    // join pause, and the acceptance must come back before the last one has gone (4,096 ms,
    // about 2 s each way). No wait for a peer's answer goes by a longer one, whatever the peer
    // answers.
    std::uint32_t LongestJoinRoundTripMs() const
    {
        const std::uint64_t longest = std::uint64_t{joinAttempts} * joinPauseMs;
        return longest < 0x7FFFFFFF ? static_cast<std::uint32_t>(longest) : 0x7FFFFFFF;
    }

    std::uint32_t RequestIntervalPerSenderMs() const { return joinPauseMs * requestPausesPerSender; }
    std::uint32_t RequestIntervalPerNodeMs() const
    {
        return requestsPerPausePerNode == 0 || joinPauseMs < requestsPerPausePerNode ? 1 : joinPauseMs / requestsPerPausePerNode;
    }
    std::uint32_t AnswerRepeatSpacingMs() const { return joinPauseMs / 2; }
    std::uint32_t ProbeAnswerIntervalMs() const { return probeBaseMs / 4; }
    // How much further a peer's probe time may run ahead than this node's clock did since the
    // peer's earliest-arriving probe: half the misses that close a link, so that a probe time
    // that runs ahead (forged or garbled) holds back the signs of life of fewer probes than that.
    std::uint32_t ProbeClockSlackMs() const
    {
        const std::uint64_t half = std::uint64_t{probeBaseMs} * missLimit / 2;
        return half < 0x7FFFFFFF ? static_cast<std::uint32_t>(half) : 0x7FFFFFFF;
    }
};

}  // namespace GX4
