#pragma once

// Paths that documents name: the Windows full-path rule, absolute paths in both forms, and which
// names taken from documents may be opened as loose files. Any thread.

#include <string>

namespace Zan {

// The Windows full-path rule on this system: absolute against the current folder, "." and ".."
// folded. An empty path stays empty.
std::string FullPathName(const std::string& path);

// Whether a path is absolute in either form: "/" first, or a drive (":" second).
bool IsAbsolutePath(const std::string& path);

// Names taken from documents that are opened as loose files: refused when they hold a ".."
// component or are absolute outside the current (game) folder. With archives published every
// name is allowed (archive look-ups are by hash).
bool IsDocumentPathAllowed(const std::string& path);

}  // namespace Zan
