#pragma once

// The one relocation pass over an effect image: validation and the side table. A walk is
// used once, by Image::Relocate.

#include <cstdint>

#include "effect/runtime/fxsln/Image.h"

namespace pfx::fxsln {

class RelocationWalk {
public:
    static constexpr int kMaxDepth = 64;

    explicit RelocationWalk(Image& image) : image_(image) {}

    // The header and the areas, then the tree from the root; false for an invalid file.
    bool Run();

    // Each kind's routine checks its record's fields, enters it in the side table and walks
    // its children; the result is the bytes of the record and its subtree, 0 for an invalid
    // file (no valid record is empty). Group records (the root among them) use RelocateImage.
    std::uint64_t RelocateImage(std::uint32_t offset, int depth);
    std::uint64_t RelocateEmitter(std::uint32_t offset, int depth);
    std::uint64_t RelocateModifier(std::uint32_t offset, int depth);
    std::uint64_t RelocateReference(std::uint32_t offset, int depth);
    // The children of the side-table record index, which lie from `offset` on; their total
    // size, or nullopt-like failure through Failed().
    std::uint64_t RelocateNode(std::uint32_t index, std::uint64_t offset, int depth);
    // A parameter table (count, data-area offset of the entries) checked against the areas.
    bool RelocateParameters(std::int32_t count, std::int32_t entries);
    bool Failed() const { return failed_; }

private:
    std::uint64_t RelocateAny(std::uint64_t offset, int depth);
    std::uint64_t RelocateFields(std::uint32_t offset, const KindLayout& layout, int depth);
    std::uint64_t Fail();
    bool StringOk(std::int32_t stringOffset) const;
    bool DataOk(std::int32_t dataOffset, std::uint64_t bytes) const;
    bool NameTableOk(std::uint32_t countField, std::uint32_t tableField) const;
    // The texture-layer fields the vertex writers index tables with, and the frame tables.
    bool LayerFieldsOk(std::uint32_t offset, std::uint32_t textureLayerMode, std::uint32_t firstLayer) const;

    Image& image_;
    bool failed_ = false;
};

}  // namespace pfx::fxsln
