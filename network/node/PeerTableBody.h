#pragma once

#include "core/script/bind/Object.h"

#include <squirrel.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Tables on their way to and from a peer, in the memory-blob form (raw length, zlib stream). The
// sender refuses what the peer's reader would refuse, and the reader says what it refuses, so no
// table turns into an empty one in silence. Game thread (they use its script machine).
namespace Orrery::PeerTableBody {

struct Packed {
    std::uint32_t length = 0;  // of the blob written; 0 when it is not sent
    // Why it is not sent, beginning with the subject given to Pack; "" when it is, or when the
    // value is not a table (nothing to send).
    std::string refusal;
    // The refusal is of a value the format cannot carry (rather than of a size).
    bool cannotCarry = false;
};

// Packs table into destination as a peer reads it. Refused, with the reason, when a value cannot
// be carried or is nested past the reader's depth, when the body passes
// NetworkLimits::kLargestPeerTable bytes, or when the blob passes capacity (`room` says what
// holds it, as in "one message holds").
Packed Pack(HSQUIRRELVM v, const HSQOBJECT& table, std::uint8_t* destination, std::uint32_t capacity,
            const std::string& subject, const std::string& room);

// The same into blob, sized to what is written (empty when nothing is).
Packed PackToVector(HSQUIRRELVM v, const HSQOBJECT& table, std::vector<std::uint8_t>& blob, std::uint32_t capacity,
                    const std::string& subject, const std::string& room);

// Reads a peer's blob into target (a table). False when the reader refuses it (a body past
// NetworkLimits::kLargestPeerTable bytes, nested past the reader's depth, or not whole: cut, not
// inflating to its stated length, or with a count or length past its bytes): target is then
// unchanged and the refusal reported on the script error log, naming where the blob arrived
// ("network ReceiveFromParent").
bool Fill(HSQUIRRELVM v, const std::vector<std::uint8_t>& blob, const HSQOBJECT& target, const std::string& where);

// A new table of a peer's blob; nothing when Fill refuses the blob.
std::optional<Sqrat::Object> NewTable(HSQUIRRELVM v, const std::vector<std::uint8_t>& blob, const std::string& where);

Sqrat::Object EmptyTable(HSQUIRRELVM v);

}  // namespace Orrery::PeerTableBody
