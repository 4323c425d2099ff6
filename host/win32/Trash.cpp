#include "host/win32/Trash.h"

#include "host/text/LoosePath.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace Host {
namespace {

namespace fs = std::filesystem;

// Names tried for one item before giving up: the item's own name, then name.1 to name.999.
constexpr int kNamesTried = 1000;

fs::path TrashFolder()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/')
        return fs::path(data) / "Trash";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".local/share/Trash";
}

// The path written into .trashinfo: bytes other than unreserved ones are %-escaped.
std::string Escaped(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

// What lies at path; a link itself when followLink is false.
std::optional<Identity> IdentityOf(const fs::path& path, bool followLink)
{
    struct stat st;
    if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

// The folder and every folder above it, up to the root.
std::vector<Identity> FolderAndAbove(const fs::path& folder)
{
    std::vector<Identity> chain;
    std::error_code error;
    fs::path at = fs::canonical(folder, error);
    if (error)
        return chain;
    for (;;) {
        if (const std::optional<Identity> identity = IdentityOf(at, true))
            chain.push_back(*identity);
        if (at == at.root_path() || at.parent_path() == at)
            break;
        at = at.parent_path();
    }
    return chain;
}

// Folders no deletion may take: the current folder (the game's) and those that hold it, which
// Windows refuses to delete while a process runs in them, and the trash with its own two folders.
bool IsProtectedFolder(const fs::path& source, const fs::path& trash)
{
    const std::optional<Identity> item = IdentityOf(source, false);
    if (!item)
        return false;
    for (const fs::path& folder : {fs::path("."), trash / "files", trash / "info"})
        for (const Identity& protectedFolder : FolderAndAbove(folder))
            if (protectedFolder == *item)
                return true;
    return false;
}

enum class Move { Done, NameTaken, Failed };

// A rename that never replaces what lies at the target: the trash may hold an item of that
// name whose info record is gone.
Move RenameWithoutReplacing(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Move::Done;
    if (errno == EEXIST)
        return Move::NameTaken;
    if (errno != EINVAL && errno != ENOSYS)
        return Move::Failed;
    // A file system without the flag: look first.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0)
        return Move::NameTaken;
    return errno == ENOENT && std::rename(from.c_str(), to.c_str()) == 0 ? Move::Done : Move::Failed;
}

}  // namespace

bool MoveToTrash(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    const std::optional<std::string> mapped = MapLoosePath(path);
    if (!mapped)
        return false;
    // The item is named by the name's last part: an empty one ("sub/") or "." and ".." name no
    // item of their own, and the folder they stand for is never taken.
    const std::size_t slash = mapped->find_last_of('/');
    const std::string name = slash == std::string::npos ? *mapped : mapped->substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    std::error_code error;
    // The folder holding the item, with links and ".." resolved as the system resolves them; the
    // item itself may be a link, which goes to the trash as it is.
    const fs::path holder = fs::canonical(slash == std::string::npos ? fs::path(".")
                                          : slash == 0                 ? fs::path("/")
                                                                       : fs::path(mapped->substr(0, slash)),
                                          error);
    if (error)
        return false;
    const fs::path source = holder / name;
    if (!fs::exists(fs::symlink_status(source, error)))
        return false;
    const fs::path trash = TrashFolder();
    fs::create_directories(trash / "files", error);
    fs::create_directories(trash / "info", error);
    if (error || IsProtectedFolder(source, trash))
        return false;
    for (int attempt = 0; attempt < kNamesTried; ++attempt) {
        const std::string entry = attempt == 0 ? name : name + "." + std::to_string(attempt);
        const fs::path info = trash / "info" / (entry + ".trashinfo");
        // Creating the info record exclusively reserves the name.
        std::FILE* record = std::fopen(info.c_str(), "wx");
        if (record == nullptr)
            continue;
        char when[32] = {};
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
        const std::string text = "[Trash Info]\nPath=" + Escaped(source.string()) + "\nDeletionDate=" + when + "\n";
        const bool written = std::fwrite(text.data(), 1, text.size(), record) == text.size();
        const bool closed = std::fclose(record) == 0;
        const Move move = written && closed ? RenameWithoutReplacing(source, trash / "files" / entry) : Move::Failed;
        if (move == Move::Done)
            return true;
        fs::remove(info, error);
        // A stray item of that name in files/: the next name.
        if (move != Move::NameTaken)
            return false;
    }
    return false;
}

}  // namespace Host
