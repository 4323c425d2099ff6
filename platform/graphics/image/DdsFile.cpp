/*
 * Checks a DXT1 to DXT5 DDS file held in a byte buffer and records where each mip level's blocks
 * lie, so texture creation can upload the levels from the same bytes. Header fields are read at
 * fixed file offsets. Cube maps, other FourCCs, zero or oversized sides, chains longer than
 * possible, and levels that run past the data are all refused, leaving an empty description.
 */
#include "platform/graphics/image/DdsFile.h"

#include "platform/graphics/image/Image.h"

#include <cstring>

namespace GX4 {

namespace {

// Offsets from the start of the file (the magic takes the first four bytes).
constexpr std::size_t kFlagsAt = 8;
constexpr std::size_t kHeightAt = 12;
constexpr std::size_t kWidthAt = 16;
constexpr std::size_t kMipCountAt = 28;
constexpr std::size_t kFourCCAt = 84;
constexpr std::size_t kCaps2At = 112;
constexpr std::uint32_t kMipMapCountFlag = 0x20000;
constexpr std::uint32_t kCubeMapCaps = 0x200;

// Counts 4x4 blocks along one side, rounding up: 5 pixels give 2 blocks and 4 give 1. Zero maps to
// 1.
std::uint32_t Blocks(std::uint32_t pixels)
{
    return pixels == 0 ? 1 : (pixels + 3) / 4;
}

}  // namespace

bool ParseDds(ByteCursor& in, DdsDescription& description)
{
    // Resets first, so a refusal at any early return leaves no stale fields.
    description = DdsDescription{};
    char magic[4];
    // After the four magic bytes, the header must be present before any fixed offset is loaded
    // from it.
    if (!in.Seek(0) || !in.Bytes(magic, sizeof magic) || std::memcmp(magic, kDdsMagic, sizeof magic) != 0 ||
        !in.Has(kDdsHeaderBytes))
        return false;
    const std::uint8_t* file = in.Data();
    const std::uint32_t flags = LoadU32(file + kFlagsAt);
    const std::uint32_t height = LoadU32(file + kHeightAt);
    const std::uint32_t width = LoadU32(file + kWidthAt);
    const std::uint32_t fourCC = LoadU32(file + kFourCCAt);
    const std::uint32_t caps2 = LoadU32(file + kCaps2At);
    if ((caps2 & kCubeMapCaps) != 0)
        return false;
    // The fourth FourCC character gives the version, which must be '1' to '5'.
    if (std::memcmp(file + kFourCCAt, "DXT", 3) != 0 || file[kFourCCAt + 3] < '1' || file[kFourCCAt + 3] > '5')
        return false;
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    std::uint32_t levelCount = 1;
    // A stored count of 0 or 1 keeps the single level.
    if ((flags & kMipMapCountFlag) != 0 && LoadU32(file + kMipCountAt) > 1)
        levelCount = LoadU32(file + kMipCountAt);
    // A chain longer than the halvings down to 1 x 1 describes levels that cannot exist.
    std::uint32_t fullChain = 1;
    // Counts the levels down to 1 along the longer side; 256 x 64 gives 9 (256, 128, ..., 1).
    for (std::uint32_t side = width > height ? width : height; side > 1; side >>= 1)
        ++fullChain;
    if (levelCount > fullChain)
        return false;

    description.fourCC = fourCC;
    description.dxtVersion = file[kFourCCAt + 3] - '0';
    description.width = width;
    description.height = height;
    description.blockBytes = description.dxtVersion == 1 ? 8 : 16;
    std::size_t offset = kDdsDataOffset;
    for (std::uint32_t level = 0; level < levelCount; ++level) {
        DdsSurface surface;
        // Each level halves, clamped to 1: width 8 at level 4 gives 0, which becomes 1. The shift
        // stays below 17 because of the chain limit.
        surface.width = width >> level == 0 ? 1 : width >> level;
        surface.height = height >> level == 0 ? 1 : height >> level;
        surface.offset = offset;
        // For example, 256 x 256 DXT1 takes 64*64 blocks at 8 bytes, which is 32768 bytes.
        surface.bytes = static_cast<std::size_t>(Blocks(surface.width)) * Blocks(surface.height) * description.blockBytes;
        // Compares against the remaining size instead of adding, so offset plus bytes cannot
        // overflow.
        if (surface.bytes > in.Size() - offset) {
            description = DdsDescription{};
            return false;
        }
        offset += surface.bytes;
        description.levels.push_back(surface);
    }
    return true;
}

}  // namespace GX4
