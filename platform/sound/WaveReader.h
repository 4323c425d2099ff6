#pragma once

#include "platform/sound/WaveData.h"

namespace GX4 {

class PackageFileReader;
class PackageFileSystem;

// Reads a packed wave file ("GXWA") or a strict RIFF WAVE file (nothing between "fmt " and
// "data") into record: through the package file system when one is given, else from the disk.
bool ReadWave(const char* path, PackageFileSystem* packageFileSystem, WaveData& record);

// The two layouts, on a reader standing at the start of the file.
bool ReadPackedWave(PackageFileReader& reader, WaveData& record);
bool ReadRiffWave(PackageFileReader& reader, WaveData& record);

}  // namespace GX4
