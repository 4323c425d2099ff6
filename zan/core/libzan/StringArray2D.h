#pragma once

// The libzan class CSV: a table of text cells in rows of any length, loaded from and saved to
// comma-separated files through the library's file access. Cells are bytes in code page 932.
// Game thread only (scripts); no lock.

#include "zan/core/libzan/ScriptAPI.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Zan {

class ScriptAPI::StringArray2D {
public:
    virtual ~StringArray2D() = default;

    // False (with a line on standard error) when the file cannot be opened or a cell, a
    // separator or the final flush fails; the file then keeps its earlier content.
    bool Save(const std::string& path);
    // Replaces the rows by the file's; false (and no rows) when it cannot be read.
    bool Load(const std::string& path);
    // Parses comma-separated bytes into the rows, as Load does after reading the file.
    void Parse(const char* bytes, std::size_t size);

    std::string Get(int column, int row) const;
    // Grows the table to hold (column, row); a text beginning with a double quote is stored
    // unquoted. False, and nothing changes, for a negative column or row.
    bool Set(int column, int row, const std::string& text);
    bool Delete(int column, int row);
    int GetRowCount() const;
    int GetColumnCount() const;

    const std::vector<std::vector<std::string>>& Rows() const { return rows_; }

private:
    std::vector<std::vector<std::string>> rows_;
};

// Binds the class as "Zan::StringArray2D" and places it in table as "CSV".
void RegisterStringArray2D(Sqrat::Table& table);

}  // namespace Zan
