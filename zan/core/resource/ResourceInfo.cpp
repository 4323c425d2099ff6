#include "zan/core/resource/ResourceInfo.h"

#include <algorithm>

namespace Zan {

void ResourceInfo::ResolvePath(const char* baseDirectory)
{
    // "/"-rooted paths count as absolute beside the drive form.
    if (!IsAbsolutePath(stFilePath)) {
        if (baseDirectory != nullptr && *baseDirectory != '\0') {
            // A base that ends in a separator gets no second one: archive keys do not fold "//".
            const std::string base(baseDirectory);
            const char last = base.back();
            stFilePath = base + (last == '/' || last == '\\' ? "" : "\\") + stFilePath;
        }
        else
            stFilePath = FullPathName(stFilePath);
    }
    std::replace(stFilePath.begin(), stFilePath.end(), '\\', '/');
}

std::string ResourceInfo::StripBaseFolder(const char* baseDirectory, std::string& path)
{
    std::string r = baseDirectory != nullptr ? baseDirectory : "";
    std::replace(r.begin(), r.end(), '\\', '/');
    if (!r.empty() && r.back() != '/')
        r += '/';
    if (!r.empty() && path.compare(0, r.size(), r) == 0)
        path.erase(0, r.size());
    return r;
}

}  // namespace Zan
