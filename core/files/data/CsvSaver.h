#pragma once

#include <squirrel.h>

#include <string>

namespace GX4 {

// SaveCSV(path, data, header), a script function of the system table: writes the table or
// array as CSV text to a loose file. With a header array, a "key" line names the columns and
// each row value must be a table (read under those names); without, each row value must be an
// array. Values are written without quotes or escaping. False for data that is neither table
// nor array, or when the file cannot be written; the old file then stays as it was.
bool SaveCSV(HSQUIRRELVM vm, const char* path, const HSQOBJECT& data, const HSQOBJECT& header);

// The text SaveCSV writes; false when data is neither table nor array.
bool FormatCsv(HSQUIRRELVM vm, const HSQOBJECT& data, const HSQOBJECT& header, std::string& text);

}  // namespace GX4
