#include "zan/core/io/DocumentPath.h"

#include "core/files/PackageFileSystem.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Zan {

std::string FullPathName(const std::string& path)
{
    if (path.empty())
        return path;
    // Backslashes separate folders on the Windows side of this rule.
    std::string slashed = path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(slashed), error);
    if (error)
        return path;
    return full.lexically_normal().string();
}

bool IsAbsolutePath(const std::string& path)
{
    return (!path.empty() && path[0] == '/') || (path.size() >= 2 && path[1] == ':');
}

bool IsDocumentPathAllowed(const std::string& path)
{
    if (GX4::GetPackageFileSystem() != nullptr)
        return true;
    std::string slashed = path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::size_t start = 0;
    while (start <= slashed.size()) {
        const std::size_t end = std::min(slashed.find('/', start), slashed.size());
        if (slashed.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    if (slashed.size() >= 2 && slashed[1] == ':')
        return false;
    if (!slashed.empty() && slashed[0] == '/') {
        std::error_code error;
        const std::string folder = std::filesystem::current_path(error).lexically_normal().string();
        if (error)
            return false;
        const std::string inside = folder.back() == '/' ? folder : folder + "/";
        return slashed.compare(0, inside.size(), inside) == 0;
    }
    return true;
}

}  // namespace Zan
