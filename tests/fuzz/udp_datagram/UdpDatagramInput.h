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
// The bytes after the first are a join probe or a request piece sent from the port the first byte
// names (as a sender byte), echoing the ticket of the last address check the target sent that port,
// as a joiner that hears there does (sent as it is when there was none). The datagram's own attempt
// secret stays: one of another attempt echoes a ticket that is not its own.
inline constexpr std::uint8_t kProven = 0xF3;
// The bytes after the first are an answer to the target's own join (an invitation, an
// introduction, an acceptance, a rejection, a redirect, an address check) from the port the first
// byte names, carrying the secret the target's present attempt showed that port, as a node it
// asked does.
inline constexpr std::uint8_t kAnswering = 0xF4;
// A secret a child's datagram carries (a probe, a probe's answer, data, a leave notice, the claim
// of a request) that stands for the secret of the link the target gave that sender's port in its
// last acceptance: the target draws it, so the input cannot know it. Its last byte, 1, makes the
// target probe nothing.
inline constexpr std::uint64_t kLinkSecretMark = 0x01000000C41D0000ull;
// How far the target's clock moves with each datagram (milliseconds); it starts at 1.
inline constexpr std::uint32_t kStepMs = 50;

}  // namespace UdpDatagramInput
