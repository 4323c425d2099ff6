/*
 * Keeps the node's own replicated table and packs its changes for peers. Script writes come
 * through the _set and _newslot metamethods to Set and NewSlot. These check that the value fits a
 * table update, encode it into a Slot, advance the table's version and stamp the slot with it. The
 * bytes the table would take on a replica are counted against the same bound NetworkTableDst
 * applies. Senders ask for what changed after a version: RawSince lays the entries out, PackRaw
 * prefixes the raw length and compresses, and UpdateSince keeps packed bodies per base version.
 * All slot state is kept under lock_, and Changed runs while it is held.
 */
#include "network/node/NetworkTableSrc.h"

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/ByteCursor.h"
#include "core/script/bind/Sqrat.h"
#include "core/system/ISystem.h"
#include "network/node/NetworkLimits.h"
#include "network/node/NetworkTableDst.h"
#include "network/node/ScriptString.h"
#include "network/transport/UDP.h"

#include <cstring>

namespace Orrery {

namespace {

// The last byte of every raw update, which NetworkTableDst::ParseUpdate requires before it accepts
// the body.
constexpr std::uint8_t kEndMarker = static_cast<std::uint8_t>(ReplicaType::End);
// A name or a string is preceded by its length in one byte; a whole update by its raw length in two.
constexpr std::size_t kLongestReplicaText = 255;
constexpr std::size_t kLargestRawUpdate = 0xFFFF;
// What one message carries of an update after its header.
constexpr std::uint32_t kLargestUpdateBody = NetworkLimits::kLargestMessage - NetworkLimits::kMessageHeaderBytes;
// Updates kept packed at one version: one a link, at most.
constexpr std::size_t kMostPackedUpdates = GX4::UDP::kMostChildren + 1;

bool IsNumber(SQObjectType type)
{
    return type == OT_INTEGER || type == OT_FLOAT;
}

// Integers and floats are compared as doubles, so Set of 1.0 on a slot holding 1 counts as the
// same value and keeps the slot as it is, typed Integer.
double NumberOf(const HSQOBJECT& o)
{
    return o._type == OT_INTEGER ? static_cast<double>(o._unVal.nInteger) : static_cast<double>(o._unVal.fFloat);
}

// The machine's equality for the values a table replicates; other values are equal only when
// they are the same object.
bool SameValue(HSQUIRRELVM v, const Sqrat::Object& a, const Sqrat::Object& b)
{
    const HSQOBJECT& x = a.GetObject();
    const HSQOBJECT& y = b.GetObject();
    if (IsNumber(x._type) && IsNumber(y._type)) {
        return NumberOf(x) == NumberOf(y);
    }
    if (x._type != y._type) {
        return false;
    }
    // Strings are compared by their bytes; both are pushed and both popped, so the stack is left
    // as it was found.
    if (x._type == OT_STRING) {
        std::string s;
        std::string t;
        sq_pushobject(v, x);
        StringAt(v, -1, s);
        sq_pushobject(v, y);
        StringAt(v, -1, t);
        sq_pop(v, 2);
        return s == t;
    }
    if (x._type == OT_BOOL) {
        return x._unVal.nInteger == y._unVal.nInteger;
    }
    // Null equals null; tables, arrays and other reference values are equal only when they share
    // one object.
    return x._type == OT_NULL || x._unVal.pRefCounted == y._unVal.pRefCounted;
}

Sqrat::Object ObjectAt(HSQUIRRELVM v, SQInteger idx)
{
    return Sqrat::Object::FromStack(v, idx);
}

NetworkTableSrc* SelfOf(HSQUIRRELVM v)
{
    return Sqrat::GetInstance<NetworkTableSrc>(v, 1);
}

bool NameOf(HSQUIRRELVM v, std::string& name)
{
    return StringAt(v, 2, name);
}

// Why a table update could not carry the slot as it is (its lengths are one byte, its integers
// 32 bits), or "" when it can. Refused when set, so that no peer sees a changed value.
std::string Unreplicable(HSQUIRRELVM v, const std::string& name, const HSQOBJECT& value)
{
    // One length byte cannot say more than 255, so a longer name is refused rather than having its
    // length wrap.
    if (name.size() > kLongestReplicaText) {
        return "the name is " + std::to_string(name.size()) + " bytes; a table update carries at most " +
               std::to_string(kLongestReplicaText);
    }
    // An integer outside 32 bits is refused here, because Store would otherwise cut it silently to
    // its low 32 bits.
    if (value._type == OT_INTEGER && (value._unVal.nInteger < INT32_MIN || value._unVal.nInteger > INT32_MAX)) {
        return "the integer " + std::to_string(value._unVal.nInteger) + " does not fit a table update's 32 bits";
    }
    if (value._type == OT_STRING) {
        std::string text;
        sq_pushobject(v, value);
        StringAt(v, -1, text);
        sq_pop(v, 1);
        if (text.size() > kLongestReplicaText) {
            return "the string is " + std::to_string(text.size()) + " bytes; a table update carries at most " +
                   std::to_string(kLongestReplicaText);
        }
    }
    return "";
}

SQInteger RefuseSlot(HSQUIRRELVM v, const std::string& name, const std::string& why)
{
    // The name is cut to 64 bytes so that a long refused name cannot bloat the error text.
    return Sqrat::RaiseError(v, "table_this." + name.substr(0, 64) + " is not set: " + why);
}

// Raw: metamethods of the replicated table (_get answers a missing member by throwing null).
SQInteger ScriptNewSlot(HSQUIRRELVM v)
{
    std::string name;
    NetworkTableSrc* self = SelfOf(v);
    if (self == nullptr || !NameOf(v, name)) return Sqrat::RaiseError(v, "Invalid arguments.");
    // Returns nothing on success; a refused value raises an error and leaves the slot, version and
    // byte count untouched.
    if (const std::string why = self->NewSlot(name, ObjectAt(v, 3)); !why.empty()) return RefuseSlot(v, name, why);
    return 0;
}

SQInteger ScriptSet(HSQUIRRELVM v)
{
    std::string name;
    NetworkTableSrc* self = SelfOf(v);
    if (self == nullptr || !NameOf(v, name)) return Sqrat::RaiseError(v, "Invalid arguments.");
    if (const std::string why = self->Set(name, ObjectAt(v, 3)); !why.empty()) return RefuseSlot(v, name, why);
    return 0;
}

SQInteger ScriptGet(HSQUIRRELVM v)
{
    std::string name;
    NetworkTableSrc* self = SelfOf(v);
    if (self == nullptr || !NameOf(v, name)) {
        sq_pushnull(v);
        return sq_throwobject(v);  // no such member
    }
    // A missing name reads as null, not as a thrown null, because Get adds an empty slot of
    // version 0.
    sq_pushobject(v, self->Get(name).GetObject());
    return 1;
}

}  // namespace

NetworkTableSrc::NetworkTableSrc(HSQUIRRELVM v)
{
    AttachSystem(v);
}

NetworkTableSrc::~NetworkTableSrc()
{
    // Releases each stored value from the script system, but only when one was attached.
    if (system) {
        for (auto& entry : slots_) system->DetachScriptObject(entry.second.value);
    }
}

// Integers keep their low 32 bits, floats are narrowed to single precision, bools become 1 or 0
// and strings keep their raw bytes. Any other type is None with no bytes, so only its name reaches
// a peer.
void NetworkTableSrc::Store(Slot& slot, const Sqrat::Object& value)
{
    slot.value = value;
    slot.bytes.clear();
    const HSQOBJECT& o = value.GetObject();
    std::uint8_t word[4];
    switch (o._type) {
    case OT_INTEGER:
        GX4::StoreU32(word, static_cast<std::uint32_t>(o._unVal.nInteger));
        slot.type = ReplicaType::Integer;
        slot.bytes.assign(word, word + 4);
        break;
    case OT_FLOAT: {
        const float f = static_cast<float>(o._unVal.fFloat);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        GX4::StoreU32(word, bits);
        slot.type = ReplicaType::Float;
        slot.bytes.assign(word, word + 4);
        break;
    }
    case OT_BOOL:
        GX4::StoreU32(word, o._unVal.nInteger != 0 ? 1 : 0);
        slot.type = ReplicaType::Bool;
        slot.bytes.assign(word, word + 4);
        break;
    case OT_STRING: {
        HSQUIRRELVM v = value.GetVM();
        std::string text;
        sq_pushobject(v, o);
        StringAt(v, -1, text);
        slot.bytes.assign(text.begin(), text.end());
        sq_pop(v, 1);
        slot.type = ReplicaType::String;
        break;
    }
    default:
        slot.type = ReplicaType::None;
        break;
    }
}

// For example, with bytes_ at 500 and a sent slot "hp" holding an integer, the slot counts 2+4+128
// = 134. The string "abc" counts 2+3+128 = 133, so the total becomes 499. A refused change leaves
// the slot and version_ as they were.
std::string NetworkTableSrc::Change(Slot& slot, const std::string& name, const Sqrat::Object& value)
{
    Slot next;
    Store(next, value);
    // Slots of version 0 were only looked up, never sent.
    const std::size_t before = slot.version != 0 ? NetworkTableDst::SlotBytes(name.size(), slot.bytes.size()) : 0;
    const std::size_t bytes = bytes_ - before + NetworkTableDst::SlotBytes(name.size(), next.bytes.size());
    if (bytes > NetworkLimits::kLargestPeerTable) {
        return "the table would take " + std::to_string(bytes) + " bytes, more than the " +
               std::to_string(NetworkLimits::kLargestPeerTable) + " a peer's replica holds";
    }
    // The slot takes the new version, so any update built since an older version carries it.
    next.version = ++version_;
    slot = std::move(next);
    bytes_ = bytes;
    if (Changed) Changed();
    return "";
}

std::string NetworkTableSrc::NewSlot(const std::string& name, const Sqrat::Object& value)
{
    if (std::string why = Unreplicable(value.GetVM(), name, value.GetObject()); !why.empty()) return why;
    std::lock_guard guard(lock_);
    // Unlike Set, this changes the slot even when the value is the same, so the version always
    // advances.
    return Change(slots_[name], name, value);
}

std::string NetworkTableSrc::Set(const std::string& name, const Sqrat::Object& value)
{
    if (std::string why = Unreplicable(value.GetVM(), name, value.GetObject()); !why.empty()) return why;
    std::lock_guard guard(lock_);
    Slot& slot = slots_[name];
    // An equal value changes nothing, so no version is spent and Changed does not run.
    if (SameValue(value.GetVM(), slot.value, value)) {
        return "";
    }
    return Change(slot, name, value);
}

Sqrat::Object NetworkTableSrc::Get(const std::string& name)
{
    std::lock_guard guard(lock_);
    // operator[] adds an empty slot of version 0 for an unknown name. RawSince never sends such a
    // slot, since 0 is at most any base.
    return slots_[name].value;
}

std::uint32_t NetworkTableSrc::Version()
{
    std::lock_guard guard(lock_);
    return version_;
}

std::uint64_t NetworkTableSrc::Packs()
{
    std::lock_guard guard(lock_);
    return packs_;
}

std::uint32_t NetworkTableSrc::Advance()
{
    std::lock_guard guard(lock_);
    // Advances the version without touching a slot; an update since an older version then holds
    // only the new version and the end marker.
    return ++version_;
}

// Callers hold lock_. The layout is the u32 version, then per entry a name length, the name, a
// type, a string length for strings only, and the value bytes, then the end marker. For example,
// since 3 with one integer slot "hp" at version 4, it builds 4+1+2+1+4+1 = 13 bytes.
std::vector<std::uint8_t> NetworkTableSrc::RawSince(std::uint32_t since)
{
    std::vector<std::uint8_t> raw(4);
    GX4::StoreU32(raw.data(), version_);
    ++packs_;
    for (const auto& [name, slot] : slots_) {
        if (slot.version <= since) continue;
        // Longer names and strings were refused when set.
        raw.push_back(static_cast<std::uint8_t>(name.size()));
        raw.insert(raw.end(), name.begin(), name.end());
        raw.push_back(static_cast<std::uint8_t>(slot.type));
        if (slot.type == ReplicaType::String) raw.push_back(static_cast<std::uint8_t>(slot.bytes.size()));
        raw.insert(raw.end(), slot.bytes.begin(), slot.bytes.end());
    }
    raw.push_back(kEndMarker);
    return raw;
}

namespace {

// The body of raw data: u16 raw length, zlib stream; 0 when it does not fit.
std::uint32_t PackRaw(const std::vector<std::uint8_t>& raw, std::uint8_t* destination, std::uint32_t capacity)
{
    // Two bytes hold the raw length and at least one byte must remain for the compressed stream.
    if (capacity < 3) return 0;
    if (raw.size() > kLargestRawUpdate) return 0;  // its u16 length could not say how long it is
    const std::uint32_t packed = GX4::Compress(raw.data(), static_cast<std::uint32_t>(raw.size()), destination + 2,
                                               capacity - 2);
    if (packed == 0) return 0;
    // The length prefix is written only once compression has fit the room left.
    GX4::StoreU16(destination, static_cast<std::uint16_t>(raw.size()));
    return packed + 2;
}

}  // namespace

std::uint32_t NetworkTableSrc::Serialize(std::uint8_t* destination, std::uint32_t capacity, std::uint32_t since,
                                        std::uint32_t* rawLength)
{
    std::vector<std::uint8_t> raw;
    {
        std::lock_guard guard(lock_);
        raw = RawSince(since);
    }
    // The raw length is reported even when packing fails and 0 is returned, so a caller can say
    // how large the update was.
    if (rawLength != nullptr) *rawLength = static_cast<std::uint32_t>(raw.size());
    return PackRaw(raw, destination, capacity);
}

std::shared_ptr<const NetworkTableSrc::PackedUpdate> NetworkTableSrc::UpdateSince(std::uint32_t since)
{
    std::lock_guard guard(lock_);
    // Links lack few distinct updates; a peer acknowledging ever other versions costs packs, not memory.
    if (packedVersion_ != version_ || packed_.size() >= kMostPackedUpdates) {
        packed_.clear();
        packedVersion_ = version_;
    }
    // operator[] leaves a null entry for a new base version, which is filled below through this
    // reference.
    std::shared_ptr<const PackedUpdate>& kept = packed_[since];
    if (kept) return kept;
    auto update = std::make_shared<PackedUpdate>();
    update->version = version_;
    const std::vector<std::uint8_t> raw = RawSince(since);
    update->rawLength = static_cast<std::uint32_t>(raw.size());
    // Packed into the room of the send buffer, so that one too large for a message says its size.
    std::vector<std::uint8_t> body(NetworkLimits::kSendBufferBytes - NetworkLimits::kMessageHeaderBytes);
    update->packedLength = PackRaw(raw, body.data(), static_cast<std::uint32_t>(body.size()));
    // An update that does not pack, or exceeds one message's body, keeps an empty body;
    // packedLength still tells how large it packed when it fit the send buffer.
    if (update->packedLength != 0 && update->packedLength <= kLargestUpdateBody) {
        body.resize(update->packedLength);
        update->body = std::move(body);
    }
    kept = std::move(update);
    return kept;
}

void NetworkTableSrc::RegisterScript(Sqrat::Table& table)
{
    HSQUIRRELVM v = table.GetVM();
    Sqrat::Class<NetworkTableSrc, Sqrat::SharedPoolAllocator<NetworkTableSrc>> source(v, "NetworkTableSrc");
    // Routes member reads, writes and new slots from scripts to ScriptGet, ScriptSet and
    // ScriptNewSlot.
    source.SetMemberLookup(&ScriptGet).SquirrelFunc("_set", &ScriptSet).SquirrelFunc("_newslot", &ScriptNewSlot);
}

}  // namespace Orrery
