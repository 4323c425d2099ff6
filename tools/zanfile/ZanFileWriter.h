#pragma once

// Test-side writer of layout documents and serialized records, independent of zan/core (its own
// class-id hash and block writer), so that a fault shared by the library's writer and reader
// shows. Golden and malformed files come from here: every field can be overridden, blocks can
// be written in any order with any type codes, records can carry any class data.

#include "tools/bytewriter/ByteWriter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZanFixture {

// Stored type codes of property blocks.
enum Code : std::uint32_t { kInt = 0, kFloat = 1, kBool = 2, kString = 3, kULong = 4, kLong = 5 };

// The class id of a key: hash_combine of the sign-extended bytes, in 32 bits.
std::uint32_t ClassId(const std::string& key);
// The type id of a type name (FNV-1 over sampled bytes) and the ids of the six codes.
std::uint32_t TypeNameId(const std::string& name);
std::uint32_t TypeIdOfCode(std::uint32_t code);
std::uint32_t SizeOfCode(std::uint32_t code);

// One stored property: name, code and the encoded value.
struct Property {
    std::string name;
    std::uint32_t code = kInt;
    std::vector<std::uint8_t> value;
    // Schema fields; by default those of the code.
    std::optional<std::uint32_t> typeId;
    std::optional<std::uint32_t> size;
    std::uint32_t memberOffset = 0;
};

Property Int(const std::string& name, std::int32_t v);
Property Float(const std::string& name, float v);
Property Bool(const std::string& name, bool v);
Property Str(const std::string& name, const std::string& v);
// A text as the library saves it: the same as Str, but an empty text is one NUL byte (a stored
// zero length loads as the member's default). The record builders below use this form.
Property SavedStr(const std::string& name, const std::string& v);
Property ULong(const std::string& name, std::uint32_t v);
Property Long(const std::string& name, std::int32_t v);
// An entry of code 12, which has no size: its value takes no bytes.
Property NoBytes(const std::string& name);

// A serialized record: flag, block, values, class data.
struct Record {
    std::uint8_t flag = 1;
    // Descriptor records carry no flag byte: block, values, class data.
    bool withFlag = true;
    std::vector<Property> properties;
    // Block entries sorted by name (strcmp) as the library writes them; false keeps the given order.
    bool sorted = true;
    bool schema = false;
    std::uint32_t schemaVersion = 1;
    // The block's stated entry count; the number of entries unless given.
    std::optional<std::uint32_t> blockCount;
    // Values are written only for the block's entries, unless given here instead.
    std::optional<std::vector<std::uint8_t>> valuesOverride;
    std::vector<std::uint8_t> classData;

    // Replaces the property of that name, or adds it.
    Record& Set(const Property& property);
    Record& Remove(const std::string& name);
    Record& Append(const std::vector<std::uint8_t>& bytes);
    Record& Append(const Fixture::ByteWriter& bytes) { return Append(bytes.Bytes()); }

    std::vector<Property> Ordered() const;
    void WriteBlock(Fixture::ByteWriter& out) const;
    void WriteValues(Fixture::ByteWriter& out) const;
    void WriteTo(Fixture::ByteWriter& out) const;
    std::vector<std::uint8_t> Bytes() const;
};

// A polymorphic element: the class key (or an explicit id) and the element's record.
struct Member {
    std::uint32_t classId = 0;
    Record record;
};
Member MakeMember(const std::string& classKey, const Record& record);

// u8 present, then id and record.
void WriteOptional(Fixture::ByteWriter& out, const std::optional<Member>& member);
// u32 count (the number of members unless given), then id and record each.
void WriteList(Fixture::ByteWriter& out, const std::vector<Member>& members,
               std::optional<std::uint32_t> count = std::nullopt);

// The document file's header: magic, version, extra size, extra bytes.
struct Header {
    std::string magic = "ZAN1";
    std::uint32_t version = 1;
    std::vector<std::uint8_t> extra;
    std::optional<std::uint32_t> extraSize;
    void WriteTo(Fixture::ByteWriter& out) const;
};

// Records of the library's classes with their defaults; change fields with Set/Remove.
Record ScriptRecord(const std::string& text = "", bool compiled = false, const std::string& filePath = "");
// The script record with raw content bytes and an explicit size field.
Record ScriptRecordBytes(const std::vector<std::uint8_t>& content, std::optional<std::uint32_t> size = std::nullopt,
                         bool compiled = false);
Record KeyFrameRecord(const std::optional<Member>& layout = std::nullopt);
Record TimeLineRecord(const std::vector<std::pair<std::int32_t, std::int32_t>>& entries = {});
Record ReservedLayoutRecord(const std::string& layoutName = "");
// The sprite layout's eighteen values at their defaults.
Record SpriteLayoutRecord();
// The mesh layout's nineteen values at their defaults (the sprite's and use_rhw true).
Record MeshLayoutRecord();
// The tile-map layout's fifteen values at their defaults, then the tiles as class data: count,
// record size 40 and each tile's chipID, left, top, scaleX, scaleY, rotation, box left, top,
// width and height.
Record Map2DLayoutRecord(const std::vector<std::array<float, 10>>& tiles);
// The chip resource: resourceID, stName, stChipFile.
Record ChipResourceRecord(const std::string& chipFile = "", std::int32_t resourceID = -1);
// The nested-document layout has no values: flag and an empty block.
Record NestedLayoutRecord();
// A text layout with its defaults: faceName is the face it names (the library's default face
// when no default font name is set), fontIds the font list written after the values.
Record StringLayoutRecord(const std::string& faceName, const std::vector<std::int32_t>& fontIds = {});
Record LayerRecord(const std::vector<Member>& keys = {}, const std::vector<Member>& timelines = {},
                   const Record& script = ScriptRecord());
// The image resource's properties (render targets share them).
Record ImageResourceRecord();
// A resource descriptor's record (no flag byte): resourceID (unsigned long), stFileExt, stFilePath.
Record DescriptorRecord(const std::string& filePath = "", const std::string& fileExt = "", std::uint32_t resourceID = 0);
// The indexed-face-set descriptor: the descriptor record, then the vertex and index lists.
Record IFSDescriptorRecord(const std::vector<std::array<float, 3>>& vertices = {},
                           const std::vector<std::uint32_t>& indices = {}, const std::string& filePath = "");
// The mesh resource: its two properties, then the descriptor's record.
Record MeshResourceRecord(const Record& descriptor = IFSDescriptorRecord());
// One glyph of recordSize bytes (28 in files the library writes; cut or zero-padded).
std::vector<std::uint8_t> Glyph(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                const std::string& text, std::uint32_t recordSize = 28);
// The image properties as an object holds them (a whole picture is 0 x 0 until loaded, not -1).
Record InMemoryImageProperties();
// The bitmap font resource: the image record, then the font's own record (the image properties of
// ownImage and the default sizes), the glyph count, the record size and the glyphs.
Record BitmapFontRecord(const std::vector<std::vector<std::uint8_t>>& glyphs = {}, std::uint32_t recordSize = 28,
                        std::int32_t defaultWidth = 0, std::int32_t defaultHeight = 0,
                        const Record& image = ImageResourceRecord(),
                        const Record& ownImage = InMemoryImageProperties());
// The nested-document resource: its image properties as held (not the whole-picture -1), then
// the descriptor's record naming the document file (stFilePath + "." + stFileExt).
Record NestedDocumentRecord(const Record& descriptor = DescriptorRecord(),
                            const Record& image = InMemoryImageProperties());
// Where each layer of a nested chain holds the next: in its timeline list or in its key list.
enum class Nest { kTimeLines, kKeys };
// A chain of depth layers (at least one), each holding the next in the list via names, built
// straight into bytes (a chain of 50,000 copies nothing of its tail). Each level takes 19 bytes:
// the outer layer's block has one entry that names no property and skips nothing, and every
// inner layer, and every script but the innermost one, reuses that plan (property flag 0).
Member NestedLayers(std::size_t depth, Nest via);
// Layers that cost their reader work their bytes do not hold, unless it drops steps that read
// nothing: the first layer's block has `entries` entries that name no property and whose values
// take no bytes (8 bytes each), and `reusing` layers follow that keep its plan (property flag 0,
// no keys, no timelines, a script that keeps its plan too: 19 bytes each with the class id).
std::vector<Member> LayersReusingOnePlan(std::size_t entries, std::size_t reusing);
// The layer and resource counts are those of the lists unless given.
Record DocumentRecord(const std::vector<Member>& layers = {}, const std::vector<Member>& resources = {},
                      const Record& script = ScriptRecord(), std::optional<std::uint32_t> layerCount = std::nullopt,
                      std::optional<std::uint32_t> resourceCount = std::nullopt);
// Header followed by the document record.
std::vector<std::uint8_t> DocumentFile(const Record& document, const Header& header = Header());

}  // namespace ZanFixture
