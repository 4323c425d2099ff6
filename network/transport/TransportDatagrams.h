#pragma once

#include "network/transport/AddressProof.h"
#include "network/transport/EndpointRecord.h"
#include "network/transport/FragmentMask.h"
#include "network/transport/SessionId.h"

#include <cstdint>
#include <vector>

namespace GX4 {

// The first byte of every transport datagram. 10, 18 and 19 are unused (dropped). 14 and 17 are
// data datagrams that name their link. 20 carries a proof ticket to an address that has not shown
// yet that it hears there.
// Every datagram of a made link (probes and their answers, data, notices, what the parent
// introduces or relays) carries the link's secret: 64 random bits the accepting node drew and
// sent only in its acceptance, so only the two ends know it. Address and token, which a stranger
// can know or guess, never stand for a link on their own.
enum class PacketKind : std::uint8_t {
    ChildProbeAnswer = 0,
    ParentProbeAnswer = 1,
    RelayRequest = 2,
    RelayNotice = 3,
    JoinInvite = 4,
    ParentProbe = 5,
    ChildProbe = 6,
    Introduction = 7,
    JoinProbe = 8,
    RequestFragment = 9,
    AcceptFragment = 11,
    RejectFragment = 12,
    JoinRedirect = 13,
    ChildLinkData = 14,
    DisconnectNotice = 15,
    LeaveNotice = 16,
    ParentLinkData = 17,
    AddressCheck = 20,
};

constexpr std::size_t kProbeBytes = 20;
constexpr std::size_t kChildProbeBytes = 28;
constexpr std::size_t kEndpointDatagramBytes = 40;
// A relay request and notice also carry the value the invitation they ask for must carry back.
constexpr std::size_t kRelayBytes = 48;
constexpr std::size_t kJoinInviteBytes = 9;
constexpr std::size_t kJoinProbeBytes = 44;
constexpr std::size_t kAddressCheckBytes = 28;
constexpr std::size_t kRequestHeaderBytes = 64;
constexpr std::size_t kAcceptHeaderBytes = 64;
constexpr std::size_t kRejectHeaderBytes = 24;
constexpr std::size_t kJoinRedirectBytes = 156;
// The sizes an earlier version of the program sent: a node of this version refuses them aloud.
constexpr std::size_t kEarlierJoinProbeBytes = 24;
constexpr std::size_t kEarlierRequestHeaderBytes = 36;
constexpr std::size_t kNoticeBytes = 20;
constexpr std::size_t kRedirectListed = 4;
// Payload of one data datagram.
constexpr std::uint32_t kLargestPayload = 1279;
// Before the payload: ParentLinkData the kind, the link's token and secret; ChildLinkData the
// kind, the slot, the link's token and secret.
constexpr std::size_t kParentLinkDataHeader = 13;
constexpr std::size_t kChildLinkDataHeader = 14;

// A join attempt is a token and a 128-bit key of the joining node, drawn from the system's random
// source for each attempt; each node it asks is shown a secret of its own made from that key and
// the node's endpoint (SecretShownTo). Every answer that moves the attempt (an invitation, the
// address check, the acceptance, a rejection, a redirect) carries back the secret shown to the
// node that answers, and the joining node believes none without it: no node it asked can answer
// in another's name. A join probe and a request carry the proof ticket the node asked of them
// (zero before there is one): until they echo one it issued to that address for this attempt,
// the node answers only with an address check, no larger than what it received.
struct JoinProof {
    std::uint64_t attemptSecret = 0;
    ProofTicket ticket;
};

// What a join says of the link it makes.
// The join probe and the request carry kKeyedForm at byte 17, what this version speaks; a node
// refuses any other aloud, as an earlier version's (whose links carried no secret). The request's
// bytes 36-55 hold the secret the attempt shows this node and the echoed ticket, bytes 56-63 the
// secret of the joining program's last link, 0 when it had none (only that program and its parent
// ever heard it).
// The acceptance's byte 3 is 1 when the link continues the ended one the request named: the
// parent decides, the joining node takes its word. (Byte 2 is 1, read by no one.)
// A request's token also tells the attempt's age: the joining program's tokens grow with every
// attempt and from one run of it to the next (see JoinTokenIsNewer), so the parent turns away a
// copy of a request older than the newest it took from that endpoint.
constexpr std::uint8_t kKeyedForm = 4;
struct JoinClaim {
    JoinProof proof;
    std::uint64_t endedSecret = 0;
};

// A join token is a calendar clock's step (64 ms) in its high 18 bits and random bits in
// its low 14 (never all 0): the clock orders a program's attempts and runs. Age is no secret: what
// proves an attempt is its secret and the ticket it echoes. Tokens are serial numbers over the
// clock's 4.66 hours: `token` is newer than `than` when it lies less than half that range after it.
constexpr std::uint32_t kJoinTokenRandomBits = 14;
constexpr std::uint32_t kJoinTokenStepMs = 64;
constexpr bool JoinTokenIsNewer(std::uint32_t token, std::uint32_t than)
{
    return static_cast<std::int32_t>(token - than) > 0;
}
// A token is stale beside `newest` when it is the same or older by less than an hour: a
// copy an hour late is not told from a token of a later run whose clock went round.
constexpr std::uint32_t kJoinTokenWindow = (3'600'000 / kJoinTokenStepMs) << kJoinTokenRandomBits;
constexpr bool JoinTokenIsStale(std::uint32_t token, std::uint32_t newest)
{
    return newest - token < kJoinTokenWindow;
}
// The next token of a joining program: the clock's step now and the random bits, or, when
// that would not be newer than its last token (the clock stood still or went back), the step after
// the last token's.
constexpr std::uint32_t NextJoinToken(std::uint64_t wallClockMs, std::uint32_t randomBits, bool anyBefore,
                                      std::uint32_t last)
{
    constexpr std::uint32_t lowMask = (1u << kJoinTokenRandomBits) - 1;
    const std::uint32_t low = (randomBits & lowMask) == 0 ? 1 : (randomBits & lowMask);
    const std::uint32_t token =
        static_cast<std::uint32_t>(wallClockMs / kJoinTokenStepMs) << kJoinTokenRandomBits | low;
    if (!anyBefore || JoinTokenIsNewer(token, last))
        return token;
    return (((last >> kJoinTokenRandomBits) + 1) << kJoinTokenRandomBits) | low;
}
// Sub-kinds of an Introduction.
enum class IntroductionStep : std::uint8_t { Introduce = 0, Greet = 1, Report = 2 };

using Datagram = std::vector<std::uint8_t>;

// Builders: one datagram each, reserved bytes zero. `secret`: the link's (see PacketKind); an
// introduction's is the link's secret or the secret the joiner it goes to showed the sender, 0 to
// a stranger (a greeting); a report's, the reporter's link secret or the secret its attempt
// showed the introducer. An invitation carries the secret the invited attempt showed the inviter,
// or the value a relay passed on: the joining node believes no other.
Datagram BuildChildProbeAnswer(std::uint32_t token, std::uint32_t probeTime, std::uint64_t secret);
Datagram BuildParentProbeAnswer(std::uint8_t ownIndex, std::uint32_t token, std::uint32_t probeTime,
                                std::uint64_t secret);
Datagram BuildEndpointDatagram(PacketKind kind, std::uint8_t subKind, const EndpointRecord& endpoint,
                               std::uint64_t secret);
Datagram BuildJoinInvite(std::uint64_t attemptSecret);
// A joining node asks its relay to have `target` invite it, with the secret its attempt showed the
// relay and the value the invitation must carry (InvitationValueFor); the relay tells the target,
// with the target's link secret.
Datagram BuildRelayRequest(const EndpointRecord& target, std::uint64_t shownToRelay, std::uint64_t invitationValue);
Datagram BuildRelayNotice(const EndpointRecord& joiner, std::uint64_t linkSecret, std::uint64_t invitationValue);
Datagram BuildParentProbe(std::uint32_t token, std::uint32_t probeTime, std::uint64_t secret);
Datagram BuildChildProbe(std::uint8_t ownIndex, std::uint32_t token, std::uint32_t freeSlots,
                         std::uint32_t subtreeFree, std::uint32_t probeTime, std::uint64_t secret);
// Without a proof: the first probe or request of an attempt, which draws the node's ticket.
Datagram BuildJoinProbe(const SessionId& session, std::uint32_t token, const JoinProof& proof = {});
Datagram BuildAddressCheck(std::uint32_t token, const JoinProof& proof);
Datagram BuildRequestFragment(const SessionId& session, std::uint32_t token, std::uint32_t value,
                              const FragmentPiece& piece, std::uint32_t total, const std::uint8_t* message,
                              const JoinClaim& claim = {});
Datagram BuildAcceptFragment(std::uint8_t slotIndex, std::uint32_t token, const EndpointRecord& receiver,
                             std::uint32_t value, const FragmentPiece& piece, std::uint32_t total,
                             const std::uint8_t* message, bool continues, std::uint64_t attemptSecret,
                             std::uint64_t linkSecret);
Datagram BuildRejectFragment(std::uint32_t value, const FragmentPiece& piece, std::uint32_t total,
                             const std::uint8_t* message, std::uint64_t attemptSecret);
Datagram BuildJoinRedirect(const EndpointRecord& receiver, const std::vector<EndpointRecord>& listed,
                           std::uint64_t attemptSecret);
Datagram BuildDisconnectNotice(std::uint32_t token, bool flag, std::uint64_t secret);
Datagram BuildLeaveNotice(std::uint32_t token, std::uint8_t ownIndex, std::uint64_t secret);
// Data of a link: the header (kParentLinkDataHeader or kChildLinkDataHeader bytes) written at
// `at`; a child's names its slot.
void PutParentLinkDataHeader(std::uint8_t* at, std::uint32_t token, std::uint64_t secret);
void PutChildLinkDataHeader(std::uint8_t* at, std::uint8_t ownIndex, std::uint32_t token, std::uint64_t secret);

// The header fields shared by the three fragment kinds, read from a datagram whose size was
// checked against its kind's header.
struct FragmentFields {
    std::uint32_t token = 0;
    std::uint32_t value = 0;
    std::uint32_t offset = 0;
    std::uint32_t end = 0;
    std::uint32_t total = 0;
    std::uint32_t index = 0;
    std::uint32_t count = 0;
    const std::uint8_t* piece = nullptr;
};

std::size_t FragmentHeaderBytes(PacketKind kind);
FragmentFields ReadFragmentFields(PacketKind kind, const std::uint8_t* datagram);
SessionId ReadSessionId(const std::uint8_t* datagram);
// From a RequestFragment and an AcceptFragment whose sizes were checked.
JoinClaim ReadJoinClaim(const std::uint8_t* request);
// Whether the link an acceptance makes continues the ended one its request named.
bool ReadContinues(const std::uint8_t* acceptance);
// The secret of the link an acceptance makes: drawn by the accepting node and sent only to the
// joiner's proven address, so only the two ends of the link know it.
std::uint64_t ReadAcceptedLinkSecret(const std::uint8_t* acceptance);
// From a JoinProbe or an AddressCheck whose size was checked.
JoinProof ReadProbeProof(const std::uint8_t* joinProbe);
JoinProof ReadAddressCheck(const std::uint8_t* check);
// The secret shown to the answering node that an answer carries back (an AcceptFragment, a
// RejectFragment or a JoinRedirect whose size was checked).
std::uint64_t ReadAnsweredSecret(PacketKind kind, const std::uint8_t* answer);
// The link's secret a datagram of a made link carries (one of the link kinds, an introduction, a
// relay notice; its size checked).
std::uint64_t ReadLinkSecret(PacketKind kind, const std::uint8_t* datagram);
// What an invitation carries back (the secret shown to the inviter, or the value a relayed one
// must carry), as an invitation, a relay request or a relay notice holds it.
std::uint64_t ReadJoinerSecret(PacketKind kind, const std::uint8_t* datagram);
// The secret a relay request's attempt showed the relay.
std::uint64_t ReadShownToRelay(const std::uint8_t* relayRequest);
std::uint64_t LoadU64(const std::uint8_t* at);
void StoreU64(std::uint8_t* at, std::uint64_t value);

}  // namespace GX4
