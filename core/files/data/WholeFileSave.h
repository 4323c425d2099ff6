#pragma once

#include <cstddef>

namespace GX4 {

// Writes a loose file whole (Host::ReplaceFileWhole): a failed save never destroys the old file,
// and a saved one keeps what a plain write would have kept (its mode, its owner, a read-only
// file's refusal). The path is script-visible (code page 932, '\' or '/').
bool SaveWholeFile(const char* path, const void* data, std::size_t size);

}  // namespace GX4
