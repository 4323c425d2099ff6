#include "zan/core/resource/ResourceInfo.h"

#include "host/text/PathNames.h"

namespace Zan {

void ResourceInfo::ResolvePath(const char* baseDirectory)
{
    // "/"-rooted paths count as absolute beside the drive form.
    if (!IsAbsolutePath(stFilePath)) {
        if (baseDirectory != nullptr && *baseDirectory != '\0') {
            // A base that ends in a separator gets no second one: archive keys do not fold "//".
            const std::string base(baseDirectory);
            stFilePath = base + (Host::EndsWithSeparator(base) ? "" : "\\") + stFilePath;
        }
        else
            stFilePath = FullPathName(stFilePath);
    }
    stFilePath = Host::SlashedPath(stFilePath);
}

std::string ResourceInfo::StripBaseFolder(const char* baseDirectory, std::string& path)
{
    std::string r = Host::SlashedPath(baseDirectory != nullptr ? baseDirectory : "");
    if (!r.empty() && r.back() != '/')
        r += '/';
    if (!r.empty() && path.compare(0, r.size(), r) == 0)
        path.erase(0, r.size());
    return r;
}

}  // namespace Zan
