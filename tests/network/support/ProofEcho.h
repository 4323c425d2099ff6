#pragma once

#include "core/files/ByteCursor.h"
#include "network/transport/TransportDatagrams.h"
#include "tests/network/support/MemoryNetwork.h"

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace NetTest {

// Where a join probe and a request carry their proof (the attempt's secret, then the ticket).
inline std::size_t ProofOffset(const std::vector<std::uint8_t>& datagram)
{
    if (datagram.empty()) return 0;
    if (datagram[0] == static_cast<std::uint8_t>(GX4::PacketKind::JoinProbe)) return 24;
    if (datagram[0] == static_cast<std::uint8_t>(GX4::PacketKind::RequestFragment)) return 36;
    return 0;
}

// The secret a join probe or a request shows the node it goes to: every answer of that node to
// the attempt carries it back.
inline std::uint64_t AttemptSecretOf(const std::vector<std::uint8_t>& datagram)
{
    const std::size_t at = ProofOffset(datagram);
    return at != 0 && datagram.size() >= at + 8 ? GX4::LoadU64(datagram.data() + at) : 0;
}

// `datagram` with `secret` written at `at` (where an answer to a join carries the attempt's).
inline std::vector<std::uint8_t> WithSecret(std::vector<std::uint8_t> datagram, std::size_t at, std::uint64_t secret)
{
    if (datagram.size() >= at + 8) GX4::StoreU64(datagram.data() + at, secret);
    return datagram;
}

// The attempt's secret of the newest join probe or request piece the node on `fromPort` sent to
// the node on `toPort` (in the network's log): the secret the attempt shows that node; 0 when it
// sent none there.
inline std::uint64_t SentAttemptSecret(const MemoryNetwork& network, std::uint16_t fromPort, std::uint16_t toPort)
{
    std::uint64_t secret = 0;
    for (const auto& sent : network.Log()) {
        if (sent.from.port == fromPort && sent.to.port == toPort && ProofOffset(sent.bytes) != 0) {
            secret = AttemptSecretOf(sent.bytes);
        }
    }
    return secret;
}

// An invitation of the attempt the node on `joinerPort` is making, as the node on `inviterPort`
// it asked sends it.
inline std::vector<std::uint8_t> InvitationOf(const MemoryNetwork& network, std::uint16_t joinerPort, std::uint16_t inviterPort)
{
    return GX4::BuildJoinInvite(SentAttemptSecret(network, joinerPort, inviterPort));
}

inline std::uint32_t JoinTokenOf(const std::vector<std::uint8_t>& datagram)
{
    return GX4::LoadU32(datagram.data() + 20);
}

// The datagram (a join probe or a request piece) carrying `proof` instead of its own.
inline std::vector<std::uint8_t> WithProof(std::vector<std::uint8_t> datagram, const GX4::JoinProof& proof)
{
    const std::size_t at = ProofOffset(datagram);
    if (at == 0 || datagram.size() < at + 20) return datagram;
    GX4::StoreU64(datagram.data() + at, proof.attemptSecret);
    GX4::StoreU32(datagram.data() + at + 8, proof.ticket.issuedAt);
    GX4::StoreU64(datagram.data() + at + 12, proof.ticket.mac);
    return datagram;
}

// The newest address check the node on `nodePort` sent `to` for the attempt `token`, from the
// network's log.
inline std::optional<GX4::JoinProof> LastCheck(const MemoryNetwork& network, std::uint16_t nodePort,
                                               const Host::Ipv4Endpoint& to, std::uint32_t token)
{
    std::optional<GX4::JoinProof> found;
    for (const MemoryNetwork::Sent& sent : network.Log()) {
        if (sent.from.port != nodePort || sent.to.port != to.port || sent.to.address != to.address ||
            sent.bytes.size() != GX4::kAddressCheckBytes ||
            sent.bytes[0] != static_cast<std::uint8_t>(GX4::PacketKind::AddressCheck) ||
            GX4::LoadU32(sent.bytes.data() + 4) != token) {
            continue;
        }
        found = GX4::ReadAddressCheck(sent.bytes.data());
    }
    return found;
}

// Sends a join probe or request piece as a joiner that hears at `from` does: once, to draw the
// node's ticket, and again echoing it. The first is delivered at once (the network is pumped);
// the echo is queued like an Inject. Without a ticket (the node sent none) only the first goes.
inline bool InjectProven(MemoryNetwork& network, const Host::Ipv4Endpoint& from, std::uint16_t toPort,
                         const std::vector<std::uint8_t>& datagram)
{
    const std::uint32_t token = JoinTokenOf(datagram);
    std::optional<GX4::JoinProof> proof = LastCheck(network, toPort, from, token);
    // A ticket of the manual clock's last seconds is still taken (it lasts 8 s by default).
    if (!proof || network.Now() - proof->ticket.issuedAt > 2000) {
        network.Inject(from, toPort, datagram);
        network.Pump();
        proof = LastCheck(network, toPort, from, token);
        if (!proof) return false;
    }
    network.Inject(from, toPort, WithProof(datagram, *proof));
    return true;
}

// The same for senders that repeat themselves many times: the tickets drawn are kept (for one
// network and one node), so the network's log is read only when a ticket is drawn.
class ProofCache {
public:
    void Inject(MemoryNetwork& network, const Host::Ipv4Endpoint& from, std::uint16_t toPort,
                const std::vector<std::uint8_t>& datagram)
    {
        const Key key{from.address, from.port, toPort, JoinTokenOf(datagram)};
        const auto found = proofs_.find(key);
        if (found == proofs_.end() || network.Now() - found->second.ticket.issuedAt > 2000) {
            network.Inject(from, toPort, datagram);
            network.Pump();
            const std::optional<GX4::JoinProof> proof = LastCheck(network, toPort, from, key.token);
            if (!proof) return;
            proofs_[key] = *proof;
        }
        network.Inject(from, toPort, WithProof(datagram, proofs_[key]));
    }

private:
    struct Key {
        std::uint32_t address;
        std::uint16_t port;
        std::uint16_t toPort;
        std::uint32_t token;
        bool operator<(const Key& o) const
        {
            return std::tie(address, port, toPort, token) < std::tie(o.address, o.port, o.toPort, o.token);
        }
    };
    std::map<Key, GX4::JoinProof> proofs_;
};

}  // namespace NetTest
