#pragma once

namespace Host {

// Moves a file or folder into the user's trash (the freedesktop.org layout under
// $XDG_DATA_HOME/Trash, else ~/.local/share/Trash), with its .trashinfo record. False, and
// nothing moved or deleted, when that cannot be done (for instance across file systems).
// path is code page 932.
bool MoveToTrash(const char* path);

}  // namespace Host
