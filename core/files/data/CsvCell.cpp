#include "core/files/data/CsvCell.h"

#include <cstdint>
#include <cstdlib>

namespace GX4 {

bool CsvCellToBool(const std::string& cell)
{
    return !cell.empty() && cell[0] == 't';
}

// The full script integer range; the program never changes the "C" numeric locale.
SQInteger CsvCellToInt(const std::string& cell)
{
    return static_cast<SQInteger>(std::strtoll(cell.c_str(), nullptr, 10));
}

SQFloat CsvCellToFloat(const std::string& cell)
{
    return static_cast<SQFloat>(std::strtod(cell.c_str(), nullptr));
}

// Every character after "0x" counts as a digit, valid or not, as the file format always did;
// the 32-bit result is sign-extended like any other 32-bit field.
SQInteger CsvCellToHex(const std::string& cell)
{
    if (cell.size() < 2 || cell[0] != '0' || cell[1] != 'x')
        return 0;
    std::uint32_t value = 0;
    for (std::size_t i = 2; i < cell.size(); ++i) {
        const auto c = static_cast<unsigned char>(cell[i]);
        const std::uint32_t digit = c >= 'a' ? c - 'a' + 10u : c >= 'A' ? c - 'A' + 10u : c - '0';
        value = value * 16 + digit;
    }
    return static_cast<std::int32_t>(value);
}

void PushCsvCell(HSQUIRRELVM vm, const std::string& cell, const std::string& type)
{
    switch (type.empty() ? '\0' : type[0]) {
    case 'b':
        sq_pushbool(vm, CsvCellToBool(cell) ? SQTrue : SQFalse);
        return;
    case 'i':
        sq_pushinteger(vm, CsvCellToInt(cell));
        return;
    case 'f':
        sq_pushfloat(vm, CsvCellToFloat(cell));
        return;
    case 'h':
        sq_pushinteger(vm, CsvCellToHex(cell));
        return;
    default:
        sq_pushstring(vm, cell.c_str(), static_cast<SQInteger>(cell.size()));
        return;
    }
}

}  // namespace GX4
