#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/data/ScriptBlob.h"
#include "engine/replay/ReplayHeader.h"

#include <squirrel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

HSQUIRRELVM Machine()
{
    static const HSQUIRRELVM vm = sq_open(1024);
    return vm;
}

// Whatever a block gives fills a table or is refused with the table left empty (a body cut
// before its end marker, a count past its bytes, nesting past the limit); a block packed from a
// filled table must unpack again.
void UnpackAndCheck(std::span<const std::uint8_t> block)
{
    const auto serialised = Orrery::ReplayHeader::Unpack(block);
    if (!serialised)
        return;
    if (serialised->size() > Orrery::ReplayHeader::kMaxRawBytes)
        std::abort();
    const HSQUIRRELVM vm = Machine();
    sq_newtable(vm);
    HSQOBJECT table;
    sq_getstackobj(vm, -1, &table);
    sq_addref(vm, &table);
    sq_pop(vm, 1);
    std::string refusal;
    if (!Orrery::ReplayHeader::Fill(vm, table, *serialised, &refusal)) {
        sq_pushobject(vm, table);
        const bool empty = sq_getsize(vm, -1) == 0;
        sq_pop(vm, 1);
        if (!empty || refusal.empty())
            std::abort();
    }
    const auto again = Orrery::ReplayHeader::Pack(vm, table);
    if ((again && !Orrery::ReplayHeader::Unpack(*again)) || sq_gettop(vm) != 0)
        std::abort();
    sq_release(vm, &table);
}

}  // namespace

// Bytes starting with 'Z' are a serialised body that is packed into a proper block, which then
// gets its two length fields replaced by the next eight input bytes half of the time: this
// reaches the stream checks. Any other bytes are the block itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 9 && data[0] == 'Z') {
        std::vector<std::uint8_t> block(8);
        std::vector<std::uint8_t> packed(size + 1024);
        const std::uint8_t* body = data + 9;
        const auto bodyLength = static_cast<std::uint32_t>(size - 9);
        const std::uint32_t packedLength = GX4::Compress(body, bodyLength, packed.data(), static_cast<std::uint32_t>(packed.size()));
        packed.resize(packedLength);
        GX4::StoreU32(block.data(), packedLength);
        GX4::StoreU32(block.data() + 4, bodyLength);
        if ((data[1] & 1) != 0)
            std::copy(data + 1, data + 9, block.begin());
        block.insert(block.end(), packed.begin(), packed.end());
        UnpackAndCheck(block);
        return 0;
    }
    UnpackAndCheck(std::span(data, size));
    return 0;
}
