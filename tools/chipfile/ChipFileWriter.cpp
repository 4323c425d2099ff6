/*
 * Turns ChipFixture structures into chip-file bytes. File::Bytes writes, in order, the header and
 * skipped block, then each chip record followed by its end word and attachment bytes, then the
 * texture entries. Every count and end word can be overridden through an optional, which makes
 * deliberately inconsistent files possible.
 */
#include "tools/chipfile/ChipFileWriter.h"

#include <algorithm>

#include "tools/zanfile/ZanFileWriter.h"

namespace ChipFixture {

std::vector<std::uint8_t> Chip::Record() const
{
    Fixture::ByteWriter out;
    out.I32(chipID).I32(textureID);
    out.U16(static_cast<std::uint16_t>(left)).U16(static_cast<std::uint16_t>(top));
    out.U16(static_cast<std::uint16_t>(width)).U16(static_cast<std::uint16_t>(height));
    // The 64-bit flags are written low word first.
    out.U32(static_cast<std::uint32_t>(flags)).U32(static_cast<std::uint32_t>(flags >> 32));
    // With no attachment, both the class id and the presence word are 0.
    out.U32(attachmentClassId.value_or(0)).U32(attachmentClassId ? 1u : 0u);
    out.U8(visible ? 1 : 0).U8(0);
    for (std::int16_t value : {boundType, boundLeft, boundTop, boundWidth, boundHeight})
        out.U16(static_cast<std::uint16_t>(value));
    out.I32(drawOffsetX).I32(drawOffsetY).Zeros(4);
    return out.Bytes();
}

Texture TextureDescriptor(std::uint32_t resourceID, const std::string& path)
{
    Texture texture;
    texture.resourceID = resourceID;
    texture.path = path;
    texture.classId = ZanFixture::ClassId("TextureResourceInfo");
    texture.record = ZanFixture::DescriptorRecord(path, "", resourceID).Bytes();
    return texture;
}

std::vector<std::uint8_t> File::Bytes() const
{
    Fixture::ByteWriter out;
    // The magic is cut or zero-padded to four bytes, so "2D" is written as '2', 'D', 0, 0.
    out.Text(magic.substr(0, 4)).Zeros(4 - std::min<std::size_t>(magic.size(), 4));
    out.U32(version).U32(skip.value_or(static_cast<std::uint32_t>(skipped.size()))).Bytes(skipped.data(), skipped.size());
    out.U32(chipCount.value_or(static_cast<std::uint32_t>(chips.size()))).U32(recordSize);
    for (const Chip& chip : chips) {
        std::vector<std::uint8_t> record = chip.Record();
        // Pads with zeros or cuts the record to recordSize, so a smaller recordSize drops trailing
        // fields.
        record.resize(recordSize, 0);
        out.Bytes(record.data(), record.size());
        // By default the end word points just past this chip's attachment. With an empty skipped
        // block the header is 20 bytes, the record ends at 76, and a 3-byte attachment gives 76 +
        // 4 + 3 = 83.
        const auto end = static_cast<std::uint32_t>(out.Bytes().size() + 4 + chip.attachment.size());
        out.U32(chip.attachmentEnd.value_or(end)).Bytes(chip.attachment.data(), chip.attachment.size());
    }
    out.U32(textureCount.value_or(static_cast<std::uint32_t>(textures.size())));
    for (const Texture& texture : textures) {
        // Version 1 writes id and path; every other version writes the class id and the prebuilt
        // descriptor record.
        if (version == 1)
            out.U32(texture.resourceID).String(texture.path);
        else
            out.U32(texture.classId).Bytes(texture.record.data(), texture.record.size());
    }
    return out.Bytes();
}

}  // namespace ChipFixture
