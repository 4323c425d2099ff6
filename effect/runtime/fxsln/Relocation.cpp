/*
 * Validates a loaded effect image in one pass and builds its side table of records and child
 * lists. Run checks the file size, the bounds of the string and data areas, the four header name
 * tables, the header parameter table and the scalar header offsets, then walks the record tree
 * from the root at byte 128. RelocateAny dispatches each record by kind to a category routine that
 * ends in RelocateFields. RelocateFields checks the record against its KindLayout, appends it to
 * records_ and recurses through RelocateNode into the children packed right after it. Any failure
 * sets failed_, so every later return is 0 and Run gives false.
 */
#include "effect/runtime/fxsln/Relocation.h"

#include <vector>

namespace pfx::fxsln {

// Latches the failure. The 0 it returns doubles as a byte count, so callers can pass it straight
// up; RelocateNode and RelocateFields test failed_ rather than the value.
std::uint64_t RelocationWalk::Fail()
{
    failed_ = true;
    return 0;
}

// A string is valid when a two-byte zero terminator turns up, stepping two bytes at a time from
// its start, before the string area ends. Example: area 200..210, offset 6 checks pairs at 206 and
// 208. Offset 9 checks nothing, because 209 + 2 > 210, so it fails. Negative offsets fail at once.
bool RelocationWalk::StringOk(std::int32_t stringOffset) const
{
    if (stringOffset < 0) {
        return false;
    }
    const std::vector<std::uint8_t>& bytes = image_.bytes_;
    // The sum is formed in 64 bits, so begin + offset cannot wrap.
    for (std::uint64_t at = std::uint64_t{image_.stringBegin_} + static_cast<std::uint32_t>(stringOffset);
         at + 2 <= image_.stringEnd_; at += 2) {
        if (bytes[at] == 0 && bytes[at + 1] == 0) {
            return true;
        }
    }
    return false;
}

// True when `bytes` bytes starting at dataBegin_ + dataOffset fit in the data area. The third test
// also rejects an offset equal to the area size, so even a zero-byte request must start inside the
// area. Example: area 1000..1100, offset 96, 8 bytes reaches 1104 and fails.
bool RelocationWalk::DataOk(std::int32_t dataOffset, std::uint64_t bytes) const
{
    return dataOffset >= 0 &&
           std::uint64_t{image_.dataBegin_} + static_cast<std::uint32_t>(dataOffset) + bytes <= image_.dataEnd_ &&
           static_cast<std::uint32_t>(dataOffset) < image_.dataEnd_ - image_.dataBegin_;
}

// A header name table is a count field plus a data-area offset field pointing at count 32-bit
// string offsets. Each entry must reach a terminator. A count of 0 passes without the table field
// being read.
bool RelocationWalk::NameTableOk(std::uint32_t countField, std::uint32_t tableField) const
{
    const std::int32_t count = image_.I32(countField);
    if (count < 0) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    const std::int32_t table = image_.I32(tableField);
    // count is at most INT32_MAX, so 4 x count fits in 64 bits. The whole table is bounded before
    // any entry is read.
    if (!DataOk(table, std::uint64_t{4} * static_cast<std::uint32_t>(count))) {
        return false;
    }
    const std::uint64_t base = std::uint64_t{image_.dataBegin_} + static_cast<std::uint32_t>(table);
    for (std::int32_t i = 0; i < count; ++i) {
        if (!StringOk(image_.I32(base + 4 * static_cast<std::uint64_t>(i)))) {
            return false;
        }
    }
    return true;
}

// The layer mode must be 0 to 5. Two layers are checked, the second 56 bytes after the first. Each
// layer's UV mode must be 0 to 4, its pattern 0 to 5 and its frame count non-negative. A positive
// frame count needs frames x 20 bytes at the layer's frame-table offset. Example: Quad passes 836
// and 860, so it reads 876, 884, 908 and 912, then the same fields of the layer at 916.
bool RelocationWalk::LayerFieldsOk(std::uint32_t offset, std::uint32_t textureLayerMode, std::uint32_t firstLayer) const
{
    const std::uint32_t kLayers[2] = {firstLayer, firstLayer + 56};
    constexpr std::uint32_t kUvMode = 16, kUvPattern = 24, kFrameCount = 48, kFrames = 52;
    constexpr std::uint64_t kFrameBytes = 20;
    const std::int32_t layerMode = image_.I32(offset + textureLayerMode);
    if (layerMode < 0 || layerMode > 5) {
        return false;
    }
    for (const std::uint32_t layer : kLayers) {
        const std::int32_t uvMode = image_.I32(offset + layer + kUvMode);
        const std::int32_t pattern = image_.I32(offset + layer + kUvPattern);
        const std::int32_t frames = image_.I32(offset + layer + kFrameCount);
        if (uvMode < 0 || uvMode > 4 || pattern < 0 || pattern > 5 || frames < 0) {
            return false;
        }
        if (frames > 0 && !DataOk(image_.I32(offset + layer + kFrames), kFrameBytes * static_cast<std::uint32_t>(frames))) {
            return false;
        }
    }
    return true;
}

// Each 12-byte entry holds a name string offset (-1 for none), a type and a value. Type 2 values
// must be string offsets. Types 3 and 4 need at least one data-area byte. Other types leave the
// value unchecked. This serves both the header table and each record's inline table.
bool RelocationWalk::RelocateParameters(std::int32_t count, std::int32_t entries)
{
    if (count < 0) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    // The whole entry array is bounded first, so the loop reads only inside the data area.
    if (!DataOk(entries, std::uint64_t{kParameterBytes} * static_cast<std::uint32_t>(count))) {
        return false;
    }
    const std::uint64_t base = std::uint64_t{image_.dataBegin_} + static_cast<std::uint32_t>(entries);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = base + std::uint64_t{kParameterBytes} * static_cast<std::uint32_t>(i);
        const std::int32_t name = image_.I32(entry);
        const std::int32_t type = image_.I32(entry + 4);
        const std::int32_t value = image_.I32(entry + 8);
        if (name != -1 && !StringOk(name)) {
            return false;
        }
        // Values are taken without the -1 test: a reference must lie in its area.
        if ((type == 2 && !StringOk(value)) || ((type == 3 || type == 4) && !DataOk(value, 1))) {
            return false;
        }
    }
    return true;
}

bool RelocationWalk::Run()
{
    Image& image = image_;
    const std::uint64_t size = image.bytes_.size();
    // Capping the size at 0x7FFFFFFF lets every in-file position fit a signed 32-bit field, so the
    // uint32 casts below cannot truncate.
    if (size < kHeaderBytes || size > 0x7FFFFFFFu) {
        return false;
    }
    const std::int32_t stringArea = image.I32(header::kStringArea);
    const std::int32_t dataArea = image.I32(header::kDataArea);
    // The areas lie after the header, inside the file (an empty area may start at its end).
    if (stringArea < static_cast<std::int32_t>(kHeaderBytes) || dataArea < static_cast<std::int32_t>(kHeaderBytes) ||
        static_cast<std::uint64_t>(stringArea) > size ||
        static_cast<std::uint64_t>(dataArea) > size) {
        return false;
    }
    // Each area runs to the other's start when that follows it, else to the end of the file.
    image.stringBegin_ = static_cast<std::uint32_t>(stringArea);
    image.dataBegin_ = static_cast<std::uint32_t>(dataArea);
    // Example: strings at 200 and data at 500 in a 900-byte file give strings 200..500 and data
    // 500..900. Swapping the starts swaps which area ends at 900. Equal starts give both areas the
    // rest of the file.
    image.stringEnd_ = dataArea > stringArea ? image.dataBegin_ : static_cast<std::uint32_t>(size);
    image.dataEnd_ = stringArea > dataArea ? image.stringBegin_ : static_cast<std::uint32_t>(size);

    if (!NameTableOk(header::kTextureCount, header::kTextureNames) ||
        !NameTableOk(header::kModelCount, header::kModelNames) ||
        !NameTableOk(header::kModelTextureCount, header::kModelTextureNames) ||
        !NameTableOk(header::kEffectCount, header::kEffectNames)) {
        return false;
    }
    // The header parameter field points at an 8-byte pair in the data area: the entry count, then
    // the entries' data-area offset.
    const std::int32_t parameters = image.I32(header::kParameters);
    if (!DataOk(parameters, 8)) {
        return false;
    }
    const std::uint64_t table = std::uint64_t{image.dataBegin_} + static_cast<std::uint32_t>(parameters);
    if (!RelocateParameters(image.I32(table), image.I32(table + 4))) {
        return false;
    }
    // These header fields hold data-area offsets of 4-byte values (warm-up steps, end frame) and
    // 1-byte values (sort flag, straight alpha).
    if (!DataOk(image.I32(header::kWarmUpSteps), 4) || !DataOk(image.I32(header::kSortFlag), 1) ||
        !DataOk(image.I32(header::kStraightAlpha), 1) || !DataOk(image.I32(header::kEndFrame), 4)) {
        return false;
    }
    // Cleared before the tree walk. A walk that fails leaves whatever entries it added so far.
    image.records_.clear();
    image.children_.clear();
    // The root must be a Null record; a wrong kind returns false here, before the walk starts.
    if (image.I32(kRootRecordOffset + head::kKind) != kNull) {
        return false;
    }
    // The root plus its whole subtree. This is 0 only on failure, since a valid record spans at
    // least its minimum size.
    image.treeBytes_ = RelocateImage(kRootRecordOffset, 0);
    return !failed_ && image.treeBytes_ > 0;
}

std::uint64_t RelocationWalk::RelocateAny(std::uint64_t offset, int depth)
{
    // A child's offset comes from its siblings' running total, so a packed child that would
    // overrun the file fails here, before its kind and size are read. The narrowing cast below is
    // then in range.
    if (offset + 8 > image_.bytes_.size()) {
        return Fail();
    }
    const auto at = static_cast<std::uint32_t>(offset);
    // Kinds 1, 8, 16 and any value outside 0 to 17 match no branch and fail.
    const std::int32_t kind = image_.I32(at + head::kKind);
    if (kind == kNull) {
        return RelocateImage(at, depth);
    }
    if (IsEmitter(kind)) {
        return RelocateEmitter(at, depth);
    }
    if (IsModifier(kind)) {
        return RelocateModifier(at, depth);
    }
    if (kind == kReference) {
        return RelocateReference(at, depth);
    }
    return Fail();
}

std::uint64_t RelocationWalk::RelocateImage(std::uint32_t offset, int depth)
{
    // Each category routine re-reads the kind and requires its layout to belong to that category.
    // A direct call on the wrong kind of record therefore fails.
    const KindLayout* layout = FindKindLayout(image_.I32(offset + head::kKind));
    return layout && layout->kind == kNull ? RelocateFields(offset, *layout, depth) : Fail();
}

std::uint64_t RelocationWalk::RelocateEmitter(std::uint32_t offset, int depth)
{
    const KindLayout* layout = FindKindLayout(image_.I32(offset + head::kKind));
    return layout && IsEmitter(layout->kind) ? RelocateFields(offset, *layout, depth) : Fail();
}

std::uint64_t RelocationWalk::RelocateModifier(std::uint32_t offset, int depth)
{
    const KindLayout* layout = FindKindLayout(image_.I32(offset + head::kKind));
    return layout && IsModifier(layout->kind) ? RelocateFields(offset, *layout, depth) : Fail();
}

std::uint64_t RelocationWalk::RelocateReference(std::uint32_t offset, int depth)
{
    const KindLayout* layout = FindKindLayout(image_.I32(offset + head::kKind));
    return layout && layout->kind == kReference ? RelocateFields(offset, *layout, depth) : Fail();
}

std::uint64_t RelocationWalk::RelocateFields(std::uint32_t offset, const KindLayout& layout, int depth)
{
    Image& image = image_;
    // The root is depth 0, so a record at depth 65 fails. This caps the recursion.
    if (depth > kMaxDepth) {
        return Fail();
    }
    const std::int32_t size = image.I32(offset + head::kSize);
    // The record must span at least its kind's minimum and end inside the file. Every fixed field
    // read below then lies in bounds.
    if (size < 0 || static_cast<std::uint32_t>(size) < layout.minimumBytes ||
        std::uint64_t{offset} + static_cast<std::uint32_t>(size) > image.bytes_.size()) {
        return Fail();
    }
    const std::int32_t childRecords = image.I32(offset + head::kChildRecords);
    const std::int32_t children = image.I32(offset + head::kChildren);
    // childRecords counts the records packed after this one and walked here. children counts a
    // leading subset of them and may not exceed it.
    if (childRecords < 0 || children < 0 || children > childRecords) {
        return Fail();
    }
    // Every child needs at least the smallest record: this bounds the count by the bytes left
    // before anything is allocated for it.
    const std::uint64_t after = std::uint64_t{offset} + static_cast<std::uint32_t>(size);
    // Example: with 680 bytes left after this record and a smallest minimum of 68, at most 10
    // child records pass.
    if (static_cast<std::uint64_t>(childRecords) * SmallestRecordBytes() > image.bytes_.size() - after) {
        return Fail();
    }
    // The child table must hold one 4-byte entry per child record in the data area. Only its
    // bounds are checked.
    if (childRecords > 0 && !DataOk(image.I32(offset + head::kChildTable), 4 * static_cast<std::uint64_t>(childRecords))) {
        return Fail();
    }
    for (const std::uint32_t field : layout.stringFields) {
        const std::int32_t value = image.I32(offset + field);
        if (value != -1 && !StringOk(value)) {
            return Fail();
        }
    }
    for (const std::uint32_t field : layout.dataFields) {
        const std::int32_t value = image.I32(offset + field);
        if (value != -1 && !DataOk(value, 1)) {
            return Fail();
        }
    }
    // A positive key count needs count x keyBytes bytes in the data area. Example: 3 float keys
    // need 60 bytes.
    for (const CurveField& curve : layout.curveFields) {
        const std::int32_t count = image.I32(offset + curve.field - 4);
        if (count < 0 || (count > 0 && !DataOk(image.I32(offset + curve.field),
                                               std::uint64_t{curve.keyBytes} * static_cast<std::uint32_t>(count)))) {
            return Fail();
        }
    }
    if (layout.layerMode != 0 && !LayerFieldsOk(offset, layout.layerMode, layout.layers)) {
        return Fail();
    }
    if (layout.parameterTable != 0 &&
        !RelocateParameters(image.I32(offset + layout.parameterTable), image.I32(offset + layout.parameterTable + 4))) {
        return Fail();
    }
    // The record goes in before its children, so records_ is in pre-order. The index is kept
    // instead of a reference because the children's push_back calls may reallocate.
    const auto index = static_cast<std::uint32_t>(image.records_.size());
    Image::Record record;
    record.offset = offset;
    record.kind = layout.kind;
    record.size = static_cast<std::uint32_t>(size);
    record.childCount = static_cast<std::uint32_t>(childRecords);
    image.records_.push_back(record);
    // The children start right after this record's own bytes.
    const std::uint64_t childBytes = RelocateNode(index, after, depth);
    if (failed_) {
        return 0;
    }
    // The parent adds this to its running total to find where its next child starts.
    return static_cast<std::uint32_t>(size) + childBytes;
}

// Children lie back to back: each starts at offset plus the bytes of the earlier siblings and
// their subtrees. Each child's index is taken just before its walk, so it names the child, not a
// descendant. The indices collect locally and are appended as one contiguous run only after all
// subtrees finish, because nested nodes append their own runs first.
std::uint64_t RelocationWalk::RelocateNode(std::uint32_t index, std::uint64_t offset, int depth)
{
    Image& image = image_;
    const std::uint32_t count = image.records_[index].childCount;
    std::vector<std::uint32_t> children;
    // count was bounded by the bytes left in RelocateFields, so this reservation stays below the
    // file size divided by 68.
    children.reserve(count);
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        children.push_back(static_cast<std::uint32_t>(image.records_.size()));
        const std::uint64_t bytes = RelocateAny(offset + total, depth + 1);
        if (failed_) {
            return 0;
        }
        total += bytes;
    }
    image.records_[index].childBegin = static_cast<std::uint32_t>(image.children_.size());
    image.children_.insert(image.children_.end(), children.begin(), children.end());
    return total;
}

}  // namespace pfx::fxsln
