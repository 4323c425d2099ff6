#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/data/ScriptBlob.h"
#include "engine/replay/ReplayHeader.h"
#include "platform/input/ReplayFile.h"

#include <squirrel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
    std::string unpackRefusal;
    const auto serialised = Orrery::ReplayHeader::Unpack(block, &unpackRefusal);
    if (!serialised) {
        if (unpackRefusal.empty())
            std::abort();
        return;
    }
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

// A whole replay file, as a header-only load reads it: the file's header, refused with a reason
// or taken, then its block.
void ReadReplayHeader(std::span<const std::uint8_t> file)
{
    constexpr std::size_t kVersionOffset = 5;
    std::uint32_t version = 1;
    if (file.size() >= kVersionOffset + 4 && (file.size() & 1) == 0)
        version = GX4::LoadU32(file.data() + kVersionOffset);
    GX4::ReplayFile::Refusal refusal;
    const auto contents = GX4::ReplayFile::Parse(file, version, true, &refusal);
    if (contents.has_value() == !refusal.reason.empty())
        std::abort();
    if (contents)
        UnpackAndCheck(contents->header);
}

}  // namespace

// Bytes starting with 'Z' are a serialised body that is packed into a proper block, which then
// gets its two length fields replaced by the next eight input bytes half of the time: this
// reaches the stream checks. Bytes starting with "GXRP" are a whole replay file, read as far as
// its header (its version taken from it when the input's length is even). Any other bytes are
// the block itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 4 && std::memcmp(data, "GXRP", 4) == 0) {
        ReadReplayHeader(std::span(data, size));
        return 0;
    }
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
