#pragma once

// How a name of a data file, code page 932 text, divides into folders: the one reading every
// reader of a name and every check of what a name may be goes through, so that the same bytes
// mean the same characters everywhere.
//
// A backslash separates folders only where it is a character of its own: the second byte of a
// two-byte character may be 0x5C (表 is 95 5C, ソ 83 5C, 能 94 5C) and is then part of that
// character. Characters are read as the code page's converter reads them (Cp932CharBytes), the
// way the name is read when it becomes a name on disk. '/', '.' and ':' are never the second
// byte of a character, so once a name is slashed they may be looked for byte by byte.
//
// Any thread: plain functions of their arguments.

#include <cstddef>
#include <string>
#include <string_view>

namespace Host {

// The name with every backslash that stands for itself made '/'; every other byte kept.
std::string SlashedPath(std::string_view name);

// SlashedPath with "." components and "folder/.." pairs folded and "//" made one, lexically
// (no folder needs to exist). A relative name stays relative and keeps its leading ".."; an
// empty name stays empty.
std::string FoldedPath(std::string_view name);

// Whether the name is absolute: a separator first, or a drive (':' as its second byte).
bool IsAbsoluteName(std::string_view name);

// Whether a component of the name is "..".
bool HasParentComponent(std::string_view name);

// Whether the name ends in a separator.
bool EndsWithSeparator(std::string_view name);

// The position of the name's last separator; npos when it has none.
std::size_t LastSeparator(std::string_view name);

}  // namespace Host
