#include "core/files/PathHash.h"

#include <cstring>

namespace GX4 {
namespace {

constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

}  // namespace

void NormalizePath(char* destination, const char* source, std::size_t n)
{
    for (std::size_t i = 0; i < n;) {
        const std::size_t bytes = Host::ArchivePathCharBytes(source + i, n - i);
        const unsigned char c = static_cast<unsigned char>(source[i]);
        if (bytes == 2) {
            // A trail byte is never rewritten, whatever it is ('\\', '/' or a capital letter).
            destination[i] = static_cast<char>(c);
            destination[i + 1] = source[i + 1];
        } else if (c == '/') {
            destination[i] = '\\';
        } else if (c >= 'A' && c <= 'Z') {
            destination[i] = static_cast<char>(c - 'A' + 'a');
        } else {
            destination[i] = static_cast<char>(c);
        }
        i += bytes;
    }
    destination[n] = '\0';
}

std::uint32_t HashBytes(const void* first, const void* last)
{
    return HashBytes(first, last, kFnvOffsetBasis);
}

std::uint32_t HashBytes(const void* first, const void* last, std::uint32_t start)
{
    const auto* p = static_cast<const signed char*>(first);
    const auto* end = static_cast<const signed char*>(last);
    std::uint32_t h = start;
    for (; p != end; ++p) {
        h *= kFnvPrime;
        h ^= static_cast<std::uint32_t>(static_cast<std::int32_t>(*p));
    }
    return h;
}

std::uint32_t HashPath(const char* s, std::size_t n)
{
    if (s == nullptr || n == 0 || n >= kMaxPathBytes)
        return 0;
    if (s[0] == '?') {
        // The name carries its own hash in the next four bytes. A shorter name cannot, and
        // hashes to 0 like an empty path (no member is ever stored under 0).
        if (n < 5)
            return 0;
        const auto* b = reinterpret_cast<const unsigned char*>(s + 1);
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    char buffer[kMaxPathBytes + 1];
    NormalizePath(buffer, s, n);
    return HashBytes(buffer, buffer + n);
}

std::uint32_t HashFilePath(const char* s)
{
    if (s == nullptr)
        return 0;
    std::size_t n = std::strlen(s);
    if (n >= 2 && s[0] == '.' && (s[1] == '\\' || s[1] == '/')) {
        s += 2;
        n -= 2;
    }
    return HashPath(s, n);
}

std::uint32_t HashFilePath(const std::string& s)
{
    const char* p = s.data();
    std::size_t n = s.size();
    if (n >= 2 && p[0] == '.' && (p[1] == '\\' || p[1] == '/')) {
        p += 2;
        n -= 2;
    }
    return HashPath(p, n);
}

std::uint32_t HashDirectoryPath(const char* s, std::size_t n)
{
    if (s == nullptr || n == 0 || n >= kMaxPathBytes)
        return 0;
    char buffer[kMaxPathBytes + 2];
    NormalizePath(buffer, s, n);
    // The name ends in a separator only when its last character is one: the second byte of 表
    // (95 5C) is no separator, so "data/表" and "data/表/" are one folder.
    std::size_t last = 0;
    for (std::size_t i = 0; i < n; i += Host::ArchivePathCharBytes(buffer + i, n - i))
        last = i;
    if (!(last == n - 1 && buffer[last] == '\\')) {
        buffer[n] = '\\';
        ++n;
    }
    return HashBytes(buffer, buffer + n);
}

std::size_t LastPathSeparator(std::string_view path)
{
    std::size_t cut = std::string_view::npos;
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t bytes = Host::ArchivePathCharBytes(path.data() + i, path.size() - i);
        if (bytes == 1 && (path[i] == '\\' || path[i] == '/'))
            cut = i;
        i += bytes;
    }
    return cut;
}

}  // namespace GX4
