#pragma once

#include "tools/gxpk/lib/ArchiveBuilder.h"

#include <string>
#include <vector>

namespace GX4::Tools {

// Every file below folder, each under the path it has there ('/' separators, code page 932),
// sorted by path. Linked files keep the link's name; linked folders are entered, a link back
// into a folder being walked is a loop and refused. A file the archive cannot hold under its
// own path (a name code page 932 cannot hold, a backslash in a name, a path too long to hash,
// two paths the archive cannot tell apart, such as names differing only in case), and anything
// that is neither a file nor a folder (a FIFO, a device, a socket, also behind a link), makes the
// whole collection fail: false, with one line per such file in error. Called from one thread.
bool CollectFolder(const std::string& folder, std::vector<ArchiveMember>& members, std::string& error);

}  // namespace GX4::Tools
