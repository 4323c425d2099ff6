#include "tools/gxpk/lib/FolderMembers.h"

#include "core/files/PathHash.h"
#include "host/text/TextCodec.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace GX4::Tools {
namespace {

namespace fs = std::filesystem;

// A file as found: its path in the folder as the disk spells it (UTF-8, '/') and where to read it.
struct FoundFile {
    std::string folderPath;
    fs::path diskPath;
};

class FolderWalk {
public:
    std::vector<FoundFile> files;
    std::vector<std::string> problems;

    // ancestors: the real folders being walked, outermost first, so a link back into one is seen.
    void Enter(const fs::path& folder, const std::string& prefix, std::vector<fs::path>& ancestors)
    {
        std::error_code code;
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
            entries.push_back(*it);
        if (code) {
            problems.push_back((prefix.empty() ? folder.string() : prefix) + ": " + code.message());
            return;
        }
        for (const fs::directory_entry& entry : entries) {
            const std::string name = entry.path().filename().string();
            const std::string path = prefix.empty() ? name : prefix + "/" + name;
            // status() follows links: a linked file or folder counts as what it points at.
            const fs::file_status status = fs::status(entry.path(), code);
            if (code) {
                problems.push_back(path + ": " + (entry.is_symlink() ? "a link to nothing readable: " : "") +
                                   code.message());
                continue;
            }
            if (fs::is_directory(status)) {
                const fs::path real = fs::canonical(entry.path(), code);
                if (code) {
                    problems.push_back(path + ": " + code.message());
                } else if (std::find(ancestors.begin(), ancestors.end(), real) != ancestors.end()) {
                    problems.push_back(path + ": a link loop (it leads back into a folder that holds it)");
                } else {
                    ancestors.push_back(real);
                    Enter(entry.path(), path, ancestors);
                    ancestors.pop_back();
                }
            } else if (fs::is_regular_file(status)) {
                files.push_back({path, entry.path()});
            } else {
                problems.push_back(path + ": " + KindOf(status) + ", not a file");
            }
        }
    }

private:
    static std::string KindOf(const fs::file_status& status)
    {
        switch (status.type()) {
        case fs::file_type::fifo: return "a FIFO";
        case fs::file_type::character: return "a character device";
        case fs::file_type::block: return "a block device";
        case fs::file_type::socket: return "a socket";
        default: return "something of an unknown kind";
        }
    }
};

// Why an archive cannot hold the file under this path, or empty when it can. The archive
// names a member by the hash of its code page 932 path; a name that does not convert back
// unchanged would be stored under another name.
std::string PathProblem(const std::string& folderPath, const std::string& archivePath)
{
    if (folderPath.find('\\') != std::string::npos)
        return "a backslash in a name, which the archive reads as a folder separator";
    if (Host::Cp932ToUtf8(archivePath) != folderPath)
        return "a name with characters code page 932 cannot hold";
    if (archivePath.size() >= kMaxPathBytes)
        return "a path of " + std::to_string(archivePath.size()) + " bytes; an archive path holds at most " +
               std::to_string(kMaxPathBytes - 1);
    // A path that starts with '?' is read as carrying its own hash, never as a name.
    if (archivePath.front() == '?')
        return "a name starting with '?', which the archive reads as a hash";
    return {};
}

}  // namespace

bool CollectFolder(const std::string& folder, std::vector<ArchiveMember>& members, std::string& error)
{
    std::error_code code;
    if (!fs::is_directory(folder, code)) {
        error = folder + ": not a folder";
        return false;
    }
    FolderWalk walk;
    std::vector<fs::path> ancestors = {fs::canonical(folder, code)};
    walk.Enter(folder, "", ancestors);

    std::vector<ArchiveMember> found;
    // Path hash -> the folder paths stored under it; more than one would become one member.
    std::map<std::uint32_t, std::vector<std::string>> byHash;
    for (const FoundFile& file : walk.files) {
        ArchiveMember member;
        member.path = Host::Utf8ToCp932(file.folderPath);
        if (const std::string problem = PathProblem(file.folderPath, member.path); !problem.empty()) {
            walk.problems.push_back(file.folderPath + ": " + problem);
            continue;
        }
        byHash[HashPath(member.path)].push_back(file.folderPath);
        std::ifstream in(file.diskPath, std::ios::binary);
        member.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            walk.problems.push_back(file.folderPath + ": cannot be read");
            continue;
        }
        found.push_back(std::move(member));
    }
    for (auto& [hash, paths] : byHash) {
        if (paths.size() < 2)
            continue;
        std::sort(paths.begin(), paths.end());
        std::string line;
        for (const std::string& path : paths)
            line += (line.empty() ? "" : ", ") + path;
        walk.problems.push_back(line + ": one archive path (names differing only in case, or the same path hash)");
    }
    if (!walk.problems.empty()) {
        std::sort(walk.problems.begin(), walk.problems.end());
        error = folder + ": nothing written; these files cannot be stored under their paths:";
        for (const std::string& problem : walk.problems)
            error += "\n  " + problem;
        return false;
    }
    std::sort(found.begin(), found.end(),
              [](const ArchiveMember& a, const ArchiveMember& b) { return a.path < b.path; });
    members.insert(members.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

}  // namespace GX4::Tools
