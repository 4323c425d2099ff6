#pragma once

#include "network/transport/EndpointRecord.h"

#include <cstdint>

namespace GX4 {

// What a node sends an address that has not yet shown it hears there: the node's clock when it
// answered and a keyed 64-bit value of the address, the join attempt and that time. Only the
// node (whose key is 128 bits of the system's random source, drawn once a run) can make one, and
// only a program that heard it at that address can echo it; the node keeps nothing per address,
// so strangers cost it no memory. The attempt's own unguessable value is part of what is keyed:
// an echo proves the address for that attempt only.
struct ProofTicket {
    std::uint32_t issuedAt = 0;
    std::uint64_t mac = 0;
};

// Threads: any (the key is set at construction and only read).
class AddressProof {
public:
    AddressProof();
    // For tests that need a key they know.
    AddressProof(std::uint64_t key0, std::uint64_t key1) : key0_(key0), key1_(key1) {}

    ProofTicket Issue(const EndpointRecord& address, std::uint32_t token, std::uint64_t attemptSecret,
                      std::uint32_t now) const;
    // Whether `ticket` is one this node issued for these values no more than `lifetimeMs` ago.
    bool Holds(const ProofTicket& ticket, const EndpointRecord& address, std::uint32_t token,
               std::uint64_t attemptSecret, std::uint32_t now, std::uint32_t lifetimeMs) const;

private:
    std::uint64_t Mac(const EndpointRecord& address, std::uint32_t token, std::uint64_t attemptSecret,
                      std::uint32_t issuedAt) const;

    std::uint64_t key0_;
    std::uint64_t key1_;
};

// SipHash-2-4 of `size` bytes under a 128-bit key: a keyed value that cannot be made without the
// key however many the sender has seen.
std::uint64_t KeyedHash(std::uint64_t key0, std::uint64_t key1, const std::uint8_t* data, std::size_t size);

// The secret a join attempt (whose own key is two random words) shows the node at `asked`: each
// node a joining program asks learns its own, and none can answer, or speak later, for another.
std::uint64_t SecretShownTo(std::uint64_t attemptKey0, std::uint64_t attemptKey1, const EndpointRecord& asked);
// The value an invitation from `inviter` that a relay asked for must carry: the relay passes it on
// and so learns it, but it is not the secret shown to the inviter, which the inviter's other
// answers (its address check, its acceptance) must carry.
std::uint64_t InvitationValueFor(std::uint64_t attemptKey0, std::uint64_t attemptKey1, const EndpointRecord& inviter);

}  // namespace GX4
