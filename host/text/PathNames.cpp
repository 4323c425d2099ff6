/*
 * String helpers for script path names that treat '\' and '/' alike. SlashedPath walks code page
 * 932 characters so that a backslash byte inside a two-byte character is kept, and the other
 * helpers work on its result.
 */
#include "host/text/PathNames.h"

#include "host/text/Cp932.h"

#include <filesystem>

namespace Host {

std::string SlashedPath(std::string_view name)
{
    std::string slashed(name);
    for (std::size_t at = 0; at < slashed.size();) {
        const std::size_t bytes = Cp932CharBytes(slashed.data() + at, slashed.size() - at);
        // Only a single-byte '\' is a separator: in 0x95 0x5C, the 0x5C is a trail byte and stays.
        if (bytes == 1 && slashed[at] == '\\')
            slashed[at] = '/';
        at += bytes;
    }
    return slashed;
}

std::string FoldedPath(std::string_view name)
{
    if (name.empty())
        return std::string();
    // The lexical form drops "." components and turns "a/../b" into "b" without touching the disk.
    return std::filesystem::path(SlashedPath(name)).lexically_normal().string();
}

bool IsAbsoluteName(std::string_view name)
{
    // A drive-letter form such as "C:" counts as absolute from its second byte alone.
    return (!name.empty() && (name[0] == '/' || name[0] == '\\')) || (name.size() >= 2 && name[1] == ':');
}

bool HasParentComponent(std::string_view name)
{
    const std::string slashed = SlashedPath(name);
    const std::string_view text(slashed);
    std::size_t start = 0;
    // Empty components, such as those from "//" or a trailing '/', are also checked, and they
    // never match.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (text.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

bool EndsWithSeparator(std::string_view name)
{
    return !name.empty() && SlashedPath(name).back() == '/';
}

std::size_t LastSeparator(std::string_view name)
{
    // Gives npos when the name has no separator.
    return SlashedPath(name).rfind('/');
}

}  // namespace Host
