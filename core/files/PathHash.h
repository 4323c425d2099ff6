#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/text/Cp932.h"

namespace GX4 {

// Windows MAX_PATH: paths this long or longer are not hashed.
inline constexpr std::size_t kMaxPathBytes = 260;

// Writes n normalised bytes (lower-case ASCII, '/' -> '\', Shift-JIS trail bytes untouched)
// and a NUL at position n. The destination must hold n + 1 bytes.
void NormalizePath(char* destination, const char* source, std::size_t n);

// FNV-1 over bytes taken as signed values (the archive builder uses the same variant).
std::uint32_t HashBytes(const void* first, const void* last);
// Goes on from an earlier hash: HashBytes over "a" then "b" equals HashBytes over "ab", so a
// directory hash followed by a file name gives the file's path hash.
std::uint32_t HashBytes(const void* first, const void* last, std::uint32_t start);

std::uint32_t HashPath(const char* s, std::size_t n);
inline std::uint32_t HashPath(const std::string& s) { return HashPath(s.data(), s.size()); }

// HashPath after dropping a leading ".\" or "./".
std::uint32_t HashFilePath(const char* s);
std::uint32_t HashFilePath(const std::string& s);

// The hash of a directory path with a trailing '\' added when missing.
std::uint32_t HashDirectoryPath(const char* s, std::size_t n);
inline std::uint32_t HashDirectoryPath(const std::string& s) { return HashDirectoryPath(s.data(), s.size()); }

// The position of the last separator ('\\' or '/') of an archive path, read by its characters as
// NormalizePath reads them; npos when it has none.
std::size_t LastPathSeparator(std::string_view path);

}  // namespace GX4
