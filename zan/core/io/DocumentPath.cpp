#include "zan/core/io/DocumentPath.h"

#include "core/files/PackageFileSystem.h"
#include "host/text/LoosePath.h"
#include "host/text/PathNames.h"
#include "host/text/TextCodec.h"

#include <filesystem>
#include <system_error>

namespace Zan {

std::string ResolvedPath(const std::string& path)
{
    return Host::FoldedPath(path);
}

namespace {

// The current folder in code page 932, the text of the names it is joined with; empty on error.
std::string CurrentFolder(std::error_code& error)
{
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string() : Host::Utf8ToCp932(here.lexically_normal().string());
}

}  // namespace

std::string FullPathName(const std::string& path)
{
    if (path.empty())
        return path;
    const std::string resolved = ResolvedPath(path);
    if (!resolved.empty() && resolved[0] == '/')
        return resolved;
    std::error_code error;
    const std::string folder = CurrentFolder(error);
    if (error)
        return path;
    return Host::FoldedPath(folder + "/" + resolved);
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
        std::error_code error;
        const std::string folder = CurrentFolder(error);
        if (error)
            return false;
        const std::string inside = folder.back() == '/' ? folder : folder + "/";
        return slashed.compare(0, inside.size(), inside) == 0;
    }
    return true;
}

}  // namespace Zan
