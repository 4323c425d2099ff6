#pragma once

#include <squirrel.h>

#include <string>

namespace GX4 {

class CsvDocument;

// Script functions of the system table that read CSV files (through the global package file
// system). Header rows at the top name the columns ("key") and give their types ("type"); the
// first column of each data row is its key. False for a wrong target type, a file that cannot
// be opened, a packed file refused whole (why in refusal when given) or header lists of different
// lengths.
bool LoadCSVtoTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, std::string* refusal = nullptr);
// The same function under its second script name.
inline bool CreateCSV(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, std::string* refusal = nullptr)
{
    return LoadCSVtoTable(vm, path, table, refusal);
}
bool LoadCSVtoArray(HSQUIRRELVM vm, const char* path, const HSQOBJECT& array, std::string* refusal = nullptr);

// The same over a document already loaded (its cursor at the start).
bool LoadCsvDocumentToTable(HSQUIRRELVM vm, CsvDocument& document, const HSQOBJECT& table);
bool LoadCsvDocumentToArray(HSQUIRRELVM vm, CsvDocument& document, const HSQOBJECT& array);

}  // namespace GX4
