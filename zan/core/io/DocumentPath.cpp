#include "zan/core/io/DocumentPath.h"

#include "core/files/PackageFileSystem.h"
#include "host/text/LoosePath.h"
#include "host/text/PathNames.h"

#include <optional>

namespace Zan {

std::string ResolvedPath(const std::string& path)
{
    return Host::FoldedPath(path);
}

std::string FullPathName(const std::string& path)
{
    if (path.empty())
        return path;
    const std::string resolved = ResolvedPath(path);
    if (!resolved.empty() && resolved[0] == '/')
        return resolved;
    // A current folder that code page 932 cannot spell is not made up: the name stays relative,
    // which names the same file.
    const std::optional<std::string> folder = Host::CurrentFolderName();
    if (!folder)
        return resolved;
    return Host::FoldedPath(*folder + "/" + resolved);
}

std::string FileKey(const std::string& path)
{
    // Resolved in place, not made absolute: a relative name keeps the archive's relative rule and
    // an absolute one its folder rule, so the key is the member the resolved name opens.
    if (const GX4::PackageFileSystem* archives = GX4::GetPackageFileSystem())
        return "member " + std::to_string(archives->PathKey(ResolvedPath(path).c_str()));
    const std::string full = FullPathName(path);
    if (const std::optional<std::string> disk = Host::MapLoosePath(full))
        return "file " + *disk;
    // Names no file; its own key, apart from every file's.
    return "no file " + full;
}

bool IsAbsolutePath(const std::string& path)
{
    return (!path.empty() && path[0] == '/') || (path.size() >= 2 && path[1] == ':');
}

bool IsDocumentPathAllowed(const std::string& path)
{
    if (GX4::GetPackageFileSystem() != nullptr)
        return true;
    if (Host::HasParentComponent(path))
        return false;
    const std::string slashed = Host::SlashedPath(path);
    if (slashed.size() >= 2 && slashed[1] == ':')
        return false;
    if (!slashed.empty() && slashed[0] == '/') {
        const std::optional<std::string> folder = Host::CurrentFolderName();
        if (!folder)
            return false;
        const std::string inside = folder->back() == '/' ? *folder : *folder + "/";
        return slashed.compare(0, inside.size(), inside) == 0;
    }
    return true;
}

}  // namespace Zan
