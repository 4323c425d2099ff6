#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/data/CsvDocument.h"
#include "core/files/data/CsvSaver.h"
#include "core/files/data/CsvTableLoader.h"

#include <squirrel.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HSQUIRRELVM Machine()
{
    static const HSQUIRRELVM vm = sq_open(1024);
    return vm;
}

HSQOBJECT NewHeld(HSQUIRRELVM vm, bool array)
{
    if (array)
        sq_newarray(vm, 0);
    else
        sq_newtable(vm);
    HSQOBJECT object;
    sq_getstackobj(vm, -1, &object);
    sq_addref(vm, &object);
    sq_pop(vm, 1);
    return object;
}

// The zlib stream keeps mutated packed files from the rows: bytes starting with "gxcs" are the
// body of a packed file (row count, cells), which is packed here into a whole "GXCS" file.
std::vector<std::uint8_t> PackedFile(const std::uint8_t* body, std::size_t size)
{
    std::vector<std::uint8_t> file(13 + GX4::CompressBound(static_cast<std::uint32_t>(size)));
    std::memcpy(file.data(), "GXCS", 4);
    const std::uint32_t packed = GX4::Compress(body, static_cast<std::uint32_t>(size), file.data() + 13,
                                               static_cast<std::uint32_t>(file.size() - 13));
    GX4::StoreU32(file.data() + 5, packed);
    GX4::StoreU32(file.data() + 9, static_cast<std::uint32_t>(size));
    file.resize(13 + packed);
    return file;
}

}  // namespace

// The bytes are a whole CSV file, text or packed (or a packed file's body after "gxcs"): they
// are loaded into a table and an array, and the table is written out as CSV again. A packed
// file that is refused leaves no row and a reason.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const HSQUIRRELVM vm = Machine();
    GX4::CsvDocument document;
    std::string refusal;
    bool loaded = false;
    if (size >= 4 && std::memcmp(data, "gxcs", 4) == 0) {
        const std::vector<std::uint8_t> file = PackedFile(data + 4, size - 4);
        loaded = document.LoadBytes(file.data(), file.size(), &refusal);
    } else {
        loaded = document.LoadBytes(data, size, &refusal);
    }
    // A packed file refused is refused whole, and says why.
    if (!loaded && (refusal.empty() || !document.Rows().empty()))
        std::abort();
    HSQOBJECT table = NewHeld(vm, false);
    HSQOBJECT array = NewHeld(vm, true);
    HSQOBJECT none;
    sq_resetobject(&none);
    GX4::LoadCsvDocumentToTable(vm, document, table);
    document.Rewind();
    GX4::LoadCsvDocumentToArray(vm, document, array);
    std::string text;
    GX4::FormatCsv(vm, table, none, text);
    GX4::FormatCsv(vm, array, none, text);
    if (sq_gettop(vm) != 0)
        std::abort();
    sq_release(vm, &table);
    sq_release(vm, &array);
    return 0;
}
