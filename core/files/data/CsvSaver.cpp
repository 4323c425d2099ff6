/*
 * Turns a script table or array into CSV text and saves it. FormatCsv walks the data with sq_next
 * and makes one line per entry whose key is an integer or string: the key, then the row's cells.
 * The row value's kind must match the mode. With a header array, the row must be a table read by
 * the column names; without one, it must be an array read in order. A row of the wrong kind is
 * dropped. FormatCsv restores the stack top it found, and SaveCSV writes only text that formatted
 * fully.
 */
#include "core/files/data/CsvSaver.h"

#include "core/files/data/WholeFileSave.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace GX4 {
namespace {

constexpr char kLineEnd[] = "\r\n";
// The data, its iterator, key and value, and a row's iterator, key and value.
constexpr SQInteger kStackSlotsNeeded = 10;

std::string StringAt(HSQUIRRELVM vm, SQInteger index)
{
    const SQChar* text = nullptr;
    sq_getstring(vm, index, &text);
    // The length comes from sq_getsize, so the copy does not stop at a NUL inside the string.
    return std::string(text, static_cast<std::size_t>(sq_getsize(vm, index)));
}

// Column names from the header array. Elements that are not strings cannot name a column:
// they keep their place with an empty name and their cells are written empty.
std::vector<std::optional<std::string>> ColumnNames(HSQUIRRELVM vm, const HSQOBJECT& header)
{
    std::vector<std::optional<std::string>> names;
    sq_pushobject(vm, header);
    sq_pushnull(vm);
    // sq_next pushes key and value above the iterator, so the element is at -1; popping both keeps
    // the iterator for the next step.
    while (SQ_SUCCEEDED(sq_next(vm, -2))) {
        if (sq_gettype(vm, -1) == OT_STRING)
            names.emplace_back(StringAt(vm, -1));
        else
            names.emplace_back();
        sq_pop(vm, 2);
    }
    // Drops the iterator and the header array.
    sq_pop(vm, 2);
    return names;
}

// Integers are written in full; floats with six decimals in the "C" locale the program keeps.
void AppendValue(HSQUIRRELVM vm, SQInteger index, std::string& line)
{
    char number[64];
    switch (sq_gettype(vm, index)) {
    case OT_BOOL: {
        SQBool value = SQFalse;
        sq_getbool(vm, index, &value);
        line += value ? "true" : "false";
        return;
    }
    case OT_INTEGER: {
        SQInteger value = 0;
        sq_getinteger(vm, index, &value);
        // Cast to long long so the same format works whether SQInteger is 32 or 64 bits.
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(value));
        line += number;
        return;
    }
    case OT_FLOAT: {
        SQFloat value = 0;
        sq_getfloat(vm, index, &value);
        // For example, 1.5 is written as 1.500000.
        std::snprintf(number, sizeof number, "%f", static_cast<double>(value));
        line += number;
        return;
    }
    case OT_STRING:
        line += StringAt(vm, index);
        return;
    // Null, tables, arrays, closures and the like add nothing, so their cell is empty.
    default:
        return;
    }
}

// The value is at -1. False when it has the wrong kind for the line.
bool AppendRowCells(HSQUIRRELVM vm, const std::vector<std::optional<std::string>>* names, std::string& line)
{
    if (names != nullptr) {
        if (sq_gettype(vm, -1) != OT_TABLE)
            return false;
        for (const auto& name : *names) {
            // Each cell starts with a comma because the key is the line's first cell. An unnamed
            // column still gets its comma: names a, (none), b with row {a=1,b=2} give ",1,,2".
            line += ',';
            if (!name)
                continue;
            const SQInteger rowTop = sq_gettop(vm);
            sq_pushstring(vm, name->c_str(), static_cast<SQInteger>(name->size()));
            // A raw get ignores delegates. A missing name leaves the cell empty, and settop clears
            // the stack whether the get left a value or not.
            if (SQ_SUCCEEDED(sq_rawget(vm, -2)))
                AppendValue(vm, -1, line);
            sq_settop(vm, rowTop);
        }
        return true;
    }
    if (sq_gettype(vm, -1) != OT_ARRAY)
        return false;
    sq_pushnull(vm);
    while (SQ_SUCCEEDED(sq_next(vm, -2))) {
        line += ',';
        AppendValue(vm, -1, line);
        sq_pop(vm, 2);
    }
    // Drops the iterator, leaving the row value for the caller's pop of key and value.
    sq_pop(vm, 1);
    return true;
}

}  // namespace

bool FormatCsv(HSQUIRRELVM vm, const HSQOBJECT& data, const HSQOBJECT& header, std::string& text)
{
    // The slots are reserved once here, so the later pushes need no checks of their own.
    if ((data._type != OT_TABLE && data._type != OT_ARRAY) || SQ_FAILED(sq_reservestack(vm, kStackSlotsNeeded)))
        return false;
    const SQInteger top = sq_gettop(vm);
    std::optional<std::vector<std::optional<std::string>>> names;
    if (header._type == OT_ARRAY) {
        names = ColumnNames(vm, header);
        // For example, header ["hp","name"] gives "key","hp","name" followed by CRLF.
        text += "\"key\"";
        for (const auto& name : *names)
            text += ",\"" + name.value_or(std::string()) + "\"";
        text += kLineEnd;
    }
    sq_pushobject(vm, data);
    sq_pushnull(vm);
    std::string line;
    while (SQ_SUCCEEDED(sq_next(vm, -2))) {
        line.clear();
        const SQObjectType keyType = sq_gettype(vm, -2);
        // Entries under float, bool or other keys produce no line.
        if (keyType == OT_INTEGER || keyType == OT_STRING) {
            AppendValue(vm, -2, line);
            // The line is built aside so a refused row adds nothing to text. Reusing it across
            // rows keeps its capacity.
            if (AppendRowCells(vm, names ? &*names : nullptr, line))
                text += line + kLineEnd;
        }
        sq_pop(vm, 2);
    }
    // Drops the data and its iterator.
    sq_settop(vm, top);
    return true;
}

bool SaveCSV(HSQUIRRELVM vm, const char* path, const HSQOBJECT& data, const HSQOBJECT& header)
{
    std::string text;
    // The short-circuit means nothing is written when formatting fails.
    return FormatCsv(vm, data, header, text) && SaveWholeFile(path, text.data(), text.size());
}

}  // namespace GX4
