#include "core/files/PathHash.h"

#include <cstring>

namespace GX4 {
namespace {

constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

}  // namespace

void NormalizePath(char* destination, const char* source, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(source[i]);
        if (c < 0x80) {
            if (c == '/')
                destination[i] = '\\';
            else if (c >= 'A' && c <= 'Z')
                destination[i] = static_cast<char>(c - 'A' + 'a');
            else
                destination[i] = static_cast<char>(c);
            ++i;
        } else if (Host::IsArchivePathLeadByte(c)) {
            destination[i] = static_cast<char>(c);
            // A lead byte in the last position takes the terminator as its trail; the
            // final NUL below overwrites it, so the source is never read past n.
            destination[i + 1] = (i + 1 < n) ? source[i + 1] : '\0';
            i += 2;
        } else {
            destination[i] = static_cast<char>(c);
            ++i;
        }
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
    if (buffer[n - 1] != '\\') {
        buffer[n] = '\\';
        ++n;
    }
    return HashBytes(buffer, buffer + n);
}

}  // namespace GX4
