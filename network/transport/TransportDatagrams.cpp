/*
 * Builds and reads the fixed byte layouts of transport datagrams. Each builder starts a
 * zero-filled vector of its kind's size with the kind in byte 0, then stores fields at fixed
 * offsets. The readers take the same offsets back from datagrams whose size the caller has
 * checked. Fragment kinds add shared piece fields and a slice of a longer message after their
 * header. One pair of helpers lays out the 20-byte proof block for every kind that carries it.
 */
#include "network/transport/TransportDatagrams.h"

#include "core/files/ByteCursor.h"

#include <algorithm>
#include <cstring>

namespace GX4 {

namespace {

Datagram Start(PacketKind kind, std::size_t size)
{
    // Zero-filling is what leaves every unset byte zero, such as bytes 2-3 of a probe or 18-19 of
    // a join probe.
    Datagram datagram(size, 0);
    datagram[0] = static_cast<std::uint8_t>(kind);
    return datagram;
}

void PutPiece(Datagram& datagram, std::size_t headerBytes, const FragmentPiece& piece, const std::uint8_t* message)
{
    // An empty piece copies nothing, so a fragment can carry its header alone.
    if (piece.end > piece.offset) {
        std::memcpy(datagram.data() + headerBytes, message + piece.offset, piece.end - piece.offset);
    }
}

// offset, end, total (u16 each), then fragment index and count (u8 each).
void PutPieceFields(std::uint8_t* at, const FragmentPiece& piece, std::uint32_t total)
{
    StoreU16(at, piece.offset);
    StoreU16(at + 2, piece.end);
    StoreU16(at + 4, static_cast<std::uint16_t>(total));
    at[6] = piece.index;
    at[7] = piece.count;
}

void PutProof(std::uint8_t* at, const JoinProof& proof)
{
    // Twenty bytes: the attempt's secret at 0, the ticket's issue time at 8 and its mac at 12, the
    // offsets ReadProof reads back.
    StoreU64(at, proof.attemptSecret);
    StoreU32(at + 8, proof.ticket.issuedAt);
    StoreU64(at + 12, proof.ticket.mac);
}

JoinProof ReadProof(const std::uint8_t* at)
{
    return JoinProof{LoadU64(at), ProofTicket{LoadU32(at + 8), LoadU64(at + 12)}};
}

}  // namespace

std::uint64_t LoadU64(const std::uint8_t* at)
{
    // The lower 32 bits come from the first four bytes and the upper 32 from the next four, each
    // half in LoadU32's byte order.
    return std::uint64_t{LoadU32(at)} | std::uint64_t{LoadU32(at + 4)} << 32;
}

void StoreU64(std::uint8_t* at, std::uint64_t value)
{
    StoreU32(at, static_cast<std::uint32_t>(value));
    StoreU32(at + 4, static_cast<std::uint32_t>(value >> 32));
}

Datagram BuildChildProbeAnswer(std::uint32_t token, std::uint32_t probeTime, std::uint64_t secret)
{
    // This is the probe layout shared by both answers and the parent probe: token at 4, probe time
    // at 8, and link secret at 12 through 19, where ReadLinkSecret looks for it.
    Datagram d = Start(PacketKind::ChildProbeAnswer, kProbeBytes);
    StoreU32(d.data() + 4, token);
    StoreU32(d.data() + 8, probeTime);
    StoreU64(d.data() + 12, secret);
    return d;
}

Datagram BuildParentProbeAnswer(std::uint8_t ownIndex, std::uint32_t token, std::uint32_t probeTime,
                                std::uint64_t secret)
{
    Datagram d = Start(PacketKind::ParentProbeAnswer, kProbeBytes);
    // This answer names the sender's slot in byte 1; BuildChildProbeAnswer leaves that byte zero.
    d[1] = ownIndex;
    StoreU32(d.data() + 4, token);
    StoreU32(d.data() + 8, probeTime);
    StoreU64(d.data() + 12, secret);
    return d;
}

Datagram BuildEndpointDatagram(PacketKind kind, std::uint8_t subKind, const EndpointRecord& endpoint,
                               std::uint64_t secret)
{
    Datagram d = Start(kind, kEndpointDatagramBytes);
    d[1] = subKind;
    // The endpoint fills bytes 4 through 31 and the secret 32 through 39, the offset
    // ReadLinkSecret uses for an Introduction.
    endpoint.Write(d.data() + 4);
    StoreU64(d.data() + 32, secret);
    return d;
}

Datagram BuildJoinInvite(std::uint64_t attemptSecret)
{
    Datagram d = Start(PacketKind::JoinInvite, kJoinInviteBytes);
    StoreU64(d.data() + 1, attemptSecret);
    return d;
}

Datagram BuildRelayRequest(const EndpointRecord& target, std::uint64_t shownToRelay, std::uint64_t invitationValue)
{
    // A relay request and a relay notice share this layout. Byte 32 holds the secret shown to the
    // relay in a request, but the target's link secret in a notice. Byte 40 holds the invitation's
    // value in both.
    Datagram d = Start(PacketKind::RelayRequest, kRelayBytes);
    target.Write(d.data() + 4);
    StoreU64(d.data() + 32, shownToRelay);
    StoreU64(d.data() + 40, invitationValue);
    return d;
}

Datagram BuildRelayNotice(const EndpointRecord& joiner, std::uint64_t linkSecret, std::uint64_t invitationValue)
{
    Datagram d = Start(PacketKind::RelayNotice, kRelayBytes);
    joiner.Write(d.data() + 4);
    StoreU64(d.data() + 32, linkSecret);
    StoreU64(d.data() + 40, invitationValue);
    return d;
}

Datagram BuildParentProbe(std::uint32_t token, std::uint32_t probeTime, std::uint64_t secret)
{
    Datagram d = Start(PacketKind::ParentProbe, kProbeBytes);
    StoreU32(d.data() + 4, token);
    StoreU32(d.data() + 8, probeTime);
    StoreU64(d.data() + 12, secret);
    return d;
}

Datagram BuildChildProbe(std::uint8_t ownIndex, std::uint32_t token, std::uint32_t freeSlots,
                         std::uint32_t subtreeFree, std::uint32_t probeTime, std::uint64_t secret)
{
    // The two free-slot counts at 8 and 12 push the probe time to 16 and the secret to 20, so this
    // probe is 28 bytes.
    Datagram d = Start(PacketKind::ChildProbe, kChildProbeBytes);
    d[1] = ownIndex;
    StoreU32(d.data() + 4, token);
    StoreU32(d.data() + 8, freeSlots);
    StoreU32(d.data() + 12, subtreeFree);
    StoreU32(d.data() + 16, probeTime);
    StoreU64(d.data() + 20, secret);
    return d;
}

Datagram BuildJoinProbe(const SessionId& session, std::uint32_t token, const JoinProof& proof)
{
    Datagram d = Start(PacketKind::JoinProbe, kJoinProbeBytes);
    std::copy(session.begin(), session.end(), d.begin() + 1);
    // Only byte 17 of bytes 17-19 is set. The token then sits at 20, as in a request, so both
    // kinds share the session and token offsets.
    d[17] = kKeyedForm;
    StoreU32(d.data() + 20, token);
    PutProof(d.data() + 24, proof);
    return d;
}

Datagram BuildAddressCheck(std::uint32_t token, const JoinProof& proof)
{
    Datagram d = Start(PacketKind::AddressCheck, kAddressCheckBytes);
    StoreU32(d.data() + 4, token);
    PutProof(d.data() + 8, proof);
    return d;
}

Datagram BuildRequestFragment(const SessionId& session, std::uint32_t token, std::uint32_t value,
                              const FragmentPiece& piece, std::uint32_t total, const std::uint8_t* message,
                              const JoinClaim& claim)
{
    // The size is the 64-byte header plus the piece: a piece from offset 512 to 1024 makes a
    // 576-byte datagram.
    Datagram d = Start(PacketKind::RequestFragment, kRequestHeaderBytes + (piece.end - piece.offset));
    std::copy(session.begin(), session.end(), d.begin() + 1);
    d[17] = kKeyedForm;
    StoreU32(d.data() + 20, token);
    StoreU32(d.data() + 24, value);
    PutPieceFields(d.data() + 28, piece, total);
    // The proof fills bytes 36 through 55 and the ended link's secret fills 56 through 63, the
    // offsets ReadJoinClaim reads.
    PutProof(d.data() + 36, claim.proof);
    StoreU64(d.data() + 56, claim.endedSecret);
    PutPiece(d, kRequestHeaderBytes, piece, message);
    return d;
}

Datagram BuildAcceptFragment(std::uint8_t slotIndex, std::uint32_t token, const EndpointRecord& receiver,
                             std::uint32_t value, const FragmentPiece& piece, std::uint32_t total,
                             const std::uint8_t* message, bool continues, std::uint64_t attemptSecret,
                             std::uint64_t linkSecret)
{
    Datagram d = Start(PacketKind::AcceptFragment, kAcceptHeaderBytes + (piece.end - piece.offset));
    d[1] = slotIndex;
    // Byte 2 is always 1; byte 3 is the flag that ReadContinues tests for exactly 1.
    d[2] = 1;
    d[3] = continues ? 1 : 0;
    StoreU32(d.data() + 4, token);
    receiver.Write(d.data() + 8);
    StoreU32(d.data() + 36, value);
    PutPieceFields(d.data() + 40, piece, total);
    // The secret shown to this node comes back at 48 and the new link's secret goes at 56, the
    // offsets used by ReadAnsweredSecret and ReadAcceptedLinkSecret.
    StoreU64(d.data() + 48, attemptSecret);
    StoreU64(d.data() + 56, linkSecret);
    PutPiece(d, kAcceptHeaderBytes, piece, message);
    return d;
}

Datagram BuildRejectFragment(std::uint32_t value, const FragmentPiece& piece, std::uint32_t total,
                             const std::uint8_t* message, std::uint64_t attemptSecret)
{
    Datagram d = Start(PacketKind::RejectFragment, kRejectHeaderBytes + (piece.end - piece.offset));
    // A rejection has no token: its value sits at byte 4 and its piece fields at 8, so
    // ReadFragmentFields leaves the token zero.
    StoreU32(d.data() + 4, value);
    PutPieceFields(d.data() + 8, piece, total);
    StoreU64(d.data() + 16, attemptSecret);
    PutPiece(d, kRejectHeaderBytes, piece, message);
    return d;
}

Datagram BuildJoinRedirect(const EndpointRecord& receiver, const std::vector<EndpointRecord>& listed,
                           std::uint64_t attemptSecret)
{
    Datagram d = Start(PacketKind::JoinRedirect, kJoinRedirectBytes);
    // At most four endpoints are listed. With six given, count is 4 and the last two are dropped.
    // With two given, the remaining entries are written as EndpointRecord::Ipv4(0, 0).
    const std::size_t count = std::min(listed.size(), kRedirectListed);
    StoreU32(d.data() + 4, static_cast<std::uint32_t>(count));
    receiver.Write(d.data() + 8);
    for (std::size_t i = 0; i < kRedirectListed; ++i) {
        const EndpointRecord entry = i < count ? listed[i] : EndpointRecord::Ipv4(0, 0);
        entry.Write(d.data() + 36 + i * EndpointRecord::kBytes);
    }
    // After the four entries, byte 148 holds the secret shown to this node.
    StoreU64(d.data() + 148, attemptSecret);
    return d;
}

Datagram BuildDisconnectNotice(std::uint32_t token, bool flag, std::uint64_t secret)
{
    Datagram d = Start(PacketKind::DisconnectNotice, kNoticeBytes);
    StoreU32(d.data() + 4, token);
    // Both notice kinds keep the token at 4 and the secret at 12; byte 8 holds this flag here and
    // the sender's slot in a leave notice.
    d[8] = flag ? 1 : 0;
    StoreU64(d.data() + 12, secret);
    return d;
}

Datagram BuildLeaveNotice(std::uint32_t token, std::uint8_t ownIndex, std::uint64_t secret)
{
    Datagram d = Start(PacketKind::LeaveNotice, kNoticeBytes);
    StoreU32(d.data() + 4, token);
    d[8] = ownIndex;
    StoreU64(d.data() + 12, secret);
    return d;
}

void PutParentLinkDataHeader(std::uint8_t* at, std::uint32_t token, std::uint64_t secret)
{
    // Data headers are written in place at the front of a caller's buffer and are packed with no
    // padding: token at 1 and secret at 5, so the payload begins at byte 13.
    at[0] = static_cast<std::uint8_t>(PacketKind::ParentLinkData);
    StoreU32(at + 1, token);
    StoreU64(at + 5, secret);
}

void PutChildLinkDataHeader(std::uint8_t* at, std::uint8_t ownIndex, std::uint32_t token, std::uint64_t secret)
{
    at[0] = static_cast<std::uint8_t>(PacketKind::ChildLinkData);
    // The slot byte shifts the token to 2 and the secret to 6, which gives the 14-byte child
    // header.
    at[1] = ownIndex;
    StoreU32(at + 2, token);
    StoreU64(at + 6, secret);
}

std::size_t FragmentHeaderBytes(PacketKind kind)
{
    switch (kind) {
    case PacketKind::RequestFragment: return kRequestHeaderBytes;
    case PacketKind::AcceptFragment: return kAcceptHeaderBytes;
    case PacketKind::RejectFragment: return kRejectHeaderBytes;
    default: return 0;
    }
}

FragmentFields ReadFragmentFields(PacketKind kind, const std::uint8_t* d)
{
    FragmentFields f;
    std::size_t pieceFieldsAt = 0;
    switch (kind) {
    case PacketKind::RequestFragment:
        f.token = LoadU32(d + 20);
        f.value = LoadU32(d + 24);
        pieceFieldsAt = 28;
        break;
    case PacketKind::AcceptFragment:
        f.token = LoadU32(d + 4);
        f.value = LoadU32(d + 36);
        pieceFieldsAt = 40;
        break;
    case PacketKind::RejectFragment:
        f.value = LoadU32(d + 4);
        pieceFieldsAt = 8;
        break;
    // A kind that is not a fragment returns all fields zero and a null piece.
    default: return f;
    }
    f.offset = LoadU16(d + pieceFieldsAt);
    f.end = LoadU16(d + pieceFieldsAt + 2);
    f.total = LoadU16(d + pieceFieldsAt + 4);
    f.index = d[pieceFieldsAt + 6];
    f.count = d[pieceFieldsAt + 7];
    // The piece points into the caller's datagram just past the header, so it is valid only while
    // that datagram lives. Its length is end minus offset, as the sender wrote them.
    f.piece = d + FragmentHeaderBytes(kind);
    return f;
}

SessionId ReadSessionId(const std::uint8_t* datagram)
{
    SessionId id;
    std::copy(datagram + 1, datagram + 17, id.begin());
    return id;
}

JoinClaim ReadJoinClaim(const std::uint8_t* request)
{
    return JoinClaim{ReadProof(request + 36), LoadU64(request + 56)};
}

JoinProof ReadProbeProof(const std::uint8_t* joinProbe)
{
    return ReadProof(joinProbe + 24);
}

JoinProof ReadAddressCheck(const std::uint8_t* check)
{
    return ReadProof(check + 8);
}

std::uint64_t ReadAnsweredSecret(PacketKind kind, const std::uint8_t* answer)
{
    switch (kind) {
    case PacketKind::AcceptFragment: return LoadU64(answer + 48);
    case PacketKind::RejectFragment: return LoadU64(answer + 16);
    case PacketKind::JoinRedirect: return LoadU64(answer + 148);
    default: return 0;
    }
}

std::uint64_t ReadLinkSecret(PacketKind kind, const std::uint8_t* datagram)
{
    // The three probe-sized kinds and both notices keep the secret at 12 and the child probe at
    // 20. Endpoint-shaped kinds keep it at 32, and the data kinds right after their token.
    switch (kind) {
    case PacketKind::ChildProbeAnswer:
    case PacketKind::ParentProbeAnswer:
    case PacketKind::ParentProbe:
    case PacketKind::DisconnectNotice:
    case PacketKind::LeaveNotice: return LoadU64(datagram + 12);
    case PacketKind::ChildProbe: return LoadU64(datagram + 20);
    case PacketKind::RelayNotice:
    case PacketKind::Introduction: return LoadU64(datagram + 32);
    case PacketKind::ParentLinkData: return LoadU64(datagram + 5);
    case PacketKind::ChildLinkData: return LoadU64(datagram + 6);
    default: return 0;
    }
}

std::uint64_t ReadJoinerSecret(PacketKind kind, const std::uint8_t* datagram)
{
    switch (kind) {
    case PacketKind::JoinInvite: return LoadU64(datagram + 1);
    case PacketKind::RelayRequest:
    case PacketKind::RelayNotice: return LoadU64(datagram + 40);
    default: return 0;
    }
}

std::uint64_t ReadAcceptedLinkSecret(const std::uint8_t* acceptance)
{
    return LoadU64(acceptance + 56);
}

std::uint64_t ReadShownToRelay(const std::uint8_t* relayRequest)
{
    return LoadU64(relayRequest + 32);
}

bool ReadContinues(const std::uint8_t* acceptance)
{
    // Only a byte of exactly 1 means the link continues; any other value reads as a new link.
    return acceptance[3] == 1;
}

}  // namespace GX4
