#pragma once

#include <cstddef>

namespace GX4 {

// Writes a loose file through a temporary file beside it, which is renamed over the target
// only when every byte was written and the file closed complete: a failed save never
// destroys the old file. The path is script-visible (code page 932, '\' or '/').
bool SaveWholeFile(const char* path, const void* data, std::size_t size);

}  // namespace GX4
