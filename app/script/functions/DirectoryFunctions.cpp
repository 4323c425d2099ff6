#include "core/files/PackageFileSystem.h"
#include "app/script/functions/DirectoryListing.h"
#include "app/script/functions/NativeArguments.h"
#include "app/script/functions/SystemFunctions.h"
#include "host/text/LoosePath.h"

#include <filesystem>
#include <regex>
#include <string>

namespace Orrery {
namespace {

// The matcher compiles a pattern by recursion, one level per term and per group: bounded here,
// its stack use stays far below a thread's stack.
constexpr std::size_t kMaxPatternBytes = 4096;
constexpr int kMaxGroupDepth = 64;

// Why a pattern is refused before it reaches the matcher, or null.
const char* PatternTooComplex(const std::string& pattern)
{
    if (pattern.size() > kMaxPatternBytes)
        return "longer than 4096 bytes";
    int depth = 0;
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i;
        } else if (inClass) {
            inClass = c != ']';
        } else if (c == '[') {
            inClass = true;
        } else if (c == '(') {
            if (++depth > kMaxGroupDepth)
                return "groups nested deeper than 64";
        } else if (c == ')' && depth > 0) {
            --depth;
        }
    }
    return nullptr;
}

// True only when the directory was made; false when it existed or could not be made.
SQInteger CreateDirectory(HSQUIRRELVM v)
{
    bool created = false;
    if (const std::optional<std::string> path = StringArgument(v, 2)) {
        std::error_code error;
        created = std::filesystem::create_directory(Host::MapLoosePath(*path), error) && !error;
    }
    sq_pushbool(v, created ? SQTrue : SQFalse);
    return 1;
}

SQInteger EnumFile(HSQUIRRELVM v)
{
    const std::optional<std::string> directory = StringArgument(v, 2);
    if (!directory) {
        sq_newarray(v, 0);
        return 1;
    }
    std::optional<std::regex> filter;
    if (const std::optional<std::string> pattern = StringArgument(v, 3)) {
        std::string reason;
        if (const char* tooComplex = PatternTooComplex(*pattern)) {
            reason = tooComplex;
        } else {
            try {
                filter.emplace(*pattern, std::regex::ECMAScript);
            } catch (const std::regex_error& error) {
                reason = error.what();
            }
        }
        if (!filter) {
            const std::string message = "EnumFile: invalid pattern (" + reason + ")";
            return sq_throwerror(v, message.c_str());
        }
    }
    try {
        PushDirectoryListing(v, *directory, filter);
    } catch (const std::exception& error) {
        // A filter too complex for the matcher.
        return sq_throwerror(v, error.what());
    }
    return 1;
}

SQInteger RegisterResourceDirectory(HSQUIRRELVM v)
{
    GX4::PackageFileSystem* packages = GX4::GetPackageFileSystem();
    const std::optional<std::string> path = StringArgument(v, 2);
    if (packages != nullptr && path)
        packages->AddResourceDirectory(path->c_str());
    return 0;
}

}  // namespace

void RegisterDirectoryFunctions(Sqrat::Table& table)
{
    table.SquirrelFunc("CreateDirectory", &CreateDirectory);
    table.SquirrelFunc("EnumFile", &EnumFile);
    table.SquirrelFunc("RegisterResourceDirectory", &RegisterResourceDirectory);
}

}  // namespace Orrery
