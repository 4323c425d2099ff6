#pragma once

#include "core/script/bind/Object.h"

#include <squirrel.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Tables on their way to and from a peer, in the memory-blob form (raw length, zlib stream), and
// the bodies of replicated-table updates. The sender refuses what the peer's reader would refuse,
// and the reader says what it refuses, so no table turns into an empty one in silence and no
// damaged update is taken. Tables: game thread (they use its script machine); InflateUpdate and
// SayRefused: any thread.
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

// The same for a script message's blob, which is never empty (an empty table still carries its
// raw length): an empty one is refused as cut short.
std::optional<Sqrat::Object> NewMessageTable(HSQUIRRELVM v, const std::vector<std::uint8_t>& blob, const std::string& where);

Sqrat::Object EmptyTable(HSQUIRRELVM v);

// The raw data of a table update's body (u16 raw length, zlib stream) when it is whole: false,
// with why in refusal, when the body is cut, states fewer bytes than a version and the end marker
// take or more than its stream could hold, or its stream does not inflate to exactly that length.
bool InflateUpdate(const std::uint8_t* body, std::uint32_t length, std::vector<std::uint8_t>& raw,
                   std::string& refusal);

// Says on the script error log that the peer's `what` ("table", "table update") is refused and
// why, naming where it arrived.
void SayRefused(const std::string& where, const std::string& what, const std::string& refusal);

}  // namespace Orrery::PeerTableBody
