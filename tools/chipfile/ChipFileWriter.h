#pragma once

// Test-side writer of chip files ("2DMC"): the system only reads them. Any version, record size,
// duplicate ids, attachments of known and unknown classes, both texture-entry forms and broken
// files (counts, sizes and ends given explicitly).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/bytewriter/ByteWriter.h"

namespace ChipFixture {

struct Chip {
    std::int32_t chipID = 0;
    std::int32_t textureID = 0;
    std::int16_t left = 0, top = 0, width = 0, height = 0;
    std::uint64_t flags = 0;
    bool visible = true;
    std::int16_t boundType = 0, boundLeft = 0, boundTop = 0, boundWidth = 0, boundHeight = 0;
    std::int32_t drawOffsetX = 0, drawOffsetY = 0;
    // An attached object: its class id and the bytes that follow the record's end word.
    std::optional<std::uint32_t> attachmentClassId;
    std::vector<std::uint8_t> attachment;
    // The end word; by default the absolute position after the attachment's bytes.
    std::optional<std::uint32_t> attachmentEnd;

    // The 56-byte record.
    std::vector<std::uint8_t> Record() const;
};

// A texture entry: version 1 writes id and path; other versions write the class id and the
// descriptor's record (see ZanFixture::DescriptorRecord).
struct Texture {
    std::uint32_t resourceID = 0;
    std::string path;
    std::uint32_t classId = 0;
    std::vector<std::uint8_t> record;
};
// A texture descriptor entry for versions 0 and 2.
Texture TextureDescriptor(std::uint32_t resourceID, const std::string& path);

struct File {
    std::string magic = "2DMC";
    std::uint32_t version = 2;
    std::vector<std::uint8_t> skipped;
    std::optional<std::uint32_t> skip;
    std::uint32_t recordSize = 56;
    std::optional<std::uint32_t> chipCount;
    std::vector<Chip> chips;
    std::optional<std::uint32_t> textureCount;
    std::vector<Texture> textures;

    std::vector<std::uint8_t> Bytes() const;
};

}  // namespace ChipFixture
