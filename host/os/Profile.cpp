/*
 * Reads single values from INI-style settings files. ReadProfileValue maps the Windows-style path,
 * checks that the file is a small regular file and reads it whole. FindProfileValue then walks the
 * text line by line, tracking whether the last header matched the section, and returns the first
 * matching key's value. GetPrivateProfileIntA and GetPrivateProfileStringA build the Windows
 * results from that value or from the caller's default.
 */
#include "host/os/Profile.h"

#include "host/text/LoosePath.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// Settings files are small; anything larger is not one and is not read into memory.
constexpr std::uintmax_t kMaxProfileBytes = 16u << 20;

// '\n' is not a blank: lines are split on it before trimming, and a '\r' left from CRLF endings is
// trimmed here.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// ASCII only: bytes of code page 932 characters pass through unchanged, so only Latin letters
// match regardless of case.
char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

// Quotes are dropped only when both ends carry the same kind: "'v'" gives "v", while "'v\"" and a
// lone "\"" stay as they are.
std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::optional<std::string> ReadProfileValue(const char* file, const char* section, const char* key)
{
    if (file == nullptr || section == nullptr || key == nullptr)
        return std::nullopt;
    // Only regular files: a folder cannot be read, a pipe would block and a device never ends.
    const std::optional<std::string> mapped = Host::MapLoosePath(file);
    // A path that cannot be mapped counts as a missing file.
    if (!mapped)
        return std::nullopt;
    const std::string& path = *mapped;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A size that cannot be read and a file over 16 MiB are both treated as a missing file.
    if (error || size > kMaxProfileBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Read no more than the size seen: the file may grow meanwhile. The stream buffer throws
    // on a failing read; that is a missing file too.
    std::string text(static_cast<std::size_t>(size), '\0');
    try {
        in.read(text.data(), static_cast<std::streamsize>(size));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The file may have shrunk since its size was taken, so the text is cut to the bytes actually
    // read.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return Host::FindProfileValue(text, section, key);
}

}  // namespace

namespace Host {

std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section, std::string_view key)
{
    // The names are trimmed as the file's names are, so " Sec " matches "[Sec]".
    section = Trim(section);
    key = Trim(key);
    // Editors that save UTF-8 often put a byte order mark before the first header.
    constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kUtf8ByteOrderMark))
        text.remove_prefix(kUtf8ByteOrderMark.size());
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // The last line may have no '\n'; it is then taken whole and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // A header without its closing bracket names the rest of the line.
            std::string_view name = line.substr(1);
            // rfind takes the last bracket, so "[a]b]" names the section "a]b".
            const std::size_t close = name.rfind(']');
            if (close != std::string_view::npos)
                name = name.substr(0, close);
            // Each header decides anew: a later header of another name ends the matching section,
            // and a repeated header of the same name reopens it.
            inSection = SameName(Trim(name), section);
            continue;
        }
        if (!inSection)
            continue;
        const std::size_t equals = line.find('=');
        const std::string_view name = Trim(line.substr(0, equals));
        if (!SameName(name, key))
            continue;
        // A key line without '=' is found, with an empty value, not missing; callers then see an
        // empty string rather than their default.
        if (equals == std::string_view::npos)
            return std::string();
        return std::string(Unquote(Trim(line.substr(equals + 1))));
    }
    return std::nullopt;
}

}  // namespace Host

UINT GetPrivateProfileIntA(const char* section, const char* key, INT defaultValue, const char* file)
{
    const std::optional<std::string> value = ReadProfileValue(file, section, key);
    // An empty value falls back to the default, like a missing key.
    if (!value || value->empty())
        return static_cast<UINT>(defaultValue);
    std::string_view digits = *value;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::uint32_t base = 10;
    // "0x" needs at least one digit after it; "0x" alone is read as decimal: '0', then 'x' stops
    // the scan, giving 0.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    std::uint32_t number = 0;  // wraps like the 32-bit result
    for (const char c : digits) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (base == 16 && FoldCase(c) >= 'a' && FoldCase(c) <= 'f')
            digit = static_cast<std::uint32_t>(FoldCase(c) - 'a' + 10);
        else
            break;
        number = number * base + digit;
    }
    // The sign is applied by unsigned negation: "-0x10" gives 0u - 16 = 4294967280.
    return negative ? 0u - number : number;
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* file)
{
    // Nothing is written with no buffer or no room for even the terminator.
    if (buffer == nullptr || size == 0)
        return 0;
    std::string value;
    if (std::optional<std::string> found = ReadProfileValue(file, section, key)) {
        value = std::move(*found);
    } else if (defaultValue != nullptr) {
        value = defaultValue;
        // Only the default is trimmed here; a found value was already trimmed by FindProfileValue.
        // With neither a value nor a default, the buffer gets an empty string and the result is 0.
        while (!value.empty() && IsBlank(value.back()))
            value.pop_back();
    }
    // With size 4 and the value "hello", 3 bytes ("hel") are copied and 3 is returned.
    const std::size_t copied = value.size() < size ? value.size() : size - 1;
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    return static_cast<DWORD>(copied);
}
