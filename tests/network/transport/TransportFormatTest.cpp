/*
 * Checks the transport's byte formats and the pure helpers beside them: endpoint records, every
 * datagram kind compared byte for byte with a hand-built copy, message cutting into 512-byte
 * pieces and its header checks, the fragment bitmask, name-based session ids and join tokens. Each
 * datagram test builds one datagram through the transport's builder and one through
 * DatagramCrafter at explicit offsets, then compares their sizes and hex text. The tests share no
 * state; each builds its own inputs.
 */
#include "network/transport/FragmentMask.h"
#include "network/transport/SessionId.h"
#include "network/transport/TransportDatagrams.h"
#include "tests/network/support/DatagramCrafter.h"

#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <numeric>
#include <string>

namespace {

using GX4::Datagram;
using GX4::EndpointRecord;
using GX4::PacketKind;
using NetTest::DatagramCrafter;

constexpr std::uint32_t kHome = 0x7F000001;

// Renders bytes as spaced hex so a failed comparison shows exactly which byte differs.
std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    // Two hex digits, a space and the terminator fit exactly in four chars.
    char cell[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(cell, sizeof cell, "%02X ", b);
        text += cell;
    }
    return text;
}

TEST(EndpointRecordTest, LoopbackPortEncodesFamilyLittleAndPortAddressBig)
{
    const EndpointRecord record = EndpointRecord::Ipv4(kHome, 7320);
    // Family 2 in two little-endian bytes, then port 7320 big-endian (0x1C98 = 7168 + 152), then
    // the address; the rest of the 28 bytes stays zero.
    std::vector<std::uint8_t> expected = {0x02, 0x00, 0x1C, 0x98, 0x7F, 0x00, 0x00, 0x01};
    expected.resize(28, 0);
    EXPECT_EQ(Hex(std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.end())), Hex(expected));
    EXPECT_EQ(record.Port(), 7320);
    EXPECT_EQ(record.ToIpv4().address, kHome);
}

TEST(EndpointRecordTest, EqualityIgnoresReservedBytes)
{
    EndpointRecord a = EndpointRecord::Ipv4(kHome, 5000);
    EndpointRecord b = a;
    // Byte 20 lies past the eight bytes an IPv4 record uses, so SameAs must compare only family,
    // port and address.
    b.bytes[20] = 0xAA;  // zero part of an IPv4 record
    EXPECT_TRUE(a.SameAs(b));
    EXPECT_FALSE(a.SameAs(EndpointRecord::Ipv4(kHome, 5001)));
    EXPECT_FALSE(a.SameAs(EndpointRecord::Ipv4(kHome + 1, 5000)));
    // A default record differs from a loopback one, so an empty record never matches a real peer.
    EXPECT_FALSE(a.SameAs(EndpointRecord{}));
}

// Every kind the transport builds, beside the same datagram written field by field.
TEST(TransportDatagramTest, EveryKindHasItsSizeAndOffsets)
{
    const GX4::SessionId session = GX4::ProgramNamespace();
    const EndpointRecord peer = EndpointRecord::Ipv4(kHome, 7320);
    std::vector<std::uint8_t> message(700);
    std::iota(message.begin(), message.end(), 0);
    // 700 bytes make two pieces: piece 1 runs from 512 to 700, which is the 188 payload bytes
    // every fragment case below carries.
    const GX4::FragmentPiece second = GX4::FragmentAt(700, 1);  // 188 bytes at 512
    const GX4::JoinProof proof{0x0123456789ABCDEFull, {0x01020304, 0x1122334455667788ull}};
    const GX4::JoinClaim claim{proof, 0x8877665544332211ull};
    // Writes a JoinProof as five little-endian words: the attempt secret low word then high word,
    // then the first 32-bit field, then the 64-bit field low word then high word, 20 bytes in all.
    const auto proofAt = [&](DatagramCrafter crafted, std::size_t at) {
        return crafted.U32(at, 0x89ABCDEF).U32(at + 4, 0x01234567).U32(at + 8, 0x01020304).U32(at + 12, 0x55667788).U32(at + 16, 0x11223344);
    };
    // A link's secret: the secret of the attempt that made it.
    const std::uint64_t secret = proof.attemptSecret;
    // A 64-bit secret as two little-endian words, 0x89ABCDEF before 0x01234567.
    const auto secretAt = [](DatagramCrafter crafted, std::size_t at) {
        return crafted.U32(at, 0x89ABCDEF).U32(at + 4, 0x01234567).Done();
    };
    // Only the header is built for link data, so the cases below check its size and layout without
    // any payload.
    std::vector<std::uint8_t> parentData(GX4::kParentLinkDataHeader);
    GX4::PutParentLinkDataHeader(parentData.data(), 77, secret);
    std::vector<std::uint8_t> childData(GX4::kChildLinkDataHeader);
    GX4::PutChildLinkDataHeader(childData.data(), 3, 77, secret);

    struct Case {
        const char* name;
        Datagram built;
        std::vector<std::uint8_t> crafted;
        std::size_t size;
    };
    // Each case pairs a kind number in byte 0 (from the crafter's first argument) with its size;
    // the secret or proof sits at the offset given to secretAt or proofAt, usually at the end of
    // the fixed header.
    const Case cases[] = {
        {"ChildProbeAnswer", GX4::BuildChildProbeAnswer(0x11223344, 0x55667788, secret),
         secretAt(DatagramCrafter(0, 20).U32(4, 0x11223344).U32(8, 0x55667788), 12), 20},
        {"ParentProbeAnswer", GX4::BuildParentProbeAnswer(3, 0x11223344, 0x55667788, secret),
         secretAt(DatagramCrafter(1, 20).U8(1, 3).U32(4, 0x11223344).U32(8, 0x55667788), 12), 20},
        {"RelayRequest", GX4::BuildRelayRequest(peer, secret, 0x1122334455667788ull),
         secretAt(DatagramCrafter(2, 48).Endpoint(4, kHome, 7320).U32(40, 0x55667788).U32(44, 0x11223344), 32), 48},
        {"RelayNotice", GX4::BuildRelayNotice(peer, secret, 0x1122334455667788ull),
         secretAt(DatagramCrafter(3, 48).Endpoint(4, kHome, 7320).U32(40, 0x55667788).U32(44, 0x11223344), 32), 48},
        {"JoinInvite", GX4::BuildJoinInvite(secret), secretAt(DatagramCrafter(4, 9), 1), 9},
        {"ParentProbe", GX4::BuildParentProbe(7, 9, secret), secretAt(DatagramCrafter(5, 20).U32(4, 7).U32(8, 9), 12), 20},
        {"ChildProbe", GX4::BuildChildProbe(2, 7, 1, 5, 9, secret),
         secretAt(DatagramCrafter(6, 28).U8(1, 2).U32(4, 7).U32(8, 1).U32(12, 5).U32(16, 9), 20), 28},
        {"Introduction", GX4::BuildEndpointDatagram(PacketKind::Introduction, 1, peer, secret),
         secretAt(DatagramCrafter(7, 40).U8(1, 1).Endpoint(4, kHome, 7320), 32), 40},
        {"JoinProbe", GX4::BuildJoinProbe(session, 0xABCDEF01, proof),
         proofAt(DatagramCrafter(8, 44).Bytes(1, session.data(), 16).U8(17, 4).U32(20, 0xABCDEF01), 24).Done(), 44},
        {"AddressCheck", GX4::BuildAddressCheck(0xABCDEF01, proof),
         proofAt(DatagramCrafter(20, 28).U32(4, 0xABCDEF01), 8).Done(), 28},
        {"RequestFragment", GX4::BuildRequestFragment(session, 77, 0, second, 700, message.data(), claim),
         proofAt(DatagramCrafter(9, 64 + 188)
                     .Bytes(1, session.data(), 16)
                     .U8(17, 4)
                     .U32(20, 77)
                     .U16(28, 512)
                     .U16(30, 700)
                     .U16(32, 700)
                     .U8(34, 1)
                     .U8(35, 2)
                     .U32(56, 0x44332211)
                     .U32(60, 0x88776655)
                     .Bytes(64, message.data() + 512, 188),
                 36)
             .Done(),
         64 + 188},
        {"AcceptFragment", GX4::BuildAcceptFragment(5, 77, peer, 42, second, 700, message.data(), false, proof.attemptSecret,
                                                    0x8877665544332211ull),
         DatagramCrafter(11, 64 + 188)
             .U8(1, 5)
             .U8(2, 1)
             .U32(4, 77)
             .Endpoint(8, kHome, 7320)
             .U32(36, 42)
             .U16(40, 512)
             .U16(42, 700)
             .U16(44, 700)
             .U8(46, 1)
             .U8(47, 2)
             .U32(48, 0x89ABCDEF)
             .U32(52, 0x01234567)
             .U32(56, 0x44332211)
             .U32(60, 0x88776655)
             .Bytes(64, message.data() + 512, 188)
             .Done(),
         64 + 188},
        {"RejectFragment", GX4::BuildRejectFragment(42, second, 700, message.data(), proof.attemptSecret),
         DatagramCrafter(12, 24 + 188)
             .U32(4, 42)
             .U16(8, 512)
             .U16(10, 700)
             .U16(12, 700)
             .U8(14, 1)
             .U8(15, 2)
             .U32(16, 0x89ABCDEF)
             .U32(20, 0x01234567)
             .Bytes(24, message.data() + 512, 188)
             .Done(),
         24 + 188},
        {"JoinRedirect",
         GX4::BuildJoinRedirect(peer, {EndpointRecord::Ipv4(kHome, 1), EndpointRecord::Ipv4(kHome, 2)}, proof.attemptSecret),
         DatagramCrafter(13, 156)
             .U32(4, 2)
             .Endpoint(8, kHome, 7320)
             .Endpoint(36, kHome, 1)
             .Endpoint(64, kHome, 2)
             .Endpoint(92, 0, 0)
             .Endpoint(120, 0, 0)
             .U32(148, 0x89ABCDEF)
             .U32(152, 0x01234567)
             .Done(),
         156},
        {"DisconnectNotice", GX4::BuildDisconnectNotice(77, true, secret),
         secretAt(DatagramCrafter(15, 20).U32(4, 77).U8(8, 1), 12), 20},
        {"LeaveNotice", GX4::BuildLeaveNotice(77, 3, secret), secretAt(DatagramCrafter(16, 20).U32(4, 77).U8(8, 3), 12), 20},
        {"ParentLinkData header", parentData, secretAt(DatagramCrafter(17, 13).U32(1, 77), 5), 13},
        {"ChildLinkData header", childData, secretAt(DatagramCrafter(14, 14).U8(1, 3).U32(2, 77), 6), 14},
    };
    // Checking both sizes separately from the hex keeps a wrong length from hiding behind a
    // matching prefix.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.built.size(), c.size);
        EXPECT_EQ(c.crafted.size(), c.size);
        EXPECT_EQ(Hex(c.built), Hex(c.crafted));
    }
}

// FragmentCount rounds up by 512 and gives one piece even for an empty message; for example 15873
// bytes need 32 pieces, the last starting at 31 × 512 = 15872 and holding one byte.
TEST(FragmentTest, MessagesAreCutIn512BytePieces)
{
    struct Case {
        std::uint32_t length;
        std::uint32_t count;
        std::uint32_t lastOffset;
        std::uint32_t lastEnd;
    };
    const Case cases[] = {
        {0, 1, 0, 0}, {1, 1, 0, 1}, {512, 1, 0, 512}, {513, 2, 512, 513}, {15873, 32, 15872, 15873},
        {16384, 32, 15872, 16384}, {65535, 128, 65024, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(GX4::FragmentCount(c.length), c.count);
        const GX4::FragmentPiece last = GX4::FragmentAt(c.length, c.count - 1);
        EXPECT_EQ(last.offset, c.lastOffset);
        EXPECT_EQ(last.end, c.lastEnd);
        EXPECT_EQ(last.count, c.count);
        // The last piece of every length must also pass the header check, so builder and validator
        // agree at each boundary.
        EXPECT_TRUE(GX4::IsWellFormedPiece(last.offset, last.end, c.length, c.count - 1, c.count));
    }
}

// Each case breaks one rule of a piece header: index below count, offset at index × 512, end
// between offset and total, count matching total, and count above zero.
TEST(FragmentTest, HeadersThatDoNotDescribeTheirPieceAreRefused)
{
    struct Case {
        const char* name;
        std::uint32_t offset, end, total, index, count;
    };
    const Case cases[] = {
        {"index not below count", 0, 512, 513, 2, 2},
        {"end past total", 512, 600, 513, 1, 2},
        {"end before offset", 512, 100, 513, 1, 2},
        {"count disagrees with total", 0, 512, 513, 0, 3},
        {"offset not at its index", 100, 513, 513, 1, 2},
        {"count zero", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(GX4::IsWellFormedPiece(c.offset, c.end, c.total, c.index, c.count));
    }
}

// Fragments are set from the highest index down, so Complete must stay false until fragment 0, the
// last one set, arrives.
TEST(FragmentMaskTest, CompleteOnlyWhenEveryFragmentArrived)
{
    for (std::uint32_t count : {1u, 31u, 32u, 33u, 128u}) {
        SCOPED_TRACE(count);
        GX4::FragmentMask mask(count);
        // The loop counts down with k-- > 0 so an unsigned k reaches 0 without wrapping.
        for (std::uint32_t k = count; k-- > 0;) {
            EXPECT_FALSE(mask.Complete());
            mask.Set(k);
        }
        EXPECT_TRUE(mask.Complete());
    }
    GX4::FragmentMask mask(32);
    EXPECT_EQ(mask.Words().size(), 1u);
    // For 32 fragments every bit of the only word is still clear.
    EXPECT_EQ(mask.Words()[0], 0u);  // a multiple of 32 starts with no bit set
    // For 33 fragments the second word starts with the 31 unused bits already set and only bit 0
    // (fragment 32) clear, so completion can be checked by whole words.
    EXPECT_EQ(GX4::FragmentMask(33).Words()[1], 0xFFFFFFFEu);
}

// Copies the 16 id bytes into a Boost uuid to print the usual dashed text form.
std::string Text(const GX4::SessionId& id)
{
    boost::uuids::uuid u;
    std::copy(id.begin(), id.end(), u.begin());
    return boost::uuids::to_string(u);
}

TEST(SessionIdTest, NameBasedIdsFollowTheVersion5Rule)
{
    // A namespace parsed from text; ids made from it are compared with fixed expected strings.
    const GX4::SessionId dns = GX4::ParseSessionId("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(Text(GX4::MakeSessionId(dns, "vireo.example")), "370d9409-393e-5adb-9905-0d46b6adef1a");
    EXPECT_EQ(Text(GX4::MakeSessionId(GX4::ProgramNamespace(), "demo")), "e1c886b3-ee78-53fc-8e5b-bf791b8659ea");
    // A null name still yields a fixed id, while an empty name yields one that differs from the
    // namespace itself.
    EXPECT_EQ(Text(GX4::MakeSessionId(GX4::ProgramNamespace(), nullptr)), "6f2d8a41-c93e-4b7d-9a0e-5c17b2f8d364");
    EXPECT_NE(GX4::MakeSessionId(GX4::ProgramNamespace(), ""), GX4::ProgramNamespace());
    // Text that is not a full uuid parses to a default-constructed id rather than failing.
    EXPECT_EQ(GX4::ParseSessionId("123"), GX4::SessionId{});
}

}  // namespace

// A joining program's tokens: ordered by the calendar clock, whatever their random bits, within
// a run and from one run to the next; newer than the last when the clock stands or goes back; an
// hour-old token stale, one of a later lap of the clock new.
TEST(JoinTokenTest, TheClockOrdersTokensAndTheRandomBitsFillTheRest)
{
    using GX4::JoinTokenIsNewer;
    using GX4::JoinTokenIsStale;
    using GX4::NextJoinToken;
    // Any fixed calendar value works; only differences from it matter below.
    constexpr std::uint64_t kNow = 1'797'000'000'000ull;  // a calendar clock's milliseconds
    // The low 14 bits carry the random value and the bits above carry the clock step of 64 ms, as
    // the shifts by 14 below show.
    const std::uint32_t first = NextJoinToken(kNow, 0x3FFF, false, 0);
    // A later step with the smallest random bits is newer than an earlier one with the largest.
    const std::uint32_t later = NextJoinToken(kNow + 64, 0, true, first);
    // A step of 64 ms outranks the largest random value, 0x3FFF, of the step before.
    EXPECT_TRUE(JoinTokenIsNewer(later, first));
    // Even with zero random bits the token's low 16 bits are not zero, since they hold the low
    // bits of the step.
    EXPECT_NE(later & 0xFFFF, 0u);
    // The clock stood still, or went back a minute: the step after the last token's.
    for (const std::uint64_t clock : {kNow, kNow - 60'000}) {
        const std::uint32_t next = NextJoinToken(clock, 0x0123, true, first);
        EXPECT_TRUE(JoinTokenIsNewer(next, first)) << clock;
        // When the clock does not move forward, the step is the previous token's step plus one and
        // the new random bits stay as given.
        EXPECT_EQ(next >> 14, (first >> 14) + 1) << clock;
        EXPECT_EQ(next & 0x3FFF, 0x0123u) << clock;
    }
    // The random bits are the token's own: two programs joining in one step differ.
    EXPECT_NE(NextJoinToken(kNow, 1, false, 0), NextJoinToken(kNow, 2, false, 0));
    // Staleness: the same, a copy 59 minutes late, but not one a lap of the clock (4.66 h) later.
    EXPECT_TRUE(JoinTokenIsStale(first, first));
    // A token 59 minutes newer makes the first one stale; at 61 minutes it does not, so the stale
    // window ends near an hour.
    EXPECT_TRUE(JoinTokenIsStale(first, NextJoinToken(kNow + 59 * 60'000, 5, true, first)));
    EXPECT_FALSE(JoinTokenIsStale(first, NextJoinToken(kNow + 61 * 60'000, 5, true, first)));
    // One lap is 2^18 steps of 64 ms, 16,777,216 ms or about 4.66 hours; one step past a full lap
    // must read as newer, not stale.
    const std::uint32_t lapLater = NextJoinToken(kNow + (std::uint64_t{1} << 18) * 64 + 64, 7, false, 0);
    EXPECT_FALSE(JoinTokenIsStale(lapLater, first));
    EXPECT_TRUE(JoinTokenIsNewer(lapLater, first));
}
