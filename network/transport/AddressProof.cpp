/*
 * Makes SipHash-2-4 keyed values and builds join secrets and address proofs from them.
 * SecretShownTo and InvitationValueFor hash an endpoint's address and port under an attempt's key.
 * AddressProof hashes an endpoint, token, attempt secret and time under the node's own random key.
 * Issue and Holds share Mac, so a ticket holds only when every input it was issued for comes back
 * unchanged.
 */
#include "network/transport/AddressProof.h"

#include "core/files/ByteCursor.h"
#include "host/os/SecureRandom.h"

#include <cstring>

namespace GX4 {

namespace {

constexpr std::uint64_t Rotl(std::uint64_t x, int b)
{
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void Round()
    {
        v0 += v1; v1 = Rotl(v1, 13); v1 ^= v0; v0 = Rotl(v0, 32);
        v2 += v3; v3 = Rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = Rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = Rotl(v1, 17); v1 ^= v2; v2 = Rotl(v2, 32);
    }
    // One 64-bit message word goes in: XOR into v3, two rounds (the 2 of SipHash-2-4), then XOR
    // into v0.
    void Absorb(std::uint64_t m)
    {
        v3 ^= m;
        Round();
        Round();
        v0 ^= m;
    }
};

std::uint64_t LoadU64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

}  // namespace

std::uint64_t KeyedHash(std::uint64_t key0, std::uint64_t key1, const std::uint8_t* data, std::size_t size)
{
    SipState s{key0 ^ 0x736f6d6570736575ULL, key1 ^ 0x646f72616e646f6dULL, key0 ^ 0x6c7967656e657261ULL,
               key1 ^ 0x7465646279746573ULL};
    const std::size_t whole = size - size % 8;
    for (std::size_t i = 0; i < whole; i += 8) s.Absorb(LoadU64(data + i));
    // The final word carries size mod 256 in its top byte and the 0 to 7 leftover bytes from the
    // low end; for SecretShownTo's 6 bytes there is no full word, so it is 6 << 56 with those
    // bytes in bits 0 to 47.
    std::uint64_t last = static_cast<std::uint64_t>(size & 0xFF) << 56;
    for (std::size_t i = whole; i < size; ++i) last |= static_cast<std::uint64_t>(data[i]) << (8 * (i - whole));
    s.Absorb(last);
    // Finalization: XOR 0xFF into v2, four more rounds (the 4 of SipHash-2-4), then fold the four
    // words into one.
    s.v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i) s.Round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t SecretShownTo(std::uint64_t attemptKey0, std::uint64_t attemptKey1, const EndpointRecord& asked)
{
    // Of the address and port alone: records of one endpoint may differ in their reserved bytes.
    const std::uint32_t address = asked.IsIpv4() ? asked.ToIpv4().address : 0;
    const std::uint16_t port = asked.Port();
    const std::uint8_t bytes[6] = {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                   static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24),
                                   static_cast<std::uint8_t>(port), static_cast<std::uint8_t>(port >> 8)};
    return KeyedHash(attemptKey0, attemptKey1, bytes, sizeof bytes);
}

std::uint64_t InvitationValueFor(std::uint64_t attemptKey0, std::uint64_t attemptKey1, const EndpointRecord& inviter)
{
    // XORing a fixed word into the first key gives a different key, so an endpoint's invitation
    // value is unrelated to the secret shown to it.
    return SecretShownTo(attemptKey0 ^ 0x696E766974617465ull, attemptKey1, inviter);
}

AddressProof::AddressProof() : key0_(SecureRandom64()), key1_(SecureRandom64()) {}

std::uint64_t AddressProof::Mac(const EndpointRecord& address, std::uint32_t token, std::uint64_t attemptSecret,
                                std::uint32_t issuedAt) const
{
    // Family, port and IPv4 address (the bytes SameAs compares for IPv4), then the attempt.
    std::uint8_t bytes[8 + 4 + 8 + 4];
    // Bytes 0 to 7 of the record, then the token, the attempt secret low byte first and the issue
    // time: 24 bytes, three full words for KeyedHash.
    std::memcpy(bytes, address.bytes.data(), 8);
    StoreU32(bytes + 8, token);
    for (int i = 0; i < 8; ++i) bytes[12 + i] = static_cast<std::uint8_t>(attemptSecret >> (8 * i));
    StoreU32(bytes + 20, issuedAt);
    return KeyedHash(key0_, key1_, bytes, sizeof bytes);
}

ProofTicket AddressProof::Issue(const EndpointRecord& address, std::uint32_t token, std::uint64_t attemptSecret,
                                std::uint32_t now) const
{
    return ProofTicket{now, Mac(address, token, attemptSecret, now)};
}

// With lifetimeMs 2000, a ticket issued at 500 passes the age test at 1000; one issued at 1500
// gives a difference near 2^32 at 1000 and fails. The MAC is then recomputed from the ticket's own
// time, so a changed time fails without the key.
bool AddressProof::Holds(const ProofTicket& ticket, const EndpointRecord& address, std::uint32_t token,
                         std::uint64_t attemptSecret, std::uint32_t now, std::uint32_t lifetimeMs) const
{
    // A time ahead of the clock is no ticket of this node's (the difference wraps large).
    if (now - ticket.issuedAt > lifetimeMs) return false;
    return ticket.mac == Mac(address, token, attemptSecret, ticket.issuedAt);
}

}  // namespace GX4
