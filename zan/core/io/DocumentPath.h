#pragma once

// Paths that documents name: the Windows full-path rule, absolute paths in both forms, and which
// names taken from documents may be opened as loose files. Any thread.

#include <string>

namespace Zan {

// The Windows full-path rule on this system: absolute against the current folder, "." and ".."
// folded. An empty path stays empty.
std::string FullPathName(const std::string& path);

// A name with its backslashes made '/', "." and "a/.." components resolved in
// place (a relative name stays relative; leading ".." stay). An empty name stays empty.
std::string ResolvedPath(const std::string& path);

// The key by which a load knows a file it names, one key for one file however it is spelled:
// with archives published, the archive's key of the resolved path (letter case folded as the
// archive folds it); without, the full path as the disk finds it (an existing file in another
// letter case is that file).
std::string FileKey(const std::string& path);

// Whether a path is absolute in either form: "/" first, or a drive (":" second).
bool IsAbsolutePath(const std::string& path);

// Names taken from documents that are opened as loose files: refused when they hold a ".."
// component or are absolute outside the current (game) folder. With archives published every
// name is allowed (archive look-ups are by hash).
bool IsDocumentPathAllowed(const std::string& path);

}  // namespace Zan
