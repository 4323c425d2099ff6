/*
 * Maps a script-visible path to disk with Host::MapLoosePath and replaces that file whole; an
 * unmappable or null path gives false.
 */
#include "core/files/data/WholeFileSave.h"

#include "host/files/ReplaceFile.h"
#include "host/text/LoosePath.h"

namespace GX4 {

bool SaveWholeFile(const char* path, const void* data, std::size_t size)
{
    if (path == nullptr)
        return false;
    const std::optional<std::string> disk = Host::MapLoosePath(path);
    return disk && Host::ReplaceFileWhole(*disk, data, size);
}

}  // namespace GX4
