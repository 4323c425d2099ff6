/*
 * Fills a script table or array from a CsvDocument by moving its cursor. ReadHeaderRows first
 * consumes up to three "key"/"type" rows and takes the first data row's key cell. After that, each
 * data row's key cell is read before PushRowValue, which reads the rest of that row. That value is
 * a table of typed cells when column names exist, and otherwise an array of the remaining cells as
 * strings. The table loader stores each value under its key, and the array loader appends it. Both
 * restore the stack top they found.
 */
#include "core/files/data/CsvTableLoader.h"

#include "core/files/data/CsvCell.h"
#include "core/files/data/CsvDocument.h"

#include <string>
#include <vector>

namespace GX4 {
namespace {

constexpr int kMaxHeaderRows = 3;
// The target, a key, a row value and a cell being set into it.
constexpr SQInteger kStackSlotsNeeded = 8;

struct CsvColumns {
    std::vector<std::string> names;
    std::vector<std::string> types;
};

// Only the cell is folded to lower case, so word must be given in lower case: "KEY" and "Key"
// match "key". Bytes outside A–Z compare unchanged.
bool EqualsIgnoringCase(const std::string& cell, const char* word)
{
    std::size_t i = 0;
    for (; i < cell.size() && word[i] != '\0'; ++i) {
        const auto a = static_cast<unsigned char>(cell[i]);
        const auto b = static_cast<unsigned char>(word[i]);
        if ((a >= 'A' && a <= 'Z' ? a + 32 : a) != b)
            return false;
    }
    // Both must end together, so "keys" and "ke" do not match "key".
    return i == cell.size() && word[i] == '\0';
}

void AppendCellsUpToEmpty(CsvDocument& document, std::vector<std::string>& list)
{
    // Stops at the first empty cell, which is also what NextCell returns at the row's end. Cells
    // after a blank header cell are not read.
    for (std::string cell = document.NextCell(); !cell.empty(); cell = document.NextCell())
        list.push_back(std::move(cell));
}

// Reads the header rows and takes the first data row's key cell. After three header rows the
// key cell of the row that follows is taken too, so that row keeps its columns.
bool ReadHeaderRows(CsvDocument& document, CsvColumns& columns, std::string& firstKeyCell)
{
    bool keyTaken = false;
    for (int i = 0; i < kMaxHeaderRows && !keyTaken; ++i) {
        std::string cell = document.NextCell();
        if (EqualsIgnoringCase(cell, "key")) {
            AppendCellsUpToEmpty(document, columns.names);
            // When no row follows, later NextCell calls return "", so the loop ends quietly.
            document.NextRow();
        } else if (EqualsIgnoringCase(cell, "type")) {
            AppendCellsUpToEmpty(document, columns.types);
            document.NextRow();
        } else {
            firstKeyCell = std::move(cell);
            keyTaken = true;
        }
    }
    if (!keyTaken)
        firstKeyCell = document.NextCell();
    // PushRowValue indexes types by the name's position, so the two lists must be of equal length
    // unless one is empty. For example, 3 names and 2 types give false.
    return columns.names.size() == columns.types.size() || columns.names.empty() || columns.types.empty();
}

// Pushes the value of the row at the cursor (just after its key cell).
void PushRowValue(HSQUIRRELVM vm, CsvDocument& document, const CsvColumns& columns)
{
    if (!columns.names.empty()) {
        sq_newtable(vm);
        // Static, so the reference passed for every column stays valid; an empty type is used when
        // no type row was given.
        static const std::string kStringType;
        for (std::size_t i = 0; i < columns.names.size(); ++i) {
            const std::string& name = columns.names[i];
            sq_pushstring(vm, name.c_str(), static_cast<SQInteger>(name.size()));
            // A row shorter than the names gets "" for its missing cells, so every name still gets
            // a slot.
            PushCsvCell(vm, document.NextCell(), columns.types.empty() ? kStringType : columns.types[i]);
            sq_rawset(vm, -3);
        }
        return;
    }
    // Minus the key cell already read: the row "7,a,b" has 3 cells and gives the array ["a","b"].
    // Types are not applied here.
    const std::size_t cells = document.CellsInRow() > 0 ? document.CellsInRow() - 1 : 0;
    sq_newarray(vm, static_cast<SQInteger>(cells));
    for (std::size_t i = 0; i < cells; ++i) {
        const std::string cell = document.NextCell();
        sq_pushinteger(vm, static_cast<SQInteger>(i));
        sq_pushstring(vm, cell.c_str(), static_cast<SQInteger>(cell.size()));
        sq_rawset(vm, -3);
    }
}

bool IsAllDigits(const std::string& cell)
{
    // An empty cell counts as all digits, so an empty first key picks integer keys. A sign such as
    // "-1" picks string keys.
    for (const char c : cell)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

bool LoadCsvDocumentToTable(HSQUIRRELVM vm, CsvDocument& document, const HSQOBJECT& table)
{
    if (table._type != OT_TABLE)
        return false;
    CsvColumns columns;
    std::string keyCell;
    if (!ReadHeaderRows(document, columns, keyCell))
        return false;
    // With no data rows after the headers, the table is left untouched and the call succeeds.
    if (!document.HasRow())
        return true;

    if (SQ_FAILED(sq_reservestack(vm, kStackSlotsNeeded)))
        return false;
    const SQInteger top = sq_gettop(vm);
    sq_pushobject(vm, table);
    // The first data row's key cell fixes the kind of every key.
    if (!IsAllDigits(keyCell)) {
        do {
            // In string mode, rows with an empty key cell are skipped, and a key such as "5" is
            // stored as the string "5".
            if (!keyCell.empty()) {
                sq_pushstring(vm, keyCell.c_str(), static_cast<SQInteger>(keyCell.size()));
                PushRowValue(vm, document, columns);
                sq_rawset(vm, -3);
            }
            if (!document.NextRow())
                break;
            keyCell = document.NextCell();
        } while (true);
    } else {
        // The first row is stored even when its key cell is empty (under 0); later rows with an
        // empty key cell are skipped.
        SQInteger key = CsvCellToInt(keyCell);
        bool haveKey = true;
        do {
            if (haveKey) {
                sq_pushinteger(vm, key);
                PushRowValue(vm, document, columns);
                sq_rawset(vm, -3);
            }
            if (!document.NextRow())
                break;
            // TryReadInt fails at the row's end or on an empty cell, and the row is then skipped.
            haveKey = document.TryReadInt(key);
        } while (true);
    }
    sq_settop(vm, top);
    return true;
}

bool LoadCsvDocumentToArray(HSQUIRRELVM vm, CsvDocument& document, const HSQOBJECT& array)
{
    if (array._type != OT_ARRAY)
        return false;
    CsvColumns columns;
    std::string keyCell;
    if (!ReadHeaderRows(document, columns, keyCell))
        return false;
    if (SQ_FAILED(sq_reservestack(vm, kStackSlotsNeeded)))
        return false;
    const SQInteger top = sq_gettop(vm);
    sq_pushobject(vm, array);
    // The array is emptied first, so old elements are dropped, whereas the table loader keeps
    // existing keys. Rows are appended in file order without their key cells.
    sq_arrayresize(vm, -1, 0);
    while (document.HasRow()) {
        if (!keyCell.empty()) {
            PushRowValue(vm, document, columns);
            sq_arrayappend(vm, -2);
        }
        if (!document.NextRow())
            break;
        keyCell = document.NextCell();
    }
    sq_settop(vm, top);
    return true;
}

bool LoadCSVtoTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, std::string* refusal)
{
    CsvDocument document;
    // The target type is checked first, so the file is never opened for a wrong target.
    if (table._type != OT_TABLE || !document.Load(path, refusal))
        return false;
    return LoadCsvDocumentToTable(vm, document, table);
}

bool LoadCSVtoArray(HSQUIRRELVM vm, const char* path, const HSQOBJECT& array, std::string* refusal)
{
    CsvDocument document;
    if (array._type != OT_ARRAY || !document.Load(path, refusal))
        return false;
    return LoadCsvDocumentToArray(vm, document, array);
}

}  // namespace GX4
