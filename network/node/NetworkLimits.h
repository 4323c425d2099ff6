#pragma once

#include <cstddef>
#include <cstdint>

// What a node and its sessions allow a peer: the sizes of node messages, how much of a peer's
// tables and input a node holds, and how far back it remembers the peer's messages. One place,
// so the node, its sessions and its table files agree on every bound.
namespace Orrery::NetworkLimits {

// Every node message starts with a type byte and a sequence number, padded to 8 bytes.
inline constexpr std::uint32_t kMessageHeaderBytes = 8;
// Payloads of this size or more never cross the transport.
inline constexpr std::uint32_t kLargestMessage = 1279;
inline constexpr std::size_t kSendBufferBytes = 16384;
// Tables from peers stay within this many bytes: a message's table inflates to at most this,
// and a replica never holds more (NetworkTableDst counts its slots).
inline constexpr std::uint32_t kLargestPeerTable = 1024000;
// A message's horizon, counted in the messages its sender numbers on the link: the sender numbers
// at most this many from the oldest one still awaiting its answer on, and the receiver knows a
// message as taken until it has taken this many later ones, so it still knows every message whose
// copies are still sent. Counted so, both ends keep it whatever their tick rates and however late
// a copy comes.
inline constexpr std::size_t kMessageHorizon = 4096;
// A node that takes a link back to the same peer moves its sequence numbers on this far first, so
// the peer tells the ended link's late messages (within half of it of the last the peer took)
// from the new link's.
inline constexpr std::uint32_t kRejoinSequenceGap = 1u << 20;
// How far a peer's input words may run ahead of the node's play, per device (about a minute
// at 60 steps a second). Honest play never comes near it; a peer sending words ever further
// ahead no longer grows the node's memory.
inline constexpr std::uint32_t kMostWordsAhead = 4096;

}  // namespace Orrery::NetworkLimits
