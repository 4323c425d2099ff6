#pragma once

#include <cstdint>

// What the udp_datagram target reads besides datagrams; its seeds write the same.
namespace UdpDatagramInput {

// Sender bytes that name a step of the transport's owner instead of a datagram.
inline constexpr std::uint8_t kRejoin = 0xF0;     // Reconnect
inline constexpr std::uint8_t kJoinAgain = 0xF1;  // Connect to the same server
// The bytes after the first are one datagram sent from as many ports as the first byte says,
// each its own (from kManyPortsBase on), the clock moving 1 ms between them.
inline constexpr std::uint8_t kFromManyPorts = 0xF2;
inline constexpr std::uint16_t kManyPortsBase = 7300;
// How far the target's clock moves with each datagram (milliseconds); it starts at 1.
inline constexpr std::uint32_t kStepMs = 50;

}  // namespace UdpDatagramInput
