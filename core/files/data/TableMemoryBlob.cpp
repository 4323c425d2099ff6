/*
 * Turns a script table into a blob, and back: a 4-byte raw body length followed by the compressed
 * stream of the body. PackTable serialises the table with WriteScriptValue, checks the body
 * against the caller's largest, and compresses it behind the length field. CompressTable runs
 * PackTable with kMaxTableBodyBytes as the largest and returns only the length.
 * CompressTableToVector does the same into a vector sized by CompressBound. DecompressTable checks
 * the stated length before inflating, then hands the body to ReadScriptValue.
 */
#include "core/files/data/TableMemoryBlob.h"

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/StatedInflate.h"
#include "core/files/data/ScriptBlob.h"

#include <algorithm>

namespace GX4 {
namespace {

constexpr std::uint32_t kRawLengthBytes = 4;

// A non-table fails here with no refusal message, so CompressTableToVector then gives 0 and leaves
// refusal as it was.
bool SerialiseTable(HSQUIRRELVM vm, const HSQOBJECT& object, BlobWriter& body, std::string* refusal)
{
    return object._type == OT_TABLE && WriteScriptValue(body, vm, object, refusal);
}

}  // namespace

PackedTable PackTable(HSQUIRRELVM vm, const HSQOBJECT& object, void* destination, std::uint32_t capacity,
                      std::size_t largestRawLength)
{
    PackedTable packed;
    if (object._type != OT_TABLE) {
        packed.fault = TableBlobFault::NotATable;
        return packed;
    }
    BlobWriter body(kInitialTableBodyBytes);
    if (!WriteScriptValue(body, vm, object, &packed.refusal)) {
        packed.fault = TableBlobFault::CannotCarry;
        return packed;
    }
    packed.rawLength = static_cast<std::uint32_t>(body.Size());
    // The body is checked before compressing, so a body the reader would refuse is never written;
    // rawLength is still reported in packed.
    if (body.Size() > largestRawLength) {
        packed.fault = TableBlobFault::TooLarge;
        return packed;
    }
    auto* out = static_cast<std::uint8_t*>(destination);
    // A destination with no room for the 4-byte length is treated like a failed compression and
    // ends as DoesNotFit.
    const std::uint32_t stream =
        destination == nullptr || capacity < kRawLengthBytes
            ? 0
            : Compress(body.Data(), packed.rawLength, out + kRawLengthBytes, capacity - kRawLengthBytes);
    // The raw length alone would read back as an empty table: a table too large is not written.
    if (stream == 0) {
        packed.fault = TableBlobFault::DoesNotFit;
        return packed;
    }
    // The length is stored only once the stream fits, so on any fault this code leaves the
    // destination's first 4 bytes untouched.
    StoreU32(out, packed.rawLength);
    // For example, a 100-byte body that compresses to 40 bytes gives a length of 44.
    packed.length = kRawLengthBytes + stream;
    return packed;
}

std::uint32_t CompressTable(HSQUIRRELVM vm, const HSQOBJECT& object, void* destination, std::uint32_t capacity,
                            std::string* refusal)
{
    PackedTable packed = PackTable(vm, object, destination, capacity, kMaxTableBodyBytes);
    // Only CannotCarry moves the message out; other faults leave refusal as the caller set it.
    if (refusal != nullptr && packed.fault == TableBlobFault::CannotCarry)
        *refusal = std::move(packed.refusal);
    return packed.length;
}

std::uint32_t CompressTableToVector(HSQUIRRELVM vm, std::vector<std::uint8_t>& blob, const HSQOBJECT& object,
                                    std::string* refusal)
{
    BlobWriter body(kInitialTableBodyBytes);
    if (!SerialiseTable(vm, object, body, refusal)) {
        blob.clear();
        return 0;
    }
    const auto rawLength = static_cast<std::uint32_t>(body.Size());
    // Sized for the worst case, so incompressible tables still fit.
    blob.resize(kRawLengthBytes + CompressBound(rawLength));
    const std::uint32_t packed = Compress(body.Data(), rawLength, blob.data() + kRawLengthBytes,
                                          static_cast<std::uint32_t>(blob.size() - kRawLengthBytes));
    if (packed == 0) {
        blob.clear();
        return 0;
    }
    // The body's raw length is stored, not the stream's length, because DecompressTable reads the
    // field as the body size.
    StoreU32(blob.data(), rawLength);
    // This shrinks the vector to the bytes the stream used, so the returned size is 4 plus the
    // compressed length.
    blob.resize(kRawLengthBytes + packed);
    return static_cast<std::uint32_t>(blob.size());
}

bool DecompressTable(HSQUIRRELVM vm, const HSQOBJECT& target, const void* bytes, std::uint32_t length,
                     std::string* refusal)
{
    const auto refuse = [refusal](std::string why) {
        if (refusal != nullptr)
            *refusal = std::move(why);
        return false;
    };
    // No bytes are no table (what a sender writes for a value that is not one).
    if (bytes == nullptr || length == 0 || target._type != OT_TABLE)
        return true;
    // Lengths of 1 to 3 bytes cannot hold the raw length field.
    if (length < kRawLengthBytes)
        return refuse("cut short: it ends inside its raw length");
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    const std::uint32_t rawLength = LoadU32(in);
    // Length is at least 4 here, so this subtraction does not wrap.
    const std::uint32_t packedLength = length - kRawLengthBytes;
    const std::string stated = "its stated " + std::to_string(rawLength) + " bytes";
    // The writers state the body's length, which is never 0: bytes behind a 0 are not its stream.
    if (rawLength == 0 && packedLength != 0)
        return refuse("damaged: it states 0 bytes but carries " + std::to_string(packedLength) + " more");
    // A lone zero field (a length of exactly 4) loads nothing and succeeds.
    if (rawLength == 0)
        return true;
    // A stated length past the limit is refused before anything is allocated or inflated.
    if (rawLength > kMaxTableBodyBytes)
        return refuse("too large: " + stated + " pass the " + std::to_string(kMaxTableBodyBytes) + " a table holds");
    std::vector<std::uint8_t> body;
    std::string why;
    // Any inflate failure returns before ReadScriptValue runs, so the target stays unchanged and
    // the reason goes to refusal.
    if (!InflateStated(in + kRawLengthBytes, packedLength, rawLength, body, why))
        return refuse(std::move(why));
    BlobReader reader(body.data(), body.size());
    return ReadScriptValue(reader, vm, target, refusal);
}

bool DecompressTableFromVector(HSQUIRRELVM vm, const std::vector<std::uint8_t>& blob, const HSQOBJECT& target,
                               std::string* refusal)
{
    // A vector longer than UINT32_MAX is clamped to that length instead of wrapping to a small
    // value.
    return DecompressTable(vm, target, blob.data(),
                           static_cast<std::uint32_t>(std::min<std::size_t>(blob.size(), UINT32_MAX)), refusal);
}

}  // namespace GX4
