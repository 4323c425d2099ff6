/*
 * Makes one lock per user and name from a file under a folder only that user can write, then takes
 * a non-blocking exclusive flock on it. The constructor records whether the lock was taken or
 * refused because another process holds it. The descriptor stays open for the object's lifetime
 * and closing it releases the lock.
 */
#include "host/os/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Host {
namespace {

// A folder only this user can write, so no other user can pre-create the lock file.
bool IsPrivateFolder(const std::string& path)
{
    // lstat does not follow links, so a symlink fails S_ISDIR even when it points at a private
    // folder.
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

}  // namespace

std::string SingleInstanceLockPath(const std::string& name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it is absolute and passes the same owner and permission
    // check.
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime))
        return std::string(runtime) + "/" + name + ".lock";
    const char* tmp = std::getenv("TMPDIR");
    // For example, with uid 1000 and no usable TMPDIR the lock is /tmp/vireo-1000/vireo.lock when
    // the name is "vireo".
    std::string folder = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    folder += "/" + name + "-" + std::to_string(getuid());
    // mkdir's own result is ignored: a folder that already exists is fine, and the check below
    // decides either way.
    mkdir(folder.c_str(), 0700);
    if (!IsPrivateFolder(folder))
        return {};
    return folder + "/" + name + ".lock";
}

SingleInstanceLock::SingleInstanceLock(const std::string& name) : path_(SingleInstanceLockPath(name))
{
    // No usable folder: both flags stay false.
    if (path_.empty())
        return;
    // O_NOFOLLOW refuses a symlink planted at the lock's name; O_CLOEXEC keeps programs started
    // later from inheriting the descriptor, and with it the lock.
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        return;
    acquired_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
    // Any other flock error leaves both flags false, as when the file could not be opened.
    heldByAnother_ = !acquired_ && errno == EWOULDBLOCK;
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (fd_ >= 0)
        close(fd_);  // also drops the lock
}

}  // namespace Host
