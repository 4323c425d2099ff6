/*
 * Finds the ".sfl" file that sits beside a stream and reads loop points from it through the
 * package file system. LoopFilePath swaps only an extension that lies in the last path component.
 * ReadLoopFile reads the whole file, scans its bytes for the two markers, and writes its outputs
 * only when both values are non-zero, so callers must preset their defaults.
 */
#include "platform/sound/LoopFile.h"

#include <cstring>
#include <vector>

#include "core/files/LittleEndian.h"
#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "host/text/PathNames.h"

namespace GX4 {

namespace {

constexpr std::size_t kValueOffset = 16;

}  // namespace

std::string LoopFilePath(const std::string& streamPath)
{
    const std::size_t separator = Host::LastSeparator(streamPath);
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = streamPath.find_last_of('.');
    // A dot before the name belongs to a directory, so "a.d/track" gives "a.d/track.sfl" rather
    // than "a.sfl".
    if (dot == std::string::npos || dot < nameStart) {
        return streamPath + ".sfl";
    }
    return streamPath.substr(0, dot) + ".sfl";
}

bool ReadLoopFile(const char* path, std::uint64_t& loopStart, std::uint64_t& loopEnd)
{
    if (path == nullptr) {
        return false;
    }
    PackageFileReader reader;
    if (!reader.OpenFromPackage(LoopFilePath(path).c_str(), GetPackageFileSystem())) {
        return false;
    }
    const std::uint32_t size = reader.GetSize();
    if (size == 0) {
        reader.Close();
        return false;
    }
    std::vector<std::uint8_t> bytes(size);
    reader.Read(bytes.data(), size);
    // Keeps only the bytes actually read, so a short read never scans the unread tail.
    bytes.resize(reader.LastCount());
    reader.Close();

    // The file is scanned, not parsed: the last marker of each kind wins, and a marker whose
    // value would run past the end of the file gives none.
    bool haveStart = false;
    bool haveLength = false;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
        const bool valueInside = i + kValueOffset + 4 <= bytes.size();
        // Only three bytes are compared, so any "cue" followed by any fourth byte counts as the
        // start marker.
        if (std::memcmp(&bytes[i], "cue", 3) == 0 && valueInside) {
            start = LoadU32(&bytes[i + kValueOffset]);
            haveStart = true;
        }
        if (std::memcmp(&bytes[i], "adtl", 4) == 0 && valueInside) {
            length = LoadU32(&bytes[i + kValueOffset]);
            haveLength = true;
        }
    }
    if (haveStart && haveLength && start != 0 && length != 0) {
        loopStart = start;
        // Widened before adding, so start 0xFFFFFFFF plus length 2 gives 0x100000001 instead of
        // wrapping to 1.
        loopEnd = std::uint64_t{start} + length;
    }
    // True even when neither marker was found; the outputs are then left as the caller set them.
    return true;
}

}  // namespace GX4
