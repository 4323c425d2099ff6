#include "HostileBodies.h"

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/data/ScriptBlob.h"

#include <vector>

namespace {

std::size_t ElementsOfTop(HSQUIRRELVM vm)
{
    const SQObjectType type = sq_gettype(vm, -1);
    if (type != OT_ARRAY && type != OT_TABLE)
        return 0;
    std::size_t elements = type == OT_ARRAY ? static_cast<std::size_t>(sq_getsize(vm, -1)) : 0;
    sq_reservestack(vm, 4);
    sq_pushnull(vm);
    while (SQ_SUCCEEDED(sq_next(vm, -2))) {
        elements += ElementsOfTop(vm);
        sq_pop(vm, 2);
    }
    sq_pop(vm, 1);
    return elements;
}

}  // namespace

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
    std::vector<std::uint8_t> blob(4 + GX4::CompressBound(static_cast<std::uint32_t>(body.Size())));
    const std::uint32_t packed = GX4::Compress(body.Data(), static_cast<std::uint32_t>(body.Size()), blob.data() + 4,
                                               static_cast<std::uint32_t>(blob.size() - 4));
    GX4::StoreU32(blob.data(), static_cast<std::uint32_t>(body.Size()));
    blob.resize(packed == 0 ? 0 : 4 + packed);
    return blob;
}

std::size_t ArrayElements(HSQUIRRELVM vm, const HSQOBJECT& value)
{
    sq_pushobject(vm, value);
    const std::size_t elements = ElementsOfTop(vm);
    sq_pop(vm, 1);
    return elements;
}
