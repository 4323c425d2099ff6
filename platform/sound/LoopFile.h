#pragma once

#include <cstdint>
#include <string>

namespace GX4 {

// The loop file of a stream: its path with the last extension replaced by ".sfl".
std::string LoopFilePath(const std::string& streamPath);

// Scans the loop file of path for the loop start ("cue") and loop length ("adtl") in samples,
// each the little-endian u32 16 bytes after its marker. Stores start and start + length when
// both are found and non-zero. True whenever the file was read.
bool ReadLoopFile(const char* path, std::uint64_t& loopStart, std::uint64_t& loopEnd);

}  // namespace GX4
