#pragma once

#include <string>

namespace Zan {

// path relative to the folder base, "/"-separated, when both are absolute on the same root (the
// same drive, or both "/"-rooted); otherwise path unchanged. Components compare exactly.
std::string MakeRelativePath(const std::string& path, const std::string& base);

}  // namespace Zan
