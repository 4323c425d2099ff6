#include "zan/core/libzan/StringArray2D.h"

#include "host/text/TextCodec.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/libzan/ShiftJisText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Zan {
namespace {

// Standard error is read on a UTF-8 terminal, as the program's other messages are.
constexpr char kOpenFailed[] = "ファイルオープンに失敗";
constexpr char kWriteFailed[] = "ファイルの書出しに失敗";
constexpr char kBufferFailed[] = "バッファの確保に失敗";
// The buffer holds the file and 10 zero bytes after it.
constexpr std::size_t kBufferPadding = 10;

// The path is a script's text (code page 932): it is shown in UTF-8 with the message.
bool Report(const char* what, const std::string& path)
{
    const std::string line = std::string(what) + " [" + Host::Cp932ToUtf8(path) + "]\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return false;
}

// A cell with a separator, a line end, a tab or a quote is written quoted, so that it reads back
// as the one cell it is.
bool NeedsQuotes(const std::string& cell)
{
    return cell.find_first_of(",\r\n\t\"") != std::string::npos;
}

bool WriteBytes(IFileIO& file, const std::string& bytes)
{
    // Writers take no empty writes.
    return bytes.empty() || file.Write(bytes.data(), static_cast<int>(bytes.size()));
}

// A quoted field's value: after the opening quote, a doubled quote is one quote, and the value
// ends at the first quote that is not doubled (or at the end).
std::string Unquote(const std::string& text)
{
    std::string value;
    for (std::size_t at = 1; at < text.size();) {
        if (text[at] == '"') {
            if (at + 1 < text.size() && text[at + 1] == '"') {
                value += '"';
                at += 2;
                continue;
            }
            break;
        }
        const std::size_t next = NextCharacter(text, at);
        value.append(text, at, next - at);
        at = next;
    }
    return value;
}

}  // namespace

bool ScriptAPI::StringArray2D::Save(const std::string& path)
{
    std::unique_ptr<IFileIO> file(OpenFileWriter(path.c_str()));
    if (!file)
        return Report(kOpenFailed, path);
    const int columns = GetColumnCount();
    bool written = true;
    for (const std::vector<std::string>& row : rows_) {
        for (int column = 0; column < columns && written; ++column) {
            const std::string empty;
            const std::string& cell = column < static_cast<int>(row.size()) ? row[column] : empty;
            if (column > 0)
                written = WriteBytes(*file, ",");
            if (!written)
                break;
            if (NeedsQuotes(cell)) {
                std::string quoted = "\"";
                for (char c : cell) {
                    quoted += c;
                    if (c == '"')
                        quoted += '"';
                }
                quoted += '"';
                written = WriteBytes(*file, quoted);
            } else {
                written = WriteBytes(*file, cell);
            }
        }
        written = written && WriteBytes(*file, "\r\n");
        if (!written)
            break;
    }
    // Every byte must have been taken before the file is replaced; a writer that saw a failure
    // keeps the earlier file when it closes, and so does one that cannot write the file.
    written = written && file->Flush();
    written = file->Finish() && written;
    if (!written)
        return Report(kWriteFailed, path);
    return true;
}

bool ScriptAPI::StringArray2D::Load(const std::string& path)
{
    rows_.clear();
    std::unique_ptr<IFileIO> file(OpenFileReader(path.c_str()));
    if (!file)
        return Report(kOpenFailed, path);
    const std::int64_t size = file->GetSize();
    // A script cannot hold a text beyond the 32-bit sizes the reader deals in.
    if (size < 0 || size > 0x7FFFFFFF - static_cast<std::int64_t>(kBufferPadding))
        return Report(kBufferFailed, path);
    // Bytes a short read leaves out stay zero, and the text ends there.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    file->Seek(0, 0);
    if (!bytes.empty() && !file->Read(bytes.data(), static_cast<int>(bytes.size())))
        return false;
    Parse(bytes.data(), bytes.size());
    return true;
}

void ScriptAPI::StringArray2D::Parse(const char* bytes, std::size_t size)
{
    rows_.clear();
    // The text ends at its first zero byte, as the reader's zero padding ends it.
    const void* zero = std::memchr(bytes, '\0', size);
    std::string text(bytes, zero ? static_cast<const char*>(zero) - bytes : size);
    const std::size_t end = text.size();

    int column = 0;
    int row = 0;
    std::size_t cellStart = 0;
    std::size_t cellEnd = 0;
    bool quoted = false;
    std::size_t at = 0;
    auto store = [&](std::size_t separator) {
        const std::size_t last = quoted ? cellEnd : separator;
        Set(column, row, text.substr(cellStart, last - cellStart));
        quoted = false;
    };
    while (cellStart < end && at < end) {
        const char c = text[at];
        if (c == '"') {
            // A quoted field: its content is copied down in place over the quotes.
            std::size_t read = at + 1;
            std::size_t write = at + 1;
            while (read < end) {
                if (text[read] == '"') {
                    if (read + 1 < end && text[read + 1] == '"') {
                        text[write++] = '"';
                        read += 2;
                        continue;
                    }
                    break;
                }
                const std::size_t next = NextCharacter(text, read);
                while (read < next)
                    text[write++] = text[read++];
            }
            cellStart = at + 1;
            cellEnd = write;
            quoted = true;
            // What follows the closing quote up to the separator is ignored.
            at = read + 1;
            while (at < end && text[at] != ',' && text[at] != '\r' && text[at] != '\n')
                ++at;
            continue;
        }
        if (c == ',') {
            store(at);
            ++column;
            cellStart = ++at;
            continue;
        }
        if (c == '\r' || c == '\n') {
            store(at);
            ++row;
            column = 0;
            at += (c == '\r' && at + 1 < end && text[at + 1] == '\n') ? 2 : 1;
            cellStart = at;
            continue;
        }
        ++at;
    }
    // A last cell with no line end after it is kept.
    if (cellStart < end)
        store(std::min(at, end));
}

std::string ScriptAPI::StringArray2D::Get(int column, int row) const
{
    if (column < 0 || row < 0 || row >= GetRowCount())
        return std::string();
    const std::vector<std::string>& cells = rows_[static_cast<std::size_t>(row)];
    if (column >= static_cast<int>(cells.size()))
        return std::string();
    return cells[static_cast<std::size_t>(column)];
}

bool ScriptAPI::StringArray2D::Set(int column, int row, const std::string& text)
{
    if (column < 0 || row < 0)
        return false;
    if (static_cast<std::size_t>(row) >= rows_.size())
        rows_.resize(static_cast<std::size_t>(row) + 1);
    std::vector<std::string>& cells = rows_[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(column) >= cells.size())
        cells.resize(static_cast<std::size_t>(column) + 1);
    cells[static_cast<std::size_t>(column)] = !text.empty() && text[0] == '"' ? Unquote(text) : text;
    return true;
}

bool ScriptAPI::StringArray2D::Delete(int column, int row)
{
    if (column < 0 || row < 0 || row >= GetRowCount())
        return false;
    std::vector<std::string>& cells = rows_[static_cast<std::size_t>(row)];
    const auto index = static_cast<std::size_t>(column);
    if (index >= cells.size())
        return false;
    if (index + 1 < cells.size()) {
        cells[index].clear();
        return true;
    }
    // The last cell goes together with the run of empty cells before it.
    cells.pop_back();
    while (!cells.empty() && cells.back().empty())
        cells.pop_back();
    return true;
}

int ScriptAPI::StringArray2D::GetRowCount() const
{
    return static_cast<int>(rows_.size());
}

int ScriptAPI::StringArray2D::GetColumnCount() const
{
    std::size_t columns = 0;
    for (const std::vector<std::string>& cells : rows_)
        columns = std::max(columns, cells.size());
    return static_cast<int>(columns);
}

}  // namespace Zan
