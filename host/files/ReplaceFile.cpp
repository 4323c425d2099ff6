#include "host/files/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace Host {
namespace {

constexpr std::string_view kTemporaryPrefix = ".saving-";
constexpr std::size_t kTemporaryHexDigits = 16;

// An open descriptor, closed once.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Whether the close reported no error (a delayed write can fail only here).
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A fixed-length name no other save is using, made in folder (0666 less the umask, as a plain
// create would make it); -1 with errno when the folder refuses it.
int CreateTemporary(const std::string& folder, std::string& made)
{
    static std::atomic<std::uint32_t> counter{0};
    constexpr int kAttempts = 32;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto clock = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const std::uint64_t unique = (clock * 0x9E3779B97F4A7C15ull) ^ (static_cast<std::uint64_t>(getpid()) << 32) ^
                                     counter.fetch_add(1, std::memory_order_relaxed);
        char name[32];
        std::snprintf(name, sizeof name, "%.*s%0*llx", static_cast<int>(kTemporaryPrefix.size()), kTemporaryPrefix.data(),
                      static_cast<int>(kTemporaryHexDigits), static_cast<unsigned long long>(unique));
        made = folder + "/" + name;
        const int fd = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The target written over where it lies: room for the bytes is reserved first, so a full disk
// leaves the earlier file as it was.
bool WriteInPlace(const std::string& target, const void* data, std::size_t size)
{
    Descriptor file(open(target.c_str(), O_WRONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return false;
    if (size > 0 && fallocate(file.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    return WriteAll(file.Get(), data, size) && ftruncate(file.Get(), static_cast<off_t>(size)) == 0 &&
           fsync(file.Get()) == 0 && file.Close();
}

// Where a plain write to path lands: path itself, or the end of the links it names (a link's
// relative text counts from the link's folder), which need not exist yet. False for a loop.
bool LinkEnd(const std::string& path, std::string& end)
{
    // As many hops as the kernel follows before it gives up on a path.
    constexpr int kMaxHops = 40;
    end = path;
    for (int hop = 0; hop <= kMaxHops; ++hop) {
        struct stat entry {};
        if (lstat(end.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode))
            return true;
        char text[PATH_MAX];
        const ssize_t length = readlink(end.c_str(), text, sizeof text);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text)
            return false;
        const std::string next(text, static_cast<std::size_t>(length));
        end = next.front() == '/' ? next : FolderOf(end) + "/" + next;
    }
    return false;
}

// Whether a file can have the name path ends in, as a plain write would find: not a folder (one
// there, or a name ending in a separator, "." or ".."), and within the lengths the file system
// takes. Checked before anything is made, so a refused name touches nothing.
bool NamesAFile(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == ".." || path.size() >= PATH_MAX)
        return false;
    const long longest = pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
    if (last.size() > static_cast<std::size_t>(longest > 0 ? longest : NAME_MAX))
        return false;
    struct stat there {};
    return stat(path.c_str(), &there) != 0 || !S_ISDIR(there.st_mode);
}

}  // namespace

bool ReplaceFileWhole(const std::string& diskPath, const void* data, std::size_t size)
{
    if (diskPath.empty() || (data == nullptr && size > 0))
        return false;
    std::string target;
    if (!LinkEnd(diskPath, target) || !NamesAFile(target))
        return false;
    struct stat earlier {};
    // What a regular file's owner set is kept; anything else in its place (a pipe, say, which a
    // plain write would block on) is replaced by the new file.
    const bool earlierFile = stat(target.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode);
    if (earlierFile) {
        // A file its owner made read-only stays as it is, as a plain write would leave it.
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return false;
        // Other links to the file see a plain write; a replacement would leave them behind.
        if (earlier.st_nlink > 1)
            return WriteInPlace(target, data, size);
    }

    std::string temporary;
    Descriptor file(CreateTemporary(FolderOf(target), temporary));
    if (file.Get() < 0) {
        // A folder that takes no new file may still hold a file its user may write.
        const bool folderRefuses = errno == EACCES || errno == EPERM;
        return earlierFile && folderRefuses && WriteInPlace(target, data, size);
    }
    bool kept = true;
    if (earlierFile) {
        struct stat made {};
        kept = fstat(file.Get(), &made) == 0;
        if (kept && (made.st_uid != earlier.st_uid || made.st_gid != earlier.st_gid))
            kept = fchown(file.Get(), earlier.st_uid, earlier.st_gid) == 0;
        // After the owner: a change of owner drops set-id bits.
        kept = kept && fchmod(file.Get(), earlier.st_mode & 07777) == 0;
    }
    if (!kept) {
        // The owner or mode cannot pass to a new file: the earlier one is written instead.
        file.Close();
        unlink(temporary.c_str());
        return WriteInPlace(target, data, size);
    }
    const bool written = WriteAll(file.Get(), data, size) && fsync(file.Get()) == 0;
    if (file.Close() && written && rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

bool MayWriteFile(const std::string& diskPath)
{
    if (diskPath.empty())
        return false;
    std::string end;
    if (!LinkEnd(diskPath, end) || !NamesAFile(end))
        return false;
    struct stat target {};
    if (stat(end.c_str(), &target) == 0)
        return !S_ISDIR(target.st_mode) && faccessat(AT_FDCWD, end.c_str(), W_OK, AT_EACCESS) == 0;
    if (errno != ENOENT)
        return false;
    const std::string folder = FolderOf(end);
    struct stat holder {};
    return stat(folder.c_str(), &holder) == 0 && S_ISDIR(holder.st_mode) &&
           faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool IsReplacementTemporaryName(std::string_view name)
{
    if (name.size() != kTemporaryPrefix.size() + kTemporaryHexDigits || !name.starts_with(kTemporaryPrefix))
        return false;
    const std::string_view digits = name.substr(kTemporaryPrefix.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace Host
