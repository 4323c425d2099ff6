#pragma once

#include <squirrel.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace GX4 {

// A CSV file as rows of cells (bytes in the program's code page) with a read cursor.
class CsvDocument {
public:
    using Row = std::vector<std::string>;

    // Opens the path through the global package file system (an archive member, never a loose
    // file; a loose file only when no package file system exists) and fills the document from
    // the text or the packed "GXCS" form. The cursor is then at the first cell of the first row.
    // A packed form that is not whole (cut, a damaged or cut stream, bytes after its stream or
    // its last row) is refused: false, no rows, and why in refusal when given.
    bool Load(const char* path, std::string* refusal = nullptr);
    // The same over a whole file already in memory.
    bool LoadBytes(const std::uint8_t* bytes, std::size_t size, std::string* refusal = nullptr);

    // Replaces the rows with those of the text, which ends at its first NUL.
    void ParseText(const char* text);
    void ParseText(const char* text, std::size_t size);

    // The cell at the cursor, advancing it; "" when the row or the document has no more cells.
    std::string NextCell();
    // The next cell as an integer or float (see the cell conversions); 0 at the end of a row.
    SQInteger ReadInt();
    SQFloat ReadFloat();
    // False at the end of the row; false, and the cell skipped, when the cell is empty.
    bool TryReadInt(SQInteger& value);
    // Moves to the first cell of the next row; false when there is none.
    bool NextRow();

    // True while the cursor stands on a row (false for an empty document or after the last row).
    bool HasRow() const { return row_ < rows_.size(); }
    std::size_t CellsInRow() const { return HasRow() ? rows_[row_].size() : 0; }
    const std::vector<Row>& Rows() const { return rows_; }
    void Rewind();

private:
    bool ReadPacked(const std::uint8_t* bytes, std::size_t size, std::string& refusal);

    std::vector<Row> rows_;
    std::size_t row_ = 0;
    std::size_t cell_ = 0;
};

}  // namespace GX4
