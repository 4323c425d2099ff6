#pragma once

// Replacing a file on disk whole, as its owner allows. Any thread.
//
// The bytes go to a temporary file in the target's folder, which is renamed over the target only
// once every byte is written and on disk, so a failed save leaves the earlier file as it was. The
// temporary name is short (a name the file system takes for the target is never refused for the
// temporary's sake), and it takes what a plain write into the target would have kept: a target
// its user may not write is refused, and its mode and owner stay. Where the temporary file cannot
// keep them (the folder refuses new files, the target has another owner or other links), the
// target is written in place instead, with the room for the bytes reserved first: the earlier
// file changes only once the new bytes fit.

#include <cstddef>
#include <string>
#include <string_view>

namespace Host {

// Writes size bytes of data as the file at diskPath (a path on disk, links followed); false, with
// the earlier file as it was, when it cannot. A name no file can have (a folder, one ending in a
// separator, "." or "..", one longer than the file system takes) is refused before anything is
// made in its folder.
bool ReplaceFileWhole(const std::string& diskPath, const void* data, std::size_t size);

// Whether a plain write could open diskPath: a file there is not a folder and its user may write
// it; a new one goes into a folder its user may add to. ReplaceFileWhole takes whatever this
// allows, so a writer that gathers its bytes first can refuse when it opens.
bool MayWriteFile(const std::string& diskPath);

// Whether name (one component of a path) is one ReplaceFileWhole gives its temporary files:
// ".saving-" and 16 lowercase hex digits. A folder watcher reports a save by the target's name
// and nothing of these.
bool IsReplacementTemporaryName(std::string_view name);

}  // namespace Host
