/*
 * Rewrites an absolute path relative to a base folder when both share a root. It splits both into
 * "/"-separated components, skips their common prefix, climbs with "../" for each base component
 * left and descends through the rest of the path. A relative path or a different root returns the
 * path untouched.
 */
#include "zan/core/resource/MakeRelativePath.h"

#include "host/text/PathNames.h"

#include <vector>

namespace Zan {
namespace {

// The root of an absolute path: the text before the first ':' (a drive), "/" for a "/"-rooted
// path; false for a relative path.
bool RootOf(const std::string& path, std::string& root)
{
    // Any ':' counts as the end of a drive. "C:" yields root "C", compared exactly, so "c:"
    // against "C:" returns the path unchanged.
    const std::size_t colon = path.find(':');
    if (colon != std::string::npos) {
        root = path.substr(0, colon);
        return true;
    }
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
        root.assign(1, '/');
        return true;
    }
    return false;
}

std::vector<std::string> Components(const std::string& path)
{
    const std::string text = Host::SlashedPath(path);
    std::vector<std::string> parts;
    std::size_t pos = 0;
    // A trailing "/" adds no empty last component, but a "//" inside yields an empty one, which
    // then takes part in the comparison.
    while (pos < text.size()) {
        const std::size_t next = text.find('/', pos);
        if (next == std::string::npos) {
            parts.push_back(text.substr(pos));
            break;
        }
        parts.push_back(text.substr(pos, next - pos));
        pos = next + 1;
    }
    return parts;
}

}  // namespace

std::string MakeRelativePath(const std::string& path, const std::string& base)
{
    std::string pathRoot;
    std::string baseRoot;
    if (!RootOf(path, pathRoot) || !RootOf(base, baseRoot) || pathRoot != baseRoot)
        return path;
    const std::vector<std::string> to = Components(path);
    const std::vector<std::string> from = Components(base);
    std::size_t common = 0;
    while (common < to.size() && common < from.size() && to[common] == from[common])
        ++common;
    std::string result;
    for (std::size_t i = common; i < from.size(); ++i)
        result += "../";
    // A path equal to base comes out as an empty string.
    if (common == to.size()) {
        if (common < from.size() && !to.empty())
            result += to.back();
        return result;
    }
    // For example, C:/x/y/f.png against base C:/x/z shares two components, climbs once and gives
    // "../y/f.png".
    for (std::size_t i = common; i < to.size(); ++i) {
        result += to[i];
        if (i + 1 < to.size())
            result += '/';
    }
    return result;
}

}  // namespace Zan
