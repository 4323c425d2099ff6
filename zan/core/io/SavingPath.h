#pragma once

#include <string>

namespace Zan {

// Where a writer puts the bytes of path until they are complete.
std::string SavingPath(const std::string& path);
// Renames the saving file over path when keep is true; otherwise removes it and leaves path as
// it was. False when the rename failed.
bool FinishSaving(const std::string& path, bool keep);

}  // namespace Zan
