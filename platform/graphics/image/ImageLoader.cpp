/*
 * Reads image and palette files, from a path or from a package member, and hands the bytes to the
 * matching decoder. LoadImage recognises the packed form by its magic, otherwise tries BMP and
 * then PNG. Package-reader overloads read the member into a local vector and decode through a
 * cursor over it. ReadDds is the exception: it fills the caller's vector, because the
 * description's offsets point into it. DecodePalette picks its reader by magic, so any refusal
 * reason belongs to the file's actual form.
 */
#include "platform/graphics/image/ImageLoader.h"

#include "core/files/PackageFileReader.h"
#include "platform/graphics/image/BmpDecoder.h"
#include "platform/graphics/image/MemberBytes.h"
#include "platform/graphics/image/PackedImage.h"
#include "platform/graphics/image/PngDecoder.h"

#include <algorithm>
#include <cstring>

namespace GX4 {

namespace {

// The bytes live only in this frame, so decode must keep no pointer into them after it returns.
template <typename Decode>
bool DecodeMember(PackageFileReader& reader, Decode decode)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadMemberBytes(reader, bytes))
        return false;
    ByteCursor in(bytes.data(), bytes.size());
    return decode(in);
}

bool IsPackedImage(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= sizeof kPackedImageMagic &&
           std::memcmp(bytes.data(), kPackedImageMagic, sizeof kPackedImageMagic) == 0;
}

bool Refuse(std::string* refusal, std::string why)
{
    if (refusal != nullptr)
        *refusal = std::move(why);
    return false;
}

}  // namespace

bool LoadImage(Image& image, const char* path, const Palette* palette, PackageFileSystem* packageFileSystem,
               std::string* refusal)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, packageFileSystem, bytes))
        return false;
    // Decoders read the requested format from image.format, so the value is saved and restored
    // before each attempt.
    const std::uint8_t requested = image.format;
    ByteCursor in(bytes.data(), bytes.size());
    if (IsPackedImage(bytes)) {
        // Its magic is no BMP's or PNG's: a packed bitmap refused is refused.
        in.Seek(sizeof kPackedImageMagic);
        std::string why;
        if (ReadPackedImage(in, image, &why)) {
            // A packed image that decodes can still be refused as a texture for this palette. Its
            // pixels are then freed, and the reason is passed on.
            why = WhyNoTexture(image, palette);
            if (why.empty())
                return true;
        }
        Image::Free(image);
        return Refuse(refusal, std::move(why));
    }
    image.format = requested;
    ByteCursor bmp(bytes.data(), bytes.size());
    if (DecodeBmp(bmp, image, palette))
        return true;
    // Unlike the packed path, a BMP or PNG failure sets no refusal.
    image.format = requested;
    ByteCursor png(bytes.data(), bytes.size());
    return DecodePng(png, image, palette);
}

bool LoadPalette(const char* path, PackageFileSystem* packageFileSystem, Palette& palette, std::string* refusal)
{
    std::vector<std::uint8_t> bytes;
    // Unlike LoadImage, an unreadable file here does set a refusal.
    if (!ReadFileBytes(path, packageFileSystem, bytes))
        return Refuse(refusal, "it does not open, or cannot be read whole");
    ByteCursor in(bytes.data(), bytes.size());
    return DecodePalette(in, palette, refusal);
}

bool DecodePalette(ByteCursor& in, Palette& palette, std::string* refusal)
{
    // Each form is known by its magic, so the reason given is the one of the form the file is.
    constexpr char kBmpMagic[2] = {'B', 'M'};
    constexpr char kPngMagic[4] = {'\x89', 'P', 'N', 'G'};
    auto startsWith = [&in](const char* magic, std::size_t size) {
        return in.Size() >= size && std::memcmp(in.Data(), magic, size) == 0;
    };
    // Rewinds before handing the cursor to a reader; the magic test itself reads from the buffer's
    // start.
    in.Seek(0);
    if (startsWith(kPackedPaletteMagic, sizeof kPackedPaletteMagic))
        return ReadPackedPalette(in, palette, refusal);
    if (startsWith(kBmpMagic, sizeof kBmpMagic))
        return DecodeBmpPalette(palette, in, refusal);
    if (startsWith(kPngMagic, sizeof kPngMagic))
        return DecodePngPalette(palette, in, refusal);
    return Refuse(refusal, "not a palette: neither a packed palette, a BMP nor a PNG");
}

bool ReadPackedImage(PackageFileReader& reader, Image& image, std::string* refusal)
{
    // Header first, then exactly the packed bytes it announces, bounded by the member.
    std::vector<std::uint8_t> bytes;
    // The header is read alone first, because its last four bytes announce the packed size.
    if (!AppendMemberBytes(reader, kPackedImageHeaderBytes, bytes)) {
        if (refusal != nullptr)
            *refusal = "cut short: it ends inside its header";
        return false;
    }
    const std::uint32_t packedSize = LoadU32(bytes.data() + kPackedImageHeaderBytes - 4);
    // A member that holds fewer bytes than announced gives what it has: the reader below says so.
    const std::uint32_t size = reader.GetSize();
    const std::uint32_t position = reader.GetPosition();
    // Reads no more than the member holds past its position. An announced 5000 with 3000 left
    // reads 3000, and a position at or past the end reads nothing.
    const std::uint32_t present = position < size ? std::min(packedSize, size - position) : 0;
    if (!AppendMemberBytes(reader, present, bytes))
        bytes.resize(kPackedImageHeaderBytes);
    ByteCursor in(bytes.data(), bytes.size());
    return ReadPackedImage(in, image, refusal);
}

bool DecodeBmp(PackageFileReader& reader, Image& image, const Palette* palette)
{
    return DecodeMember(reader, [&](ByteCursor& in) { return DecodeBmp(in, image, palette); });
}

bool DecodePng(PackageFileReader& reader, Image& image, const Palette* palette)
{
    return DecodeMember(reader, [&](ByteCursor& in) { return DecodePng(in, image, palette); });
}

bool ReadPackedPalette(PackageFileReader& reader, Palette& palette, std::string* refusal)
{
    return DecodeMember(reader, [&](ByteCursor& in) { return ReadPackedPalette(in, palette, refusal); });
}

bool DecodeBmpPalette(Palette& palette, PackageFileReader& reader)
{
    return DecodeMember(reader, [&](ByteCursor& in) { return DecodeBmpPalette(palette, in); });
}

bool DecodePngPalette(Palette& palette, PackageFileReader& reader)
{
    return DecodeMember(reader, [&](ByteCursor& in) { return DecodePngPalette(palette, in); });
}

// The bytes stay with the caller, because the description's level offsets index into them for the
// upload.
bool ReadDds(PackageFileReader& reader, std::vector<std::uint8_t>& bytes, DdsDescription& description)
{
    if (!ReadMemberBytes(reader, bytes))
        return false;
    ByteCursor in(bytes.data(), bytes.size());
    return ParseDds(in, description);
}

}  // namespace GX4
