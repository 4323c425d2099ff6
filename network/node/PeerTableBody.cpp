/*
 * Wraps the table blob codec for peer traffic. Pack turns the codec's fault into a refusal text
 * that begins with the caller's subject. Fill and the table makers refuse oversized or damaged
 * blobs and report them through SayRefused. InflateUpdate checks a table update's two-byte length
 * header before inflating it. A refused blob is reported rather than turned into an empty table.
 */
#include "network/node/PeerTableBody.h"

#include "core/files/LittleEndian.h"
#include "core/files/StatedInflate.h"
#include "core/files/data/TableMemoryBlob.h"
#include "core/script/ScriptErrorLog.h"
#include "network/node/NetworkLimits.h"

namespace Orrery::PeerTableBody {

namespace {

// The u32 raw length at the front of a memory blob, which Fill checks before any inflation.
constexpr std::uint32_t kRawLengthBytes = 4;
// A table update states its raw length in two bytes; its raw data holds at least a u32 version
// and the end marker.
constexpr std::uint32_t kUpdateRawLengthBytes = 2;
constexpr std::uint32_t kShortestUpdateRaw = 5;

std::string TooLarge(const std::string& subject, std::uint64_t rawLength)
{
    return subject + " takes " + std::to_string(rawLength) + " bytes, more than the " +
           std::to_string(NetworkLimits::kLargestPeerTable) + " a peer reads";
}

}  // namespace

Packed Pack(HSQUIRRELVM v, const HSQOBJECT& table, std::uint8_t* destination, std::uint32_t capacity,
            const std::string& subject, const std::string& room)
{
    const GX4::PackedTable packed = GX4::PackTable(v, table, destination, capacity, NetworkLimits::kLargestPeerTable);
    Packed result;
    result.length = packed.length;
    // Only CannotCarry sets cannotCarry; size faults get refusals built here from rawLength, so
    // callers can tell a bad value from a big one.
    switch (packed.fault) {
    case GX4::TableBlobFault::None:
    case GX4::TableBlobFault::NotATable:
        break;
    case GX4::TableBlobFault::CannotCarry:
        result.refusal = packed.refusal;
        result.cannotCarry = true;
        break;
    case GX4::TableBlobFault::TooLarge:
        result.refusal = TooLarge(subject, packed.rawLength);
        break;
    case GX4::TableBlobFault::DoesNotFit:
        // With subject "the message", rawLength 900, capacity 512 and room "one message holds",
        // this reads "the message of 900 bytes packs to more than the 512 bytes one message
        // holds".
        result.refusal = subject + " of " + std::to_string(packed.rawLength) + " bytes packs to more than the " +
                         std::to_string(capacity) + " bytes " + room;
        break;
    }
    return result;
}

Packed PackToVector(HSQUIRRELVM v, const HSQOBJECT& table, std::vector<std::uint8_t>& blob, std::uint32_t capacity,
                    const std::string& subject, const std::string& room)
{
    // Sized to capacity so Pack writes straight into it, then cut to the length Pack reports.
    blob.resize(capacity);
    Packed packed = Pack(v, table, blob.data(), capacity, subject, room);
    blob.resize(packed.length);
    return packed;
}

bool Fill(HSQUIRRELVM v, const std::vector<std::uint8_t>& blob, const HSQOBJECT& target, const std::string& where)
{
    std::string refusal;
    // Peers may state any raw size: tables from them stay small.
    if (blob.size() > kRawLengthBytes && GX4::LoadU32(blob.data()) > NetworkLimits::kLargestPeerTable) {
        refusal = TooLarge("it", GX4::LoadU32(blob.data()));
    } else if (!GX4::DecompressTableFromVector(v, blob, target, &refusal)) {
        // The decompressor's reason is prefixed with "it is", so the report reads "the peer's
        // table is refused: it is <reason>".
        refusal = "it is " + refusal;
    } else {
        return true;
    }
    SayRefused(where, "table", refusal);
    return false;
}

std::optional<Sqrat::Object> NewTable(HSQUIRRELVM v, const std::vector<std::uint8_t>& blob, const std::string& where)
{
    // The table is made first so Fill has a target; on a refusal it is dropped and nothing is
    // returned.
    Sqrat::Object table = EmptyTable(v);
    if (!Fill(v, blob, table.GetObject(), where))
        return std::nullopt;
    return table;
}

std::optional<Sqrat::Object> NewMessageTable(HSQUIRRELVM v, const std::vector<std::uint8_t>& blob, const std::string& where)
{
    // Only the empty blob is caught here; any other short blob goes to Fill's checks.
    if (blob.empty()) {
        SayRefused(where, "table", "cut short: the message ends before the table's " + std::to_string(kRawLengthBytes) +
                                       " bytes of raw length");
        return std::nullopt;
    }
    return NewTable(v, blob, where);
}

Sqrat::Object EmptyTable(HSQUIRRELVM v)
{
    // The table is created on the VM stack, referenced by a Sqrat::Object, then popped, so the
    // stack is left as it was found.
    sq_newtable(v);
    Sqrat::Object table = Sqrat::Object::FromStack(v, -1);
    sq_pop(v, 1);
    return table;
}

bool InflateUpdate(const std::uint8_t* body, std::uint32_t length, std::vector<std::uint8_t>& raw, std::string& refusal)
{
    raw.clear();
    // Refusals come in order: fewer than 2 bytes, exactly 2 with no stream, then a stated length
    // under 5. A body of length 1 reports "ends after 1 of the 2 bytes".
    if (body == nullptr || length < kUpdateRawLengthBytes) {
        refusal = "cut short: it ends after " + std::to_string(body == nullptr ? 0 : length) + " of the " +
                  std::to_string(kUpdateRawLengthBytes) + " bytes of its raw length";
        return false;
    }
    if (length == kUpdateRawLengthBytes) {
        refusal = "cut short: it ends after its raw length";
        return false;
    }
    // The stated length is a u16, so an update never states more than 65535 raw bytes.
    // InflateStated is handed that length as the one the stream must produce.
    const std::uint32_t rawLength = GX4::LoadU16(body);
    if (rawLength < kShortestUpdateRaw) {
        refusal = "damaged: its stated " + std::to_string(rawLength) + " bytes are fewer than the " +
                  std::to_string(kShortestUpdateRaw) + " of a version and the end marker";
        return false;
    }
    return GX4::InflateStated(body + kUpdateRawLengthBytes, length - kUpdateRawLengthBytes, rawLength, raw, refusal);
}

void SayRefused(const std::string& where, const std::string& what, const std::string& refusal)
{
    // Every refusal goes out under where as "the peer's <what> is refused: <reason>".
    ReportScriptError(where, "the peer's " + what + " is refused: " + refusal);
}

}  // namespace Orrery::PeerTableBody
