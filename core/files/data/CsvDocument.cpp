#include "core/files/data/CsvDocument.h"

#include "core/files/Compression.h"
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
// Deflate expands at most about 1032 times; a larger claim is a lie.
constexpr std::uint64_t kMaxInflateRatio = 1032;
// The largest packed body read; every cell costs a string, so this also bounds the rows' memory.
constexpr std::uint32_t kMaxPackedBodyBytes = 16u * 1024 * 1024;

}  // namespace

bool CsvDocument::Load(const char* path)
{
    PackageFileReader reader;
    if (path == nullptr || !reader.OpenFromPackage(path, GetPackageFileSystem()))
        return false;
    std::vector<std::uint8_t> file(reader.GetSize());
    if (!file.empty())
        reader.Read(file.data(), static_cast<std::uint32_t>(file.size()));
    file.resize(reader.LastCount() < file.size() ? reader.LastCount() : file.size());
    LoadBytes(file.data(), file.size());
    return true;
}

void CsvDocument::LoadBytes(const std::uint8_t* bytes, std::size_t size)
{
    if (size >= sizeof kPackedMagic && std::memcmp(bytes, kPackedMagic, sizeof kPackedMagic) == 0)
        ReadPacked(bytes, size);
    else
        ParseText(reinterpret_cast<const char*>(bytes), size);
    Rewind();
}

void CsvDocument::ReadPacked(const std::uint8_t* bytes, std::size_t size)
{
    rows_.clear();
    std::uint8_t header[kPackedHeaderBytes] = {};
    std::memcpy(header, bytes, std::min(size, kPackedHeaderBytes));
    const std::size_t present = size > kPackedHeaderBytes ? size - kPackedHeaderBytes : 0;
    const auto packedLength = static_cast<std::uint32_t>(std::min<std::size_t>(LoadU32(header + 5), present));
    const std::uint32_t bodyLength = LoadU32(header + 9);
    if (bodyLength == 0 || bodyLength > kMaxPackedBodyBytes || bodyLength > packedLength * kMaxInflateRatio)
        return;
    std::vector<std::uint8_t> body(bodyLength);
    const std::uint32_t produced = Uncompress(bytes + kPackedHeaderBytes, packedLength, body.data(), bodyLength);
    if (produced == 0)
        return;  // a stream that does not inflate gives an empty document

    // Counts and lengths are trusted only as far as the body's bytes reach.
    BlobReader in(body.data(), produced);
    const std::uint32_t rowCount = in.ReadU32();
    for (std::uint32_t r = 0; r < rowCount && in.Remaining() >= 4; ++r) {
        const std::uint32_t cellCount = in.ReadU32();
        Row& row = rows_.emplace_back();
        for (std::uint32_t c = 0; c < cellCount && in.Remaining() >= 4; ++c) {
            const std::uint32_t length = in.ReadU32();
            const std::string_view cell = in.ReadBytes(length);
            if (cell.size() != length)
                break;
            row.emplace_back(cell);
        }
    }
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
        case '\0':
            endLine();
            return;
        case '\n':
            endLine();
            break;
        case '"':
            quoted = !quoted;  // no escape for a literal quote
            break;
        case '#': {
            // A '#' anywhere, even inside quotes, removes its whole line.
            const void* lineEnd = std::memchr(text + i, '\n', size - i);
            if (lineEnd == nullptr)
                return;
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
    if (HasRow())
        ++row_;
    cell_ = 0;
    return HasRow();
}

}  // namespace GX4
