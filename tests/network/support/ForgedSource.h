#pragma once

#include "host/udp/DatagramLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace NetTest {

// Sends one UDP datagram whose IPv4 source is `from`, as an outsider who forges a player's
// address would. Needs a raw socket (root or CAP_NET_RAW): false when the system refuses one.
inline bool SendFromForgedSource(const Host::Ipv4Endpoint& from, const Host::Ipv4Endpoint& to,
                                 const std::vector<std::uint8_t>& payload)
{
    const int raw = socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
    if (raw < 0) return false;
    std::vector<std::uint8_t> packet(28 + payload.size(), 0);
    const auto put16 = [&](std::size_t at, std::uint16_t v) {
        packet[at] = static_cast<std::uint8_t>(v >> 8);
        packet[at + 1] = static_cast<std::uint8_t>(v);
    };
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, static_cast<std::uint16_t>(v >> 16));
        put16(at + 2, static_cast<std::uint16_t>(v));
    };
    packet[0] = 0x45;  // IPv4, 20-byte header; the system fills in the id and the checksum
    put16(2, static_cast<std::uint16_t>(packet.size()));
    packet[8] = 64;
    packet[9] = IPPROTO_UDP;
    put32(12, from.address);
    put32(16, to.address);
    put16(20, from.port);
    put16(22, to.port);
    put16(24, static_cast<std::uint16_t>(8 + payload.size()));  // checksum 0: none, as IPv4 allows
    std::memcpy(packet.data() + 28, payload.data(), payload.size());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(to.port);
    address.sin_addr.s_addr = htonl(to.address);
    const ssize_t sent =
        sendto(raw, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(raw);
    return sent == static_cast<ssize_t>(packet.size());
}

}  // namespace NetTest
