/*
 * Names the side file a save writes to, and ends the save by renaming it over the target or
 * deleting it.
 */
#include "zan/core/io/SavingPath.h"

#include "host/win32/FileHandles.h"

namespace Zan {

std::string SavingPath(const std::string& path)
{
    return path + ".saving";
}

bool FinishSaving(const std::string& path, bool keep)
{
    const std::string saving = SavingPath(path);
    if (keep && Host::MoveFileExA(saving.c_str(), path.c_str(), Host::MOVEFILE_REPLACE_EXISTING))
        return true;
    Host::DeleteFileA(saving.c_str());
    return false;
}

}  // namespace Zan
