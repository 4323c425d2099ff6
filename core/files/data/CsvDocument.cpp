/*
 * Loads a CSV table from either plain text or a packed form (magic, header, zlib body of counted
 * cells) into rows of strings, then hands cells out through a row and cell cursor. Load reads the
 * whole package member and passes its bytes to LoadBytes, which picks the form by the magic and
 * rewinds the cursor. Callers walk cells with NextCell, ReadInt, ReadFloat or TryReadInt and move
 * on with NextRow; a cell past the row's end reads as empty.
 */
#include "core/files/data/CsvDocument.h"

#include "core/files/StatedInflate.h"
#include "core/files/LittleEndian.h"
#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "core/files/data/BlobReader.h"
#include "core/files/data/CsvCell.h"

#include <algorithm>
#include <cstring>

namespace GX4 {
namespace {

constexpr char kPackedMagic[4] = {'G', 'X', 'C', 'S'};
// Magic, one ignored byte, u32 compressed length, u32 body length.
constexpr std::size_t kPackedHeaderBytes = 13;
// The largest packed body read; every cell costs a string, so this also bounds the rows' memory.
constexpr std::uint32_t kMaxPackedBodyBytes = 16u * 1024 * 1024;

}  // namespace

bool CsvDocument::Load(const char* path, std::string* refusal)
{
    PackageFileReader reader;
    if (path == nullptr || !reader.OpenFromPackage(path, GetPackageFileSystem()))
        return false;
    std::vector<std::uint8_t> file(reader.GetSize());
    if (!file.empty())
        reader.Read(file.data(), static_cast<std::uint32_t>(file.size()));
    // Keeps only the bytes the read delivered, so a short read leaves no zero bytes at the end of
    // the text.
    file.resize(reader.LastCount() < file.size() ? reader.LastCount() : file.size());
    return LoadBytes(file.data(), file.size(), refusal);
}

bool CsvDocument::LoadBytes(const std::uint8_t* bytes, std::size_t size, std::string* refusal)
{
    bool loaded = true;
    if (size >= sizeof kPackedMagic && std::memcmp(bytes, kPackedMagic, sizeof kPackedMagic) == 0) {
        std::string why;
        loaded = ReadPacked(bytes, size, why);
        // A failed packed load clears the partial rows so they are never read; text parsing cannot
        // fail, so loaded stays true for it.
        if (!loaded) {
            rows_.clear();
            if (refusal != nullptr)
                *refusal = std::move(why);
        }
    } else {
        ParseText(reinterpret_cast<const char*>(bytes), size);
    }
    Rewind();
    return loaded;
}

bool CsvDocument::ReadPacked(const std::uint8_t* bytes, std::size_t size, std::string& refusal)
{
    rows_.clear();
    if (size < kPackedHeaderBytes) {
        refusal = "cut short: it ends inside its header";
        return false;
    }
    const std::uint32_t packedLength = LoadU32(bytes + 5);
    const std::uint32_t bodyLength = LoadU32(bytes + 9);
    // Bytes after the stated stream are not read, as in a table file.
    const std::size_t present = size - kPackedHeaderBytes;
    // Checked before inflating so the stream handed to InflateStated lies wholly inside the file.
    if (present < packedLength) {
        refusal = "cut short: the file holds " + std::to_string(present) + " of the " + std::to_string(packedLength) +
                  " stream bytes it states";
        return false;
    }
    // Caps the stated length before it can size an allocation; InflateStated then also checks it
    // against the stream length.
    if (bodyLength > kMaxPackedBodyBytes) {
        refusal = "too large: its body of " + std::to_string(bodyLength) + " bytes passes the " +
                  std::to_string(kMaxPackedBodyBytes) + " of the largest";
        return false;
    }
    std::vector<std::uint8_t> body;
    if (!InflateStated(bytes + kPackedHeaderBytes, packedLength, bodyLength, body, refusal))
        return false;

    // Counts and lengths are trusted only as far as the body's bytes reach; a body that ends
    // inside a row, or carries bytes after its last row, is not the one written.
    BlobReader in(body.data(), body.size());
    if (in.Remaining() < 4) {
        refusal = "cut short: its body ends inside its row count";
        return false;
    }
    const std::uint32_t rowCount = in.ReadU32();
    // Rows in refusals count from 1: a body cut inside the third row (r = 2) reports row 3 of
    // rowCount.
    auto cut = [&refusal, rowCount](std::uint32_t r) {
        refusal = "cut short: its body ends inside row " + std::to_string(r + 1) + " of " + std::to_string(rowCount);
        return false;
    };
    for (std::uint32_t r = 0; r < rowCount; ++r) {
        // Each count is checked against Remaining first because BlobReader pads a short u32 with
        // zeros, which would hide the cut.
        if (in.Remaining() < 4)
            return cut(r);
        const std::uint32_t cellCount = in.ReadU32();
        // The row is added before its cells are read, so a cut leaves a partial row behind for
        // LoadBytes to clear.
        Row& row = rows_.emplace_back();
        for (std::uint32_t c = 0; c < cellCount; ++c) {
            if (in.Remaining() < 4)
                return cut(r);
            const std::uint32_t length = in.ReadU32();
            const std::string_view cell = in.ReadBytes(length);
            if (cell.size() != length)
                return cut(r);
            row.emplace_back(cell);
        }
    }
    if (in.Remaining() != 0) {
        refusal = "damaged: " + std::to_string(in.Remaining()) + " bytes follow its last row";
        return false;
    }
    return true;
}

void CsvDocument::ParseText(const char* text)
{
    ParseText(text, text == nullptr ? 0 : std::strlen(text));
}

void CsvDocument::ParseText(const char* text, std::size_t size)
{
    rows_.clear();
    Row row;
    std::string cell;
    bool quoted = false;
    // Ends a line. A blank line adds no row; otherwise the current cell becomes the row's last. So
    // "a,b\n" gives {a, b}, and "a,\n" gives {a, ""}.
    auto endLine = [&] {
        if (!row.empty() || !cell.empty()) {
            row.push_back(std::move(cell));
            rows_.push_back(std::move(row));
        }
        row.clear();
        cell.clear();
        quoted = false;
    };
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        switch (c) {
        // An embedded NUL ends the text the way strlen would, after the current line is finished.
        case '\0':
            endLine();
            return;
        case '\n':
            endLine();
            break;
        case '"':
            // The quote itself is never stored; it only decides whether commas stay inside the
            // cell.
            quoted = !quoted;  // no escape for a literal quote
            break;
        case '#': {
            // A '#' anywhere, even inside quotes, removes its whole line.
            const void* lineEnd = std::memchr(text + i, '\n', size - i);
            // With no later newline, the rest of the text is comment, and the cells before the '#'
            // on that line are dropped without endLine.
            if (lineEnd == nullptr)
                return;
            // i lands on the newline and the loop's ++i steps past it, so this line's cells are
            // discarded instead of ending a row.
            i = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text);
            row.clear();
            cell.clear();
            quoted = false;
            break;
        }
        case ',':
            if (quoted) {
                cell.push_back(c);
            } else {
                row.push_back(std::move(cell));
                cell.clear();
            }
            break;
        // Carriage returns are dropped anywhere, so CRLF text reads the same as LF text.
        case '\r':
            break;
        default:
            cell.push_back(c);
            break;
        }
    }
    endLine();
}

void CsvDocument::Rewind()
{
    row_ = 0;
    cell_ = 0;
}

std::string CsvDocument::NextCell()
{
    if (!HasRow() || cell_ >= rows_[row_].size())
        return {};
    return rows_[row_][cell_++];
}

SQInteger CsvDocument::ReadInt()
{
    return CsvCellToInt(NextCell());
}

SQFloat CsvDocument::ReadFloat()
{
    return CsvCellToFloat(NextCell());
}

bool CsvDocument::TryReadInt(SQInteger& value)
{
    // Checked before NextCell so that running off the row gives false; an empty cell is still
    // consumed but also gives false.
    if (!HasRow() || cell_ >= rows_[row_].size())
        return false;
    const std::string cell = NextCell();
    if (cell.empty())
        return false;
    value = CsvCellToInt(cell);
    return true;
}

bool CsvDocument::NextRow()
{
    // Advances only while on a row, so calls after the last row leave the cursor in place and keep
    // returning false.
    if (HasRow())
        ++row_;
    cell_ = 0;
    return HasRow();
}

}  // namespace GX4
