#include "core/files/data/WholeFileSave.h"

#include "host/files/ReplaceFile.h"
#include "host/text/LoosePath.h"

namespace GX4 {

bool SaveWholeFile(const char* path, const void* data, std::size_t size)
{
    if (path == nullptr)
        return false;
    return Host::ReplaceFileWhole(Host::MapLoosePath(path), data, size);
}

}  // namespace GX4
