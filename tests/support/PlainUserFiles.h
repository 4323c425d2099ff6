#pragma once

// Tests of what a save keeps of a file a plain user set up. The machine runs the tests as root,
// which passes every permission check: while a PlainUserFiles lives, the calling thread's
// file-system identity is a plain user's, so that permissions hold as they do for a player.

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace Testing {

constexpr uid_t kPlainUser = 65534;

class PlainUserFiles {
public:
    PlainUserFiles()
    {
        if (geteuid() != 0)
            return;
        setfsgid(kPlainUser);
        setfsuid(kPlainUser);
        dropped_ = true;
    }
    ~PlainUserFiles()
    {
        if (!dropped_)
            return;
        setfsuid(0);
        setfsgid(0);
    }
    PlainUserFiles(const PlainUserFiles&) = delete;
    PlainUserFiles& operator=(const PlainUserFiles&) = delete;

private:
    bool dropped_ = false;
};

// False when the tests run as root and cannot take the plain user's file-system identity.
inline bool CanTakePlainUser()
{
    if (geteuid() != 0)
        return true;
    // setfsuid answers the identity before the call, so the second call tells whether the first took.
    const int before = setfsuid(kPlainUser);
    return setfsuid(static_cast<uid_t>(before)) == static_cast<int>(kPlainUser);
}

// Makes path the plain user's when the tests run as root.
inline bool GiveToPlainUser(const std::filesystem::path& path)
{
    return geteuid() != 0 || lchown(path.c_str(), kPlainUser, kPlainUser) == 0;
}

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The permission bits of path, 0 when it is not there.
inline mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The mode a plain create gives a new file (0666 less the umask).
inline mode_t CreationMode()
{
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

// A file and folder a plain user set up before a save, and whether a plain write would save.
struct OwnerCase {
    const char* name;
    int nameLength;      // of the file's name, extension included
    bool earlierFile;    // a file of the name is there before the save
    mode_t fileMode;     // its mode
    mode_t folderMode;   // of the folder it lies in
    bool saves;
};

inline constexpr OwnerCase kOwnerCases[] = {
    {"read-only file", 12, true, 0444, 0755, false},
    {"owner read-only file", 12, true, 0400, 0755, false},
    {"writable file keeps 0644", 12, true, 0644, 0755, true},
    {"writable file keeps 0640", 12, true, 0640, 0755, true},
    {"writable file keeps 0600", 12, true, 0600, 0755, true},
    {"writable file keeps 0664", 12, true, 0664, 0755, true},
    {"new file", 12, false, 0, 0755, true},
    {"name of 249 bytes", 249, false, 0, 0755, true},
    {"name of 255 bytes", 255, false, 0, 0755, true},
    {"earlier file named in 249 bytes", 249, true, 0600, 0755, true},
    {"earlier file named in 255 bytes", 255, true, 0640, 0755, true},
    {"name of 256 bytes", 256, false, 0, 0755, false},
    {"writable file in a read-only folder", 12, true, 0644, 0555, true},
    {"read-only file in a read-only folder", 12, true, 0444, 0555, false},
    {"new file in a read-only folder", 12, false, 0, 0555, false},
};

// A folder "in" inside a fresh folder of the given name under the temporary folder, which is
// the current folder while the object lives; both belong to the plain user when the tests run as
// root.
class OwnerFolder {
public:
    explicit OwnerFolder(const std::string& name)
        : previous_(std::filesystem::current_path()), root_(std::filesystem::temp_directory_path() / name)
    {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(In());
        std::filesystem::current_path(root_);
        given_ = GiveToPlainUser(root_) && GiveToPlainUser(In());
    }
    ~OwnerFolder()
    {
        std::error_code error;
        std::filesystem::current_path(previous_, error);
        std::filesystem::permissions(In(), std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(root_, error);
    }
    OwnerFolder(const OwnerFolder&) = delete;
    OwnerFolder& operator=(const OwnerFolder&) = delete;

    std::filesystem::path In() const { return root_ / "in"; }
    bool Given() const { return given_; }

    // Puts the case's earlier file (holding earlier) at "in/<name>" and gives "in" the case's mode.
    bool Prepare(const OwnerCase& c, const std::string& name, const char* earlier) const
    {
        std::error_code error;
        std::filesystem::permissions(In(), static_cast<std::filesystem::perms>(0755), error);
        const std::filesystem::path path = In() / name;
        if (c.earlierFile) {
            std::ofstream(path, std::ios::binary) << earlier;
            if (!GiveToPlainUser(path) || chmod(path.c_str(), c.fileMode) != 0)
                return false;
        }
        return chmod(In().c_str(), c.folderMode) == 0;
    }

    // How many files "in" holds; removes "in/<name>".
    std::size_t CountAndRemove(const std::string& name) const
    {
        std::error_code error;
        std::filesystem::permissions(In(), std::filesystem::perms::owner_all, error);
        std::size_t count = 0;
        for (auto entry = std::filesystem::directory_iterator(In(), error); !error && entry != std::filesystem::directory_iterator();
             entry.increment(error))
            ++count;
        std::filesystem::remove(In() / name, error);
        return count;
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path root_;
    bool given_ = false;
};

}  // namespace Testing
