#include "core/files/data/CsvDocument.h"
#include "core/files/data/CsvSaver.h"
#include "core/files/data/CsvTableLoader.h"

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

}  // namespace

// The bytes are a whole CSV file, text or packed: they are loaded into a table and an array,
// and the table is written out as CSV again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const HSQUIRRELVM vm = Machine();
    GX4::CsvDocument document;
    document.LoadBytes(data, size);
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
