#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/data/ScriptBlob.h"
#include "core/files/data/TableFile.h"
#include "core/files/data/TableMemoryBlob.h"
#include "tests/core/files/data/HostileBodies.h"

#include <squirrel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

HSQUIRRELVM Machine()
{
    static const HSQUIRRELVM vm = sq_open(1024);
    return vm;
}

// Empty: a refused read must leave the target so.
bool IsEmpty(HSQUIRRELVM vm, const HSQOBJECT& target)
{
    sq_pushobject(vm, target);
    const bool empty = sq_getsize(vm, -1) == 0;
    sq_pop(vm, 1);
    return empty;
}

// A u32 length, then the zlib stream of body: the table file form (stream length) or the memory
// blob form (body length).
std::vector<std::uint8_t> Packed(const std::uint8_t* body, std::size_t length, bool fileForm)
{
    std::vector<std::uint8_t> packed(4 + GX4::CompressBound(static_cast<std::uint32_t>(length)));
    const std::uint32_t stream = GX4::Compress(body, static_cast<std::uint32_t>(length), packed.data() + 4,
                                               static_cast<std::uint32_t>(packed.size() - 4));
    GX4::StoreU32(packed.data(), fileForm ? stream : static_cast<std::uint32_t>(length));
    packed.resize(4 + stream);
    return packed;
}

}  // namespace

// The first byte picks the reader (its value modulo 5): a raw blob body, a table file, a memory
// blob, or a raw body packed here into a whole memory blob or a table file, so that the body
// reader is reached through the stream checks; the packed table file is cut by the first byte
// divided by 5 bytes at its end, and any cut must be refused. A table file cut inside its length
// or shorter than the stream it states or stating 0 in front of more, and a memory blob stating 0
// bytes in front of more, are never read. A refused read leaves the target
// empty; a body is read or refused alike on its own and in a whole memory blob. Whatever is read
// must be writable again (the writer's nesting limit matches the reader's), but for texts
// holding NUL bytes, which the reader takes whole and the writer refuses. A raw body allocates
// no more array elements than its bytes could fill.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const HSQUIRRELVM vm = Machine();
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;

    sq_newtable(vm);
    HSQOBJECT target;
    sq_getstackobj(vm, -1, &target);
    sq_addref(vm, &target);
    sq_pop(vm, 1);
    std::string refusal;
    bool read = true;
    switch (data[0] % 5) {
    case 0: {
        GX4::BlobReader reader(bytes, length);
        read = GX4::ReadScriptValue(reader, vm, target, &refusal);
        if (ArrayElements(vm, target) > length / GX4::kMinArrayEntryBytes)
            std::abort();
        break;
    }
    case 1:
        read = GX4::ReadTableFileBytes(vm, bytes, length, target, &refusal);
        // A file cut inside its length, shorter than the stream it states, or stating 0 in front
        // of more bytes, is never whole.
        if (read && ((length > 0 && length < 4) || (length >= 4 && GX4::LoadU32(bytes) > length - 4) ||
                     (length > 4 && GX4::LoadU32(bytes) == 0)))
            std::abort();
        break;
    case 2:
        read = GX4::DecompressTable(vm, target, bytes, static_cast<std::uint32_t>(length), &refusal);
        // A raw length of 0 is whole only alone.
        if (read && length > 4 && GX4::LoadU32(bytes) == 0)
            std::abort();
        break;
    case 3: {
        GX4::BlobReader reader(bytes, length);
        const bool alone = GX4::ReadScriptValue(reader, vm, target);
        sq_release(vm, &target);
        sq_newtable(vm);
        sq_getstackobj(vm, -1, &target);
        sq_addref(vm, &target);
        sq_pop(vm, 1);
        const std::vector<std::uint8_t> blob = Packed(bytes, length, false);
        read = GX4::DecompressTableFromVector(vm, blob, target, &refusal);
        if (read != alone && length != 0)
            std::abort();
        break;
    }
    default: {
        std::vector<std::uint8_t> file = Packed(bytes, length, true);
        const std::size_t cut = std::min<std::size_t>(data[0] / 5, file.size());
        file.resize(file.size() - cut);
        read = GX4::ReadTableFileBytes(vm, file.data(), file.size(), target, &refusal);
        if (read && cut != 0 && !file.empty())
            std::abort();
        break;
    }
    }
    if (!read && (refusal.empty() || !IsEmpty(vm, target)))
        std::abort();
    GX4::BlobWriter again;
    refusal.clear();
    if ((!GX4::WriteScriptValue(again, vm, target, &refusal) && refusal.find("NUL byte") == std::string::npos) ||
        sq_gettop(vm) != 0)
        std::abort();
    sq_release(vm, &target);
    return 0;
}
