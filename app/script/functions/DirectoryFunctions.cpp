/*
 * Binds three raw native functions for directories. One makes a directory at a mapped path. One
 * pushes a nested listing of a directory, filtered by an optional file-name pattern. One adds a
 * folder to the package file system's resource directories. Each reads its own arguments off the
 * stack, so a missing or wrongly typed path gives an empty answer instead of an argument error.
 */
#include "core/files/PackageFileSystem.h"
#include "app/script/functions/DirectoryListing.h"
#include "app/script/functions/NativeArguments.h"
#include "app/script/functions/SystemFunctions.h"
#include "core/script/PathArgument.h"
#include "core/script/bind/Error.h"
#include "host/text/LoosePath.h"

#include <filesystem>
#include <optional>
#include <string>

namespace Orrery {
namespace {

// True only when the directory was made; false when it existed or could not be made. Raw: takes
// what it is given, a missing path included (as do the two below).
SQInteger CreateDirectory(HSQUIRRELVM v)
{
    bool created = false;
    if (const std::optional<std::string> path = PathArgument(v, 2)) {
        std::error_code error;
        // A path that MapLoosePath cannot map makes nothing and answers false.
        if (const std::optional<std::string> disk = Host::MapLoosePath(*path))
            created = std::filesystem::create_directory(*disk, error) && !error;
    }
    sq_pushbool(v, created ? SQTrue : SQFalse);
    return 1;
}

SQInteger EnumFile(HSQUIRRELVM v)
{
    const std::optional<std::string> directory = PathArgument(v, 2);
    if (!directory) {
        sq_newarray(v, 0);
        return 1;
    }
    std::optional<GX4::FileNamePattern> filter;
    // A missing or non-string third argument means no filter, so every file is listed.
    if (const std::optional<std::string> pattern = StringArgument(v, 3)) {
        try {
            filter.emplace(*pattern);
        } catch (const GX4::PatternError& error) {
            const std::string message = "EnumFile: invalid pattern (" + std::string(error.what()) + ")";
            return Sqrat::RaiseError(v, message);
        }
    }
    try {
        PushDirectoryListing(v, *directory, filter ? &*filter : nullptr);
    } catch (const GX4::PatternError& error) {
        const std::string message = "EnumFile: pattern too complex to match (" + std::string(error.what()) + ")";
        return Sqrat::RaiseError(v, message);
    } catch (const std::exception& error) {
        const std::string message = "EnumFile: " + std::string(error.what());
        return Sqrat::RaiseError(v, message);
    }
    return 1;
}

SQInteger RegisterResourceDirectory(HSQUIRRELVM v)
{
    GX4::PackageFileSystem* packages = GX4::GetPackageFileSystem();
    const std::optional<std::string> path = PathArgument(v, 2);
    // Without a package file system or a string path the call does nothing; it pushes no result in
    // either case.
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
