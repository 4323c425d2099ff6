#pragma once

namespace Host {

// Moves a file or folder into the user's trash (the freedesktop.org layout under
// $XDG_DATA_HOME/Trash, else ~/.local/share/Trash), with its .trashinfo record, under the name's
// last part (name.1, name.2, ... when the trash holds that name). False, and nothing moved or
// deleted, when that cannot be done (for instance across file systems) and for a name that names
// nothing of its own to delete: one whose last part is empty ("sub/"), "." or "..", the current
// folder or a folder holding it (by any spelling), and the trash or one of its own folders.
// path is code page 932. Any thread.
bool MoveToTrash(const char* path);

}  // namespace Host
