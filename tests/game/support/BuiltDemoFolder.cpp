/*
 * Gives each instance its own temporary tree, named from the given name and the steady clock's
 * count, and deletes the whole tree when the instance goes. The constructor creates the Run() and
 * Runtime() folders. Prepare puts the built program and archive into Run(), writes boot.nut and
 * any further files into a source folder, and packs that folder with gxpk into vireob.pak beside
 * them. It returns an empty string on success and otherwise the error's text.
 */
#include "tests/game/support/BuiltDemoFolder.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

const fs::path kGameFolder = fs::path(VIREO_BINARY_DIR) / "game";
const fs::path kArchiveTool = fs::path(VIREO_BINARY_DIR) / "bin" / "gxpk";

}  // namespace

BuiltDemoFolder::BuiltDemoFolder(const std::string& name)
    : root_(fs::temp_directory_path() /
            ("vireo-" + name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
{
    fs::create_directories(Run());
    fs::create_directories(Runtime());
    // The owner gets read, write and search, and no one else gets any access.
    fs::permissions(Runtime(), fs::perms::owner_all);
}

BuiltDemoFolder::~BuiltDemoFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    fs::remove_all(root_, error);
}

std::string BuiltDemoFolder::Prepare(const std::string& bootScript,
                                     const std::vector<std::pair<std::string, std::string>>& moreFiles) const
{
    for (const char* name : {"vireo", "vireo.pak"}) {
        std::error_code error;
        // A hard link is tried first. When linking fails, for instance across file systems, the
        // file is copied instead.
        fs::create_hard_link(kGameFolder / name, Run() / name, error);
        if (error)
            fs::copy_file(kGameFolder / name, Run() / name, error);
        if (error)
            return (kGameFolder / name).string() + ": " + error.message();
    }
    const fs::path source = root_ / "source";
    fs::create_directories(source / "data" / "script");
    std::ofstream(source / "data" / "script" / "boot.nut") << bootScript;
    for (const auto& [name, contents] : moreFiles) {
        fs::create_directories((source / name).parent_path());
        std::ofstream(source / name, std::ios::binary) << contents;
    }
    // The command's output is discarded, so only its exit status tells whether packing failed.
    const std::string pack = kArchiveTool.string() + " build --key " + VIREO_ARCHIVE_KEY_FILE + " --out " +
                             (Run() / "vireob.pak").string() + " " + source.string() + " > /dev/null";
    if (std::system(pack.c_str()) != 0)
        return "packing " + source.string() + " failed";
    return {};
}
