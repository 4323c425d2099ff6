#pragma once

#include <string>

namespace Host {

// A per-user lock named after the program, held for as long as the object lives (and released
// by the system when the process dies). Stands in for a named mutex of the session.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const std::string& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    bool Acquired() const { return acquired_; }
    // True only when another process of this user holds the lock (not when the lock file
    // could not be made at all).
    bool HeldByAnother() const { return heldByAnother_; }
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    bool acquired_ = false;
    bool heldByAnother_ = false;
    std::string path_;
};

// Where the per-user lock of a name lives: $XDG_RUNTIME_DIR (a 0700 folder of the user), else
// a 0700 folder of the user's own under the temporary folder.
std::string SingleInstanceLockPath(const std::string& name);

}  // namespace Host
