#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Host {

// Turns a script-visible path (code page 932, '\' or '/') into a path on disk: converted to
// UTF-8 first, then every '\' becomes '/'. When the exact name does not exist, an existing
// file or folder is looked up case-insensitively, component by component. Nothing when the
// name holds bytes that are no character or a NUL byte: such a name is no file's name.
std::optional<std::string> MapLoosePath(std::string_view cp932Path);

// The same, for a path that is already UTF-8.
std::string ResolveCaseInsensitive(const std::string& utf8Path);

struct LooseFile {
    std::string path;          // as MapLoosePath gives it; empty when it gives nothing
    bool regularFile = false;  // a regular file lies there (links followed)
};

// MapLoosePath and whether it leads to a regular file, from the look-ups the mapping made where
// they tell (a name found as given, or one that no spelling matches), so a missing file costs
// no further look-up.
LooseFile FindLooseFile(std::string_view cp932Path);

// Whether a regular file lies at a path as the system spells it (links followed).
LooseFile FindSystemFile(std::string_view systemPath);

// The file a script-visible name leads to, spelt as the system spells it from the root: the
// current folder as the system gives it (never converted) joined with the name's disk spelling;
// an absolute name's disk spelling alone. Nothing when the name is no code page 932 text or the
// current folder cannot be read.
std::optional<std::string> SystemPathOf(std::string_view cp932Path);

// The current folder in code page 932, exactly; nothing when a character of its name has no
// code page 932 spelling (or it cannot be read). Names that are made absolute against the
// current folder use this, so that such a name never stands for another folder.
std::optional<std::string> CurrentFolderName();

// The code page 932 spelling of a name the system gives (one name, or a relative path with '/'
// between its folders), when that spelling is read back as the very same name: nothing for a
// name with a character the code page lacks or bytes that are no UTF-8, and nothing for one whose
// spelling would read differently (a backslash byte reads as a separator). Every name handed to a
// script from the disk (a listing, a watcher's change) goes through it.
std::optional<std::string> ExactSpelling(const std::string& systemName);

struct DirectoryEntry {
    std::string name;  // code page 932
    bool isDirectory = false;
};

// The entries of a folder (without "." and ".."), sorted by name; empty when it cannot be read
// or its name maps to no path.
std::vector<DirectoryEntry> ListDirectory(std::string_view cp932Path);

// What a folder is on disk, whatever the links to it: its device and inode.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FolderIdentity&) const = default;
};

// The identity of the folder a script-visible path leads to (links followed); nothing when it
// is missing or not a folder.
std::optional<FolderIdentity> IdentifyFolder(std::string_view cp932Path);

}  // namespace Host
