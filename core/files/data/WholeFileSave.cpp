#include "core/files/data/WholeFileSave.h"

#include "core/files/FileWriter.h"
#include "host/text/LoosePath.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace GX4 {

bool SaveWholeFile(const char* path, const void* data, std::size_t size)
{
    if (path == nullptr || size > UINT32_MAX)
        return false;
    const std::string target = path;
    const std::string temporary = target + ".saving";
    std::error_code error;
    // Whatever a crash or someone else left under the temporary name goes first: written
    // through, a FIFO would block the writer and a link would lead it elsewhere.
    std::filesystem::remove(Host::MapLoosePath(temporary), error);
    FileWriter writer;
    if (!writer.Open(temporary.c_str()))
        return false;
    const bool written = writer.Write(data, static_cast<std::uint32_t>(size));
    writer.Close();

    // The writer's close reports nothing, so a failed final flush shows only as a short file.
    const std::filesystem::path diskTemporary = Host::MapLoosePath(temporary);
    const auto sizeOnDisk = std::filesystem::file_size(diskTemporary, error);
    if (written && !error && sizeOnDisk == size) {
        std::filesystem::rename(diskTemporary, Host::MapLoosePath(target), error);
        if (!error)
            return true;
    }
    std::filesystem::remove(diskTemporary, error);
    return false;
}

}  // namespace GX4
