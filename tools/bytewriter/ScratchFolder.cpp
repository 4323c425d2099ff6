/*
 * Gives each test process its own folder: the process id is appended to the path, and the folder
 * is emptied and recreated on construction. Write stores a file there through WriteFile, and the
 * destructor deletes the whole folder.
 */
#include "tools/bytewriter/ScratchFolder.h"

#include <unistd.h>

#include "tools/bytewriter/ByteWriter.h"

#include <filesystem>

namespace Fixture {

// Test processes run side by side, so each gets its own folder.
ScratchFolder::ScratchFolder(const std::string& path) : path_(path + "-" + std::to_string(::getpid()))
{
    // Clears any leftovers first. These calls take no error_code, so a failure throws from the
    // constructor.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder()
{
    // Uses the error_code overload so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Path(const std::string& name) const
{
    return (std::filesystem::path(path_) / name).string();
}

std::string ScratchFolder::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
{
    const auto path = Path(name);
    return WriteFile(path, bytes) ? path : std::string();
}

}  // namespace Fixture
