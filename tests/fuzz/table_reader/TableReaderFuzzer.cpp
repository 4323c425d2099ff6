#include "core/files/data/ScriptBlob.h"
#include "core/files/data/TableFile.h"
#include "core/files/data/TableMemoryBlob.h"
#include "tests/core/files/data/HostileBodies.h"

#include <squirrel.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

HSQUIRRELVM Machine()
{
    static const HSQUIRRELVM vm = sq_open(1024);
    return vm;
}

}  // namespace

// The first byte picks the reader: a raw blob body, a table file or a memory blob. Whatever
// is read must be writable again (the writer's nesting limit matches the reader's), but for
// texts holding NUL bytes, which the reader takes whole and the writer refuses. A raw body
// allocates no more array elements than its bytes could fill.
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
    switch (data[0] % 3) {
    case 0: {
        GX4::BlobReader reader(bytes, length);
        GX4::ReadScriptValue(reader, vm, target);
        if (ArrayElements(vm, target) > length / GX4::kMinArrayEntryBytes)
            std::abort();
        break;
    }
    case 1:
        GX4::ReadTableFileBytes(vm, bytes, length, target);
        break;
    default:
        GX4::DecompressTable(vm, target, bytes, static_cast<std::uint32_t>(length));
        break;
    }
    GX4::BlobWriter again;
    std::string refusal;
    if ((!GX4::WriteScriptValue(again, vm, target, &refusal) && refusal.find("NUL byte") == std::string::npos) ||
        sq_gettop(vm) != 0)
        std::abort();
    sq_release(vm, &target);
    return 0;
}
