/*
 * Builds hand-made blob bodies for the reader's tests, wraps them as memory blobs or table files,
 * and supplies damaged variants along with the start of the reason expected for each. Bodies are
 * written as 32-bit tag and value words through a BlobWriter, with Key and Integer emitting a
 * tagged string or integer. MemoryBlobOf and TableFileOf then compress a finished body behind a
 * 4-byte length. ElementsOfTop walks a Squirrel value on the stack so that ArrayElements can total
 * what a read allocated.
 */
#include "HostileBodies.h"

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/data/ScriptBlob.h"

#include <vector>

namespace {

// Counts the elements of every array in the value at the stack top, recursing through both arrays
// and tables. A table adds nothing itself, only the arrays nested in it, and any other type yields
// 0. The value stays on the stack for the caller to pop. Example: [1, {x = [2, 3]}] gives 2 + 2 =
// 4.
std::size_t ElementsOfTop(HSQUIRRELVM vm)
{
    const SQObjectType type = sq_gettype(vm, -1);
    if (type != OT_ARRAY && type != OT_TABLE)
        return 0;
    std::size_t elements = type == OT_ARRAY ? static_cast<std::size_t>(sq_getsize(vm, -1)) : 0;
    // Each level holds the container, the iterator, and the key and value pushed by sq_next, so
    // four slots are reserved before iterating.
    sq_reservestack(vm, 4);
    sq_pushnull(vm);
    // sq_next reads the container at -2 using the iterator at -1 and pushes a key and a value; the
    // recursion inspects that value at -1, and popping 2 leaves the iterator for the next step.
    while (SQ_SUCCEEDED(sq_next(vm, -2))) {
        elements += ElementsOfTop(vm);
        sq_pop(vm, 2);
    }
    // Pops the iterator once sq_next reports no more entries.
    sq_pop(vm, 1);
    return elements;
}

}  // namespace

// Each repeat writes {i or 0 = {0 = array of count}}, with the array's end tag right after its
// count, so no element is written. Example: repeats 2, count 5 and distinct keys write keys 0 and
// 1, then the root's end tag, then 5 * kMinArrayEntryBytes zero bytes.
GX4::BlobWriter RepeatedArrayHeaders(int repeats, std::uint32_t count, bool distinctKeys)
{
    GX4::BlobWriter body;
    for (int i = 0; i < repeats; ++i) {
        body.WriteU32(GX4::kBlobTagInteger);
        body.WriteU32(distinctKeys ? static_cast<std::uint32_t>(i) : 0);
        body.WriteU32(GX4::kBlobTagTable);
        body.WriteU32(GX4::kBlobTagInteger);
        body.WriteU32(0);
        body.WriteU32(GX4::kBlobTagArray);
        body.WriteU32(count);
        body.WriteU32(GX4::kBlobEndTag);
        body.WriteU32(GX4::kBlobEndTag);
    }
    body.WriteU32(GX4::kBlobEndTag);
    const std::vector<std::uint8_t> padding(std::size_t{count} * GX4::kMinArrayEntryBytes, 0);
    body.WriteBytes(padding.data(), padding.size());
    return body;
}

// Writes containers - 1 pairs of key 0 and a table tag, then 0 = 7, then one end tag per nested
// table plus one for the root. Example: containers 3 gives 0 = {0 = {0 = 7}}, closed by three end
// tags.
GX4::BlobWriter NestedTablesBody(int containers)
{
    GX4::BlobWriter body;
    const auto integer = [&body](std::uint32_t value) {
        body.WriteU32(GX4::kBlobTagInteger);
        body.WriteU32(value);
    };
    for (int level = 1; level < containers; ++level) {
        integer(0);
        body.WriteU32(GX4::kBlobTagTable);
    }
    integer(0);
    integer(7);
    for (int level = 0; level < containers; ++level)
        body.WriteU32(GX4::kBlobEndTag);
    return body;
}

std::vector<std::uint8_t> MemoryBlobOf(const GX4::BlobWriter& body)
{
    // The first 4 bytes hold the body's uncompressed size, and the stream follows them in room
    // sized by CompressBound.
    std::vector<std::uint8_t> blob(4 + GX4::CompressBound(static_cast<std::uint32_t>(body.Size())));
    const std::uint32_t packed = GX4::Compress(body.Data(), static_cast<std::uint32_t>(body.Size()), blob.data() + 4,
                                               static_cast<std::uint32_t>(blob.size() - 4));
    GX4::StoreU32(blob.data(), static_cast<std::uint32_t>(body.Size()));
    // A Compress result of 0 yields an empty blob; otherwise the vector shrinks to the prefix plus
    // the packed stream.
    blob.resize(packed == 0 ? 0 : 4 + packed);
    return blob;
}

std::vector<std::uint8_t> TableFileOf(const GX4::BlobWriter& body)
{
    // Uses the same layout as MemoryBlobOf, except that the prefix states the compressed stream's
    // length, and a result of 0 still keeps the 4-byte prefix.
    std::vector<std::uint8_t> file(4 + GX4::CompressBound(static_cast<std::uint32_t>(body.Size())));
    const std::uint32_t packed = GX4::Compress(body.Data(), static_cast<std::uint32_t>(body.Size()), file.data() + 4,
                                               static_cast<std::uint32_t>(file.size() - 4));
    GX4::StoreU32(file.data(), packed);
    file.resize(4 + packed);
    return file;
}

namespace {

// Writes the tag, the byte count, then the bytes with no terminator. The same form serves for keys
// and for string values.
void Key(GX4::BlobWriter& body, const std::string& name)
{
    body.WriteU32(GX4::kBlobTagString);
    body.WriteU32(static_cast<std::uint32_t>(name.size()));
    body.WriteBytes(name.data(), name.size());
}

void Integer(GX4::BlobWriter& body, std::int32_t value)
{
    body.WriteU32(GX4::kBlobTagInteger);
    body.WriteU32(static_cast<std::uint32_t>(value));
}

}  // namespace

// Writes root entries a, b, c and d, then the root's end tag; the root has no opening tag.
GX4::BlobWriter FourKeyBody()
{
    GX4::BlobWriter body;
    Key(body, "a");
    Integer(body, 1);
    Key(body, "b");
    Key(body, "two");  // a string value is written as a key is
    Key(body, "c");
    // An array gives its count, then its elements as index and value pairs (0 = 3, 1 = 4), then
    // its own end tag.
    body.WriteU32(GX4::kBlobTagArray);
    body.WriteU32(2);
    Integer(body, 0);
    Integer(body, 3);
    Integer(body, 1);
    Integer(body, 4);
    body.WriteU32(GX4::kBlobEndTag);
    Key(body, "d");
    body.WriteU32(GX4::kBlobTagTable);
    Key(body, "e");
    Integer(body, 5);
    body.WriteU32(GX4::kBlobEndTag);
    body.WriteU32(GX4::kBlobEndTag);
    return body;
}

namespace {

// {a = 1, then the key `name`.
GX4::BlobWriter OneThenKey(const char* name)
{
    GX4::BlobWriter body;
    Key(body, "a");
    Integer(body, 1);
    Key(body, name);
    return body;
}

}  // namespace

GX4::BlobWriter ArrayCountPastTheEndBody()
{
    // Only the array's and the root's end tags follow the count, which is the 8 bytes the reason
    // names.
    GX4::BlobWriter body = OneThenKey("r");
    body.WriteU32(GX4::kBlobTagArray);
    body.WriteU32(1000000);
    body.WriteU32(GX4::kBlobEndTag);
    body.WriteU32(GX4::kBlobEndTag);
    return body;
}

GX4::BlobWriter TextPastTheEndBody()
{
    // After the 1000 stated bytes, only "abc" and one 4-byte end tag follow, which is the 7 bytes
    // left.
    GX4::BlobWriter body = OneThenKey("s");
    body.WriteU32(GX4::kBlobTagString);
    body.WriteU32(1000);
    body.WriteBytes("abc", 3);
    body.WriteU32(GX4::kBlobEndTag);
    return body;
}

std::vector<CutBlob> CutFourKeyBlobs()
{
    const GX4::BlobWriter body = FourKeyBody();
    const std::vector<std::uint8_t> whole = MemoryBlobOf(body);
    // Keeps the genuine size prefix but replaces every stream byte with 'x', at the same total
    // length.
    std::vector<std::uint8_t> notCompressed(whole.begin(), whole.begin() + 4);
    notCompressed.resize(whole.size(), 'x');
    const std::string stated = "its stated " + std::to_string(body.Size()) + " bytes";
    std::vector<std::uint8_t> statingNothing = whole;
    GX4::StoreU32(statingNothing.data(), 0);
    return {
        {"cut in half", {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)},
         "cut short: its stream breaks off after "},
        {"not compressed data", notCompressed, "damaged: its stream does not inflate to " + stated},
        {"stating 0 bytes", statingNothing, "damaged: it states 0 bytes but carries " + std::to_string(whole.size() - 4) + " more"},
        {"array count of 1000000", MemoryBlobOf(ArrayCountPastTheEndBody()), "cut short: an array of 1000000 elements passes the "},
        {"string past the end", MemoryBlobOf(TextPastTheEndBody()), "cut short: a string of 1000 bytes passes the 7 bytes left"},
    };
}

// Expects a whole file of at least 12 bytes, since it cuts at 12 and subtracts the 4-byte prefix.
// Each reason counts the stream bytes present after the prefix against the length stated; for
// example, a file cut after 12 bytes holds 8.
std::vector<CutBlob> CutTableFiles(const std::vector<std::uint8_t>& whole)
{
    const auto cutAt = [&whole](std::size_t size) {
        return std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    };
    const auto holds = [](std::size_t present, std::uint64_t stated) {
        return "cut short: the file holds " + std::to_string(present) + " of the " + std::to_string(stated) +
               " stream bytes it states";
    };
    const auto streamLength = static_cast<std::uint32_t>(whole.size() - 4);
    const auto holding = [&](std::size_t size) { return holds(size - 4, streamLength); };
    // The whole stream, behind a length that states more of it than the file holds.
    const auto stating = [&whole](std::uint32_t length) {
        std::vector<std::uint8_t> file = whole;
        GX4::StoreU32(file.data(), length);
        return file;
    };
    const auto stated = [&](std::uint64_t length) { return holds(streamLength, length); };
    // Keeps the genuine length prefix and fills the rest with 'x' up to the whole file's size.
    std::vector<std::uint8_t> notCompressed = cutAt(4);
    notCompressed.resize(whole.size(), 'x');
    const std::string insideLength = "cut short: it ends inside its stream length";
    return {
        {"cut in half", cutAt(whole.size() / 2), holding(whole.size() / 2)},
        {"cut after 12 bytes", cutAt(12), holding(12)},
        {"one byte short", cutAt(whole.size() - 1), holding(whole.size() - 1)},
        {"not compressed data", notCompressed, "damaged: its stream does not inflate"},
        {"stating 1000 bytes more", stating(streamLength + 1000), stated(streamLength + 1000)},
        {"stating 0xFFFFFFFF bytes", stating(0xFFFFFFFF), stated(0xFFFFFFFF)},
        {"stating 0xFFFFFC01 bytes", stating(0xFFFFFC01), stated(0xFFFFFC01)},
        {"cut after 1 byte", cutAt(1), insideLength},
        {"cut after 3 bytes", cutAt(3), insideLength},
        // A save whose length ends in zero bytes, cut inside it.
        {"1 zero byte", {0}, insideLength},
        {"3 zero bytes", {0, 0, 0}, insideLength},
    };
}

// Pushes the value, counts its array elements through ElementsOfTop, then pops it, so the stack
// ends as it began.
std::size_t ArrayElements(HSQUIRRELVM vm, const HSQOBJECT& value)
{
    sq_pushobject(vm, value);
    const std::size_t elements = ElementsOfTop(vm);
    sq_pop(vm, 1);
    return elements;
}
