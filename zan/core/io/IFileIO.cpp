/*
 * Builds stream helpers on each implementation's Read, Seek and Tell. Strings are read in bounded
 * chunks, a loop gathers exact byte counts from short reads, and forward skips are split into
 * 32-bit seeks.
 */
#include "zan/core/io/IFileIO.h"

#include <algorithm>
#include <cstring>

namespace Zan {
namespace {

// A stored length is not trusted: strings grow by this much per read.
constexpr std::uint32_t kStringChunkBytes = 64 * 1024;

}  // namespace

bool IFileIO::ReadString(std::string& out)
{
    std::uint32_t length = 0;
    if (!ReadNumber(length))
        return false;
    return ReadStringBytes(length, out);
}

bool IFileIO::ReadStringBytes(std::uint32_t length, std::string& out)
{
    std::string bytes;
    std::uint32_t taken = 0;
    do {
        // For length 150000 the chunks are 65536, 65536 and 18928; for length 0 one zero-byte Read
        // runs, and it fails.
        const std::uint32_t chunk = std::min(length - taken, kStringChunkBytes);
        bytes.resize(taken + chunk);
        if (!Read(bytes.data() + taken, static_cast<int>(chunk)))
            return false;
        taken += chunk;
    } while (taken < length);
    const std::size_t end = bytes.find('\0');
    if (end != std::string::npos)
        bytes.resize(end);
    out = std::move(bytes);
    return true;
}

bool IFileIO::ReadWhole(std::uint8_t* buffer, std::size_t count)
{
    std::size_t taken = 0;
    while (taken < count) {
        // Reads may deliver fewer bytes than asked: the position tells how many came.
        const std::int64_t before = Tell();
        const std::size_t asked = std::min<std::size_t>(count - taken, 0x7FFFFFFF);
        if (!Read(buffer + taken, static_cast<int>(asked)))
            return false;
        const std::int64_t after = Tell();
        // Stops when Tell failed, when nothing arrived (which would otherwise loop forever) or
        // when the position moved more than was asked.
        if (before < 0 || after <= before || static_cast<std::uint64_t>(after - before) > asked)
            return false;
        taken += static_cast<std::size_t>(after - before);
    }
    return true;
}

void IFileIO::SkipForward(std::uint32_t count)
{
    constexpr std::uint32_t kLargestStep = 0x7FFFFFFFu;
    // Seek takes an int32 offset, so 0xFFFFFFFF goes as 0x7FFFFFFF, then 0x7FFFFFFF, then 1.
    while (count > kLargestStep) {
        Seek(static_cast<std::int32_t>(kLargestStep), 1);
        count -= kLargestStep;
    }
    if (count > 0)
        Seek(static_cast<std::int32_t>(count), 1);
}

}  // namespace Zan
