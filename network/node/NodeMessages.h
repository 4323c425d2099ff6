#pragma once

#include "network/node/NetworkLimits.h"

#include <cstdint>

// The node messages: the kind in the first byte, and where each kind keeps its fields. Every
// multi-byte field is little-endian; bytes not named here are reserved (sent as zero, ignored).
// The node, its sessions and the tests read and write messages only through these names.
namespace Orrery::NodeMessages {

enum Kind : std::uint8_t {
    TableAck = 0,
    TableUpdate = 1,
    InputSessionStart = 4,
    InputFrames = 7,
    InputPeerRetired = 9,
    StreamRequest = 10,
    StreamHeader = 11,
    StreamInput = 12,
    StreamEnd = 13,
    SyncMessage = 14,
    Ack = 15,
};

// Shared by every kind: the kind, and for the 8-byte kinds (TableAck, TableUpdate, StreamEnd,
// SyncMessage, Ack) the one u32 they carry (a table version, a sequence number, a match id).
inline constexpr std::uint32_t kKindAt = 0;
inline constexpr std::uint32_t kWordAt = 4;
inline constexpr std::uint32_t kHeaderBytes = NetworkLimits::kMessageHeaderBytes;

// InputSessionStart, server to child.
struct SessionStartFields {
    static constexpr std::uint32_t kDeviceCountAt = 1;
    static constexpr std::uint32_t kReceiverIndexAt = 2;
    static constexpr std::uint32_t kIdAt = 4;
    static constexpr std::uint32_t kBytes = 8;
};

// InputFrames, between the peers of a match: the sender's last five words, then one count a
// device (for the sender's own device, hi: the words sent end there).
struct FramesFields {
    static constexpr std::uint32_t kSenderAt = 1;
    static constexpr std::uint32_t kWordsAt = 2;
    static constexpr std::uint32_t kIdAt = 12;
    static constexpr std::uint32_t kCountsAt = 16;
    static constexpr std::uint32_t kFixedBytes = 16;
    static constexpr std::uint32_t CountAt(std::uint32_t device) { return kCountsAt + 4 * device; }
    static constexpr std::uint32_t WordAt(std::uint32_t position) { return kWordsAt + 2 * position; }
    static constexpr std::uint32_t Bytes(std::uint32_t devices) { return kFixedBytes + 4 * devices; }
};

// InputPeerRetired: the match and the peer record that retires from it.
struct PeerRetiredFields {
    static constexpr std::uint32_t kIdAt = 4;
    static constexpr std::uint32_t kPeerAt = 8;
    static constexpr std::uint32_t kBytes = 12;
};

// StreamRequest, spectator to parent: without a match the fragment wanted, with one the words
// held of each device.
struct StreamRequestFields {
    static constexpr std::uint32_t kIdAt = 4;
    static constexpr std::uint32_t kFragmentAt = 8;
    static constexpr std::uint32_t kCountsAt = 12;
    static constexpr std::uint32_t kFixedBytes = 12;
    static constexpr std::uint32_t CountAt(std::uint32_t device) { return kCountsAt + 4 * device; }
    static constexpr std::uint32_t Bytes(std::uint32_t devices) { return kFixedBytes + 4 * devices; }
};

// StreamHeader, parent to spectator: one piece of the header blob. The edition tells the
// headers a parent cut for one match apart (it may stream the match again with other userdata);
// 0 from a parent that does not number them.
struct StreamHeaderFields {
    static constexpr std::uint32_t kDeviceCountAt = 1;
    static constexpr std::uint32_t kEditionAt = 2;
    static constexpr std::uint32_t kIdAt = 4;
    static constexpr std::uint32_t kIndexAt = 8;
    static constexpr std::uint32_t kCountAt = 9;
    static constexpr std::uint32_t kStartAt = 10;
    static constexpr std::uint32_t kEndAt = 12;
    static constexpr std::uint32_t kTotalAt = 14;
    static constexpr std::uint32_t kPieceAt = 16;
    static constexpr std::uint32_t kFixedBytes = 16;
};

// StreamInput, parent to spectator: per device u32 from, u32 to and the words from .. to - 1.
// A match of more devices than one message holds is cut into several, each naming its first.
struct StreamInputFields {
    static constexpr std::uint32_t kDeviceCountAt = 1;
    static constexpr std::uint32_t kFirstDeviceAt = 2;
    static constexpr std::uint32_t kIdAt = 4;
    static constexpr std::uint32_t kRangesAt = 8;
    static constexpr std::uint32_t kFixedBytes = 8;
    static constexpr std::uint32_t kRangeBytes = 8;
};

// StreamEnd: the match whose stream is whole.
struct StreamEndFields {
    static constexpr std::uint32_t kIdAt = 4;
    static constexpr std::uint32_t kBytes = 8;
};

}  // namespace Orrery::NodeMessages
