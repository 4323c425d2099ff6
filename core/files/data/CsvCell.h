#pragma once

#include <squirrel.h>

#include <string>

namespace GX4 {

// Conversions of a CSV cell by the first letter of its column type.

// 'b': true only when the first byte is a lower-case 't'.
bool CsvCellToBool(const std::string& cell);
// 'i': the decimal number at the start (leading blanks and a sign allowed), 0 when there is none.
SQInteger CsvCellToInt(const std::string& cell);
// 'f': the decimal floating-point number at the start, 0.0 when there is none.
SQFloat CsvCellToFloat(const std::string& cell);
// 'h': "0x" and the digits after it, accumulated in 32 bits; 0 without the "0x".
SQInteger CsvCellToHex(const std::string& cell);

// Pushes the cell converted by the type (its first letter; anything else gives the string).
void PushCsvCell(HSQUIRRELVM vm, const std::string& cell, const std::string& type);

}  // namespace GX4
