/*
 * Reads little-endian fields from a package reader with a sticky failure flag. ReadBytes is the
 * single gate: the first short read sets the flag, and from then on every read returns zeroed
 * bytes. The typed reads decode those bytes, FixedName and LengthPrefixedName read names, and Fits
 * checks a record count against the bytes left before a caller loops over it.
 */
#include "engine/animation/AnimationFileInput.h"

#include "core/files/LittleEndian.h"
#include "core/files/PackageFileReader.h"

#include <cstring>
#include <vector>

namespace Orrery {

bool AnimationFileInput::ReadBytes(void* destination, std::uint32_t n)
{
    // After a failure nothing more is read; the destination is zeroed, so callers see 0.
    if (failed_ || !reader_.Read(destination, n) || reader_.LastCount() != n) {
        failed_ = true;
        std::memset(destination, 0, n);
        return false;
    }
    return true;
}

std::uint8_t AnimationFileInput::U8()
{
    std::uint8_t b = 0;
    ReadBytes(&b, 1);
    return b;
}

std::int16_t AnimationFileInput::I16()
{
    std::uint8_t b[2];
    ReadBytes(b, 2);
    // For example, bytes FF FF give -1.
    return static_cast<std::int16_t>(GX4::LoadU16(b));
}

std::uint32_t AnimationFileInput::U32()
{
    std::uint8_t b[4];
    ReadBytes(b, 4);
    return GX4::LoadU32(b);
}

std::int32_t AnimationFileInput::I32()
{
    return static_cast<std::int32_t>(U32());
}

float AnimationFileInput::F32()
{
    return GX4::FloatFromBits(U32());
}

void AnimationFileInput::Skip(std::uint32_t n)
{
    // Reads in 128-byte pieces: n = 300 reads 128, 128 and then 44, and stops early once failed.
    std::uint8_t sink[128];
    while (n > 0 && !failed_) {
        const std::uint32_t step = n < sizeof sink ? n : static_cast<std::uint32_t>(sizeof sink);
        ReadBytes(sink, step);
        n -= step;
    }
}

std::string AnimationFileInput::FixedName(std::uint32_t n)
{
    // With n of 0 there is no NUL to find, so the read fails.
    std::vector<char> field(n);
    if (!ReadBytes(field.data(), n))
        return {};
    const void* end = std::memchr(field.data(), 0, n);
    if (!end) {
        failed_ = true;
        return {};
    }
    // The name ends at the first NUL; any bytes after it are dropped.
    return std::string(field.data(), static_cast<std::size_t>(static_cast<const char*>(end) - field.data()));
}

std::string AnimationFileInput::LengthPrefixedName()
{
    std::string name;
    // On failure the name is returned as the reader left it, with the input marked failed.
    if (failed_ || !GX4::ReadScrambledString(name, reader_))
        failed_ = true;
    return name;
}

bool AnimationFileInput::Fits(std::int64_t count, std::uint32_t minimumBytes)
{
    if (failed_)
        return false;
    const std::uint32_t size = reader_.GetSize();
    const std::uint32_t position = reader_.GetPosition();
    // A position past the end counts as 0 bytes left.
    const std::int64_t left = position <= size ? size - position : 0;
    // For example, 10 records of at least 8 bytes need 80; with 64 bytes left the input fails.
    if (count < 0 || count * minimumBytes > left)
        failed_ = true;
    return !failed_;
}

}  // namespace Orrery
