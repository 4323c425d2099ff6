#include "network/node/NetworkTableDst.h"

#include "core/files/LittleEndian.h"
#include "core/files/ByteCursor.h"
#include "core/script/bind/Sqrat.h"
#include "network/node/NetworkLimits.h"
#include "network/node/NetworkTableSrc.h"
#include "network/node/PeerTableBody.h"
#include "network/node/ScriptString.h"

#include <cstring>

namespace Orrery {

namespace {

constexpr std::uint8_t kEnd = static_cast<std::uint8_t>(ReplicaType::End);

std::size_t CostOf(const std::string& name, const NetworkTableDst::Slot& slot)
{
    return NetworkTableDst::SlotBytes(name.size(), slot.bytes.size());
}

NetworkTableDst* SelfOf(HSQUIRRELVM v)
{
    return Sqrat::GetInstance<NetworkTableDst>(v, 1);
}

// Writes to a replica are accepted and dropped; the call answers the value.
SQInteger ScriptIgnore(HSQUIRRELVM v)
{
    sq_push(v, 3);
    return 1;
}

SQInteger ScriptGet(HSQUIRRELVM v)
{
    NetworkTableDst* self = SelfOf(v);
    std::string name;
    if (self == nullptr || !StringAt(v, 2, name)) {
        sq_pushnull(v);
        return sq_throwobject(v);
    }
    self->Push(v, name);
    return 1;
}

}  // namespace

NetworkTableDst::NetworkTableDst(HSQUIRRELVM v)
{
    AttachSystem(v);
}

bool NetworkTableDst::ParseUpdate(const std::uint8_t* body, std::uint32_t length, Update& update, std::string* refusal)
{
    std::string why;
    const auto refuse = [&](std::string reason) {
        if (refusal != nullptr) *refusal = std::move(reason);
        return false;
    };
    std::vector<std::uint8_t> raw;
    if (!PeerTableBody::InflateUpdate(body, length, raw, why)) return refuse(std::move(why));
    const std::string rawBytes = "its " + std::to_string(raw.size()) + " bytes";
    // Entries are named by their place: a peer's names may hold any bytes.
    const auto entry = [&] { return "entry " + std::to_string(update.entries.size() + 1); };

    std::vector<std::pair<std::string, Slot>>& entries = update.entries;
    entries.clear();
    update.version = GX4::LoadU32(raw.data());
    std::size_t at = 4;
    // Entries while more than the end marker remains; a type code of 5 also ends them.
    bool ended = false;
    while (at + 1 < raw.size()) {
        const std::uint8_t nameLength = raw[at];
        if (at + 1 + nameLength + 1 > raw.size()) return refuse("damaged: " + entry() + " runs past " + rawBytes);
        std::string name(raw.begin() + static_cast<std::ptrdiff_t>(at + 1),
                         raw.begin() + static_cast<std::ptrdiff_t>(at + 1 + nameLength));
        at += 1 + nameLength;
        Slot slot;
        slot.type = raw[at++];
        if (slot.type == kEnd) {
            ended = true;
            break;
        }
        std::size_t valueBytes = 0;
        if (slot.type <= static_cast<std::uint8_t>(ReplicaType::Bool)) {
            valueBytes = 4;
        } else if (slot.type == static_cast<std::uint8_t>(ReplicaType::String)) {
            if (at >= raw.size()) return refuse("damaged: " + entry() + " runs past " + rawBytes);
            valueBytes = raw[at++];
        } else if (slot.type != static_cast<std::uint8_t>(ReplicaType::None)) {
            // A type no writer sends: the body is not a table update.
            return refuse("damaged: " + entry() + " has the type code " + std::to_string(slot.type) +
                          ", which no writer sends");
        }
        if (at + valueBytes > raw.size()) return refuse("damaged: " + entry() + " runs past " + rawBytes);
        slot.bytes.assign(raw.begin() + static_cast<std::ptrdiff_t>(at),
                          raw.begin() + static_cast<std::ptrdiff_t>(at + valueBytes));
        at += valueBytes;
        entries.emplace_back(std::move(name), std::move(slot));
    }
    // A body that breaks off after an entry is not whole, whatever its entries say.
    if (!ended && (at + 1 != raw.size() || raw[at] != kEnd))
        return refuse("damaged: its entries do not end with the end marker");
    return true;
}

NetworkTableDst::Applied NetworkTableDst::ApplyUpdate(const std::uint8_t* body, std::uint32_t length, std::string* refusal)
{
    // Parsed whole before the replica is touched: a body that does not parse changes nothing.
    Update update;
    if (!ParseUpdate(body, length, update, refusal)) return Applied::Malformed;
    // A later entry of a name replaces an earlier one, so only the last of each counts.
    std::unordered_map<std::string, Slot> incoming;
    for (auto& [name, slot] : update.entries) incoming[std::move(name)] = std::move(slot);
    std::lock_guard guard(lock_);
    // Datagrams may arrive out of order: an older update would undo newer values. Versions are
    // compared as serial numbers (a difference past half the range means older), so that no
    // single number, 0xFFFFFFFF included, can put the replica beyond every later update.
    if (static_cast<std::int32_t>(update.version - version_) < 0) return Applied::Stale;
    std::size_t bytes = bytes_;
    for (const auto& [name, slot] : incoming) {
        const auto found = slots_.find(name);
        if (found != slots_.end()) bytes -= CostOf(name, found->second);
        bytes += CostOf(name, slot);
    }
    if (bytes > NetworkLimits::kLargestPeerTable) return Applied::TooLarge;
    version_ = update.version;
    bytes_ = bytes;
    lastApplied_.assign(body, body + length);
    for (auto& [name, slot] : incoming) slots_[name] = std::move(slot);
    return Applied::Yes;
}

bool NetworkTableDst::HoldsCopy(std::uint32_t version, const std::uint8_t* body, std::uint32_t length)
{
    std::lock_guard guard(lock_);
    return version == version_ && !lastApplied_.empty() && length == lastApplied_.size() &&
           std::memcmp(body, lastApplied_.data(), length) == 0;
}

std::uint32_t NetworkTableDst::Version()
{
    std::lock_guard guard(lock_);
    return version_;
}

std::size_t NetworkTableDst::Bytes()
{
    std::lock_guard guard(lock_);
    return bytes_;
}

void NetworkTableDst::Clear()
{
    std::lock_guard guard(lock_);
    version_ = 0;
    bytes_ = 0;
    slots_.clear();
    lastApplied_.clear();
    refusalTold_ = false;
}

void NetworkTableDst::Push(HSQUIRRELVM v, const std::string& name)
{
    std::lock_guard guard(lock_);
    const auto found = slots_.find(name);
    if (found == slots_.end() || (found->second.type != static_cast<std::uint8_t>(ReplicaType::String) &&
                                  found->second.bytes.size() != 4)) {
        sq_pushnull(v);
        return;
    }
    const Slot& slot = found->second;
    switch (static_cast<ReplicaType>(slot.type)) {
    case ReplicaType::Integer:
        sq_pushinteger(v, static_cast<std::int32_t>(GX4::LoadU32(slot.bytes.data())));
        return;
    case ReplicaType::Float: {
        const std::uint32_t bits = GX4::LoadU32(slot.bytes.data());
        float f;
        std::memcpy(&f, &bits, 4);
        sq_pushfloat(v, f);
        return;
    }
    case ReplicaType::Bool:
        sq_pushbool(v, GX4::LoadU32(slot.bytes.data()) != 0 ? SQTrue : SQFalse);
        return;
    case ReplicaType::String:
        // An empty vector has no data pointer, and a null pointer would push null, not "".
        sq_pushstring(v, slot.bytes.empty() ? "" : reinterpret_cast<const SQChar*>(slot.bytes.data()),
                      static_cast<SQInteger>(slot.bytes.size()));
        return;
    default:
        sq_pushnull(v);
        return;
    }
}

void NetworkTableDst::RegisterScript(Sqrat::Table& table)
{
    HSQUIRRELVM v = table.GetVM();
    Sqrat::Class<NetworkTableDst, Sqrat::SharedPoolAllocator<NetworkTableDst>> replica(v, "NetworkTableDst");
    replica.SetMemberLookup(&ScriptGet).SquirrelFunc("_set", &ScriptIgnore).SquirrelFunc("_newslot", &ScriptIgnore);
}

}  // namespace Orrery
