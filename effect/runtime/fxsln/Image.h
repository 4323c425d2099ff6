#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "effect/runtime/fxsln/ImageLayout.h"

namespace pfx::fxsln {

// One parameter of a parameter table, resolved: type 2 names a string, 3 and 4 a data-area
// position, 5 is a bool taken from the value being non-zero; other types keep their value.
struct Parameter {
    bool hasName = false;
    std::u16string name;
    std::int32_t type = 0;
    std::int32_t value = 0;
};

// An effect binary, whole, read-only once relocated. Relocation validates every field the
// runtime reads against the bytes present and builds a side table (the records in pre-order
// and each record's children): 64-bit pointers do not fit the file's 32-bit fields, so the
// offsets stay and accessors resolve them against the area bases. Flag bit 0 is set as the
// format asks; an image whose bit is already set still holds offsets and is walked the same
// way. Any thread may read a relocated image; relocation itself belongs to its loader.
class Image {
public:
    struct Record {
        std::uint32_t offset = 0;  // from the file start
        std::int32_t kind = 0;
        std::uint32_t size = 0;  // own size, without children
        std::uint32_t childBegin = 0;  // into the children table
        std::uint32_t childCount = 0;  // head field 8
    };
    enum NameList { kTextures, kModels, kModelTextures, kEffects };

    explicit Image(std::vector<std::uint8_t> bytes);

    // False when the file is invalid: nothing of it may then be used.
    bool Relocate();
    bool IsRelocated() const { return relocated_; }
    // Flag bit 0 of the header.
    bool RelocatedFlag() const;

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::uint32_t StringAreaBegin() const { return stringBegin_; }
    std::uint32_t StringAreaEnd() const { return stringEnd_; }
    std::uint32_t DataAreaBegin() const { return dataBegin_; }
    std::uint32_t DataAreaEnd() const { return dataEnd_; }
    // Bytes of the record tree from the root on.
    std::uint64_t TreeBytes() const { return treeBytes_; }

    const std::vector<Record>& Records() const { return records_; }
    const Record& Root() const { return records_.front(); }
    // Record indices of the record's children (head field 8 of them), in order.
    std::span<const std::uint32_t> Children(const Record& record) const;
    // The children an instance builds and steps: the first of them up to the stated child
    // count (head field 16) and at most kMaxNodeChildren. Every walk over a node's children at
    // run time takes this one list, so blocks sized from it are never overrun.
    static constexpr std::size_t kMaxNodeChildren = 64;
    std::span<const std::uint32_t> NodeChildren(const Record& record) const;

    // Little-endian reads at a file offset; 0 past the end.
    std::int32_t I32(std::uint64_t offset) const;
    float F32(std::uint64_t offset) const;
    std::uint8_t U8(std::uint64_t offset) const;
    // Record fields; 0 past the record's own size.
    std::int32_t Field(const Record& record, std::uint32_t field) const;
    float FloatField(const Record& record, std::uint32_t field) const;
    std::uint8_t ByteField(const Record& record, std::uint32_t field) const;
    // The string at a string-area offset; empty for -1 or anything outside the area.
    std::u16string String(std::int32_t stringOffset) const;
    std::u16string StringField(const Record& record, std::uint32_t field) const;
    // The file offset of a data-area offset when bytes bytes fit there; 0 (never a data
    // position) for -1 or anything outside the area.
    std::uint32_t DataAt(std::int32_t dataOffset, std::uint64_t bytes) const;
    std::uint32_t DataField(const Record& record, std::uint32_t field, std::uint64_t bytes) const;

    std::int32_t NameCount(NameList list) const;
    std::u16string Name(NameList list, std::int32_t index) const;
    std::vector<Parameter> ImageParameters() const;
    std::vector<Parameter> RecordParameters(const Record& record) const;

    std::int32_t WarmUpSteps() const;
    bool SortByDepth() const;
    bool StraightAlpha() const;
    std::int32_t EndFrame() const;

private:
    friend class RelocationWalk;

    std::vector<Parameter> ReadParameters(std::int32_t count, std::int32_t entries) const;

    std::vector<std::uint8_t> bytes_;
    bool relocated_ = false;
    std::uint32_t stringBegin_ = 0;
    std::uint32_t stringEnd_ = 0;
    std::uint32_t dataBegin_ = 0;
    std::uint32_t dataEnd_ = 0;
    std::uint64_t treeBytes_ = 0;
    std::vector<Record> records_;
    std::vector<std::uint32_t> children_;
};

}  // namespace pfx::fxsln
