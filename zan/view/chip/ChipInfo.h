#pragma once

#include <cstdint>
#include <memory>

#include "zan/core/serial/ISerializable.h"

namespace Zan {

// One chip: a rectangle of a sheet texture with its flags, bound rectangle and draw offset. The
// fields are those of the 56-byte file record, read one by one (little-endian); the attached
// object a record may carry is owned beside the fields and never copied with them.
struct ChipRecord {
    static constexpr std::size_t kFileBytes = 56;

    std::int32_t chipID = 0;
    // Both script names "textureID" and "resourceID" address it.
    std::int32_t textureID = 0;
    std::int16_t left = 0, top = 0, width = 0, height = 0;
    std::uint64_t flags = 0;
    std::uint32_t attachmentClassId = 0;
    // Non-zero in the file when an attached object follows the record.
    std::uint32_t attachmentMark = 0;
    bool visible = false;
    std::int16_t boundType = 0, boundLeft = 0, boundTop = 0, boundWidth = 0, boundHeight = 0;
    std::int32_t drawOffsetX = 0, drawOffsetY = 0;

    // The fields of a zero-padded file record.
    static ChipRecord FromBytes(const std::uint8_t (&bytes)[kFileBytes]);
};

struct SerializableDisposer {
    void operator()(ISerializable* object) const { DisposeSerializable(object); }
};

struct ChipInfo : ChipRecord {
    ChipInfo() = default;
    explicit ChipInfo(const ChipRecord& record) : ChipRecord(record) {}
    ChipInfo(ChipInfo&&) = default;
    ChipInfo& operator=(ChipInfo&&) = default;

    std::unique_ptr<ISerializable, SerializableDisposer> attachment;
};

}  // namespace Zan
