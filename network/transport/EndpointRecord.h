#pragma once

#include "host/udp/DatagramLink.h"

#include <array>
#include <compare>
#include <cstdint>

namespace GX4 {

// A peer's address as it travels: the 28-byte socket-address layout. Family (little-endian)
// 2 = IPv4 or 23 = IPv6; port and address in network order.
struct EndpointRecord {
    static constexpr std::size_t kBytes = 28;
    static constexpr std::uint16_t kFamilyIpv4 = 2;
    static constexpr std::uint16_t kFamilyIpv6 = 23;

    std::array<std::uint8_t, kBytes> bytes{};

    static EndpointRecord Ipv4(std::uint32_t address, std::uint16_t port);
    static EndpointRecord From(const Host::Ipv4Endpoint& endpoint) { return Ipv4(endpoint.address, endpoint.port); }
    static EndpointRecord Read(const std::uint8_t* source);
    void Write(std::uint8_t* target) const;

    std::uint16_t Family() const;
    std::uint16_t Port() const;
    bool IsIpv4() const { return Family() == kFamilyIpv4; }
    // Only meaningful for IPv4 records.
    Host::Ipv4Endpoint ToIpv4() const;

    // Equal family, address, port (and scope for IPv6); the other bytes do not count.
    bool SameAs(const EndpointRecord& other) const;
    // Equal family and address (and scope for IPv6), whatever the ports.
    bool SameAddress(const EndpointRecord& other) const;
    // A total order over the same fields, for maps keyed by endpoint.
    bool operator<(const EndpointRecord& other) const;
};

}  // namespace GX4
