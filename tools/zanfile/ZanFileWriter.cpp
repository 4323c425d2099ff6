/*
 * Builds byte images of layout documents for tools and fixtures, out of records that hold named,
 * typed properties plus trailing class data. A record writes an optional flag byte, a block of
 * property names and codes (with an optional schema of type ids, sizes and offsets), the property
 * values in block order, then its class data. The record builders fill in default properties that
 * callers then replace with Set, and nest child members, lists and scripts by writing them into
 * the parent's class data. DocumentFile puts a header in front of a document record to give the
 * file bytes.
 */
#include "tools/zanfile/ZanFileWriter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ZanFixture {
namespace {

// Goes through int8_t so bytes from 0x80 up spread into the high bits, e.g. 0x82 becomes
// 0xFFFFFF82, as a signed char would.
std::uint32_t SignExtended(char c)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
}

// Returns the bytes ByteWriter::U32 writes for v, so property values match the rest of the stream.
std::vector<std::uint8_t> Le32(std::uint32_t v)
{
    Fixture::ByteWriter out;
    out.U32(v);
    return out.Bytes();
}

Property Make(const std::string& name, std::uint32_t code, std::vector<std::uint8_t> value)
{
    Property property;
    property.name = name;
    property.code = code;
    property.value = std::move(value);
    return property;
}

}  // namespace

// Mixes each character into h with shifts of the running value; an empty key hashes to 0.
std::uint32_t ClassId(const std::string& key)
{
    std::uint32_t h = 0;
    for (char c : key)
        h ^= SignExtended(c) + 0x9E3779B9u + (h << 6) + (h >> 2);
    return h;
}

// Hashes at most about ten characters: step is size/10 + 1, so "int" hashes every character, while
// the 87-character string type name gives step 9 and hashes indices 0, 9, ..., 81.
std::uint32_t TypeNameId(const std::string& name)
{
    std::uint32_t h = 0x811C9DC5u;
    const std::size_t step = name.size() / 10 + 1;
    for (std::size_t i = 0; i < name.size(); i += step)
        h = (h * 16777619u) ^ SignExtended(name[i]);
    return h;
}

// Codes 0 to 5 index the names in table order; any other code, such as the 12 NoBytes uses, gets
// type id 0.
std::uint32_t TypeIdOfCode(std::uint32_t code)
{
    static const char* const kNames[] = {
        "int", "float", "bool",
        "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >",
        "unsigned long", "long"};
    return code < 6 ? TypeNameId(kNames[code]) : 0;
}

// Parallel to the name table; the string entry is 28 bytes, and unknown codes get size 0.
std::uint32_t SizeOfCode(std::uint32_t code)
{
    static const std::uint32_t kSizes[] = {4, 4, 1, 28, 4, 4};
    return code < 6 ? kSizes[code] : 0;
}

Property Int(const std::string& name, std::int32_t v) { return Make(name, kInt, Le32(static_cast<std::uint32_t>(v))); }
Property Float(const std::string& name, float v)
{
    // memcpy keeps the float's exact bit pattern without breaking aliasing rules.
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return Make(name, kFloat, Le32(bits));
}
// A bool value is one byte, 1 or 0, matching size 1 in the size table.
Property Bool(const std::string& name, bool v) { return Make(name, kBool, {static_cast<std::uint8_t>(v ? 1 : 0)}); }
Property Str(const std::string& name, const std::string& v)
{
    Fixture::ByteWriter out;
    out.String(v);
    return Make(name, kString, out.Bytes());
}
Property SavedStr(const std::string& name, const std::string& v)
{
    // An empty value becomes one NUL character, so the written string is never empty.
    return Str(name, v.empty() ? std::string(1, '\0') : v);
}
Property ULong(const std::string& name, std::uint32_t v) { return Make(name, kULong, Le32(v)); }
Property Long(const std::string& name, std::int32_t v) { return Make(name, kLong, Le32(static_cast<std::uint32_t>(v))); }
// Code 12 with no value bytes: the name and code go into the block, but nothing goes into the
// values.
Property NoBytes(const std::string& name) { return Make(name, 12, {}); }

// Replacing in place keeps the property's first position, so unsorted records keep the order of
// first Set calls.
Record& Record::Set(const Property& property)
{
    // Names are unique under Set; records that need repeated names push onto properties directly.
    for (Property& existing : properties)
        if (existing.name == property.name) {
            existing = property;
            return *this;
        }
    properties.push_back(property);
    return *this;
}

// Removes every property with that name, not just the first.
Record& Record::Remove(const std::string& name)
{
    properties.erase(std::remove_if(properties.begin(), properties.end(),
                                    [&](const Property& p) { return p.name == name; }),
                     properties.end());
    return *this;
}

// Class data is written after all property values, so appended pieces follow in call order.
Record& Record::Append(const std::vector<std::uint8_t>& bytes)
{
    classData.insert(classData.end(), bytes.begin(), bytes.end());
    return *this;
}

// Sorting is by strcmp on the bytes, so uppercase comes before lowercase: "stName" sorts before
// "st_layout_name" because 'N' is below '_'; stable_sort keeps equal names in insertion order.
std::vector<Property> Record::Ordered() const
{
    std::vector<Property> ordered = properties;
    if (sorted)
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Property& a, const Property& b) { return std::strcmp(a.name.c_str(), b.name.c_str()) < 0; });
    return ordered;
}

void Record::WriteBlock(Fixture::ByteWriter& out) const
{
    const std::vector<Property> ordered = Ordered();
    // blockCount can differ from the number of entries actually written.
    out.U32(blockCount.value_or(static_cast<std::uint32_t>(ordered.size())));
    for (const Property& p : ordered)
        out.String(p.name).U32(p.code);
    // Without a schema the block ends after the names and codes.
    if (!schema)
        return;
    out.U32(schemaVersion);
    for (const Property& p : ordered)
        out.U32(p.typeId.value_or(TypeIdOfCode(p.code))).U32(p.size.value_or(SizeOfCode(p.code))).U32(p.memberOffset);
}

void Record::WriteValues(Fixture::ByteWriter& out) const
{
    // An override replaces every property value; the block still lists the properties.
    if (valuesOverride) {
        out.Bytes(valuesOverride->data(), valuesOverride->size());
        return;
    }
    for (const Property& p : Ordered())
        out.Bytes(p.value.data(), p.value.size());
}

void Record::WriteTo(Fixture::ByteWriter& out) const
{
    // Records without a flag always write their block.
    if (!withFlag) {
        WriteBlock(out);
        WriteValues(out);
        out.Bytes(classData.data(), classData.size());
        return;
    }
    out.U8(flag);
    // Flag 0 writes only the values and class data, as the later layers from LayersReusingOnePlan
    // do.
    if (flag != 0)
        WriteBlock(out);
    WriteValues(out);
    out.Bytes(classData.data(), classData.size());
}

std::vector<std::uint8_t> Record::Bytes() const
{
    Fixture::ByteWriter out;
    WriteTo(out);
    return out.Bytes();
}

// The class id is the hash of the key, e.g. ClassId("Layer") for every layer member.
Member MakeMember(const std::string& classKey, const Record& record)
{
    return Member{ClassId(classKey), record};
}

void WriteOptional(Fixture::ByteWriter& out, const std::optional<Member>& member)
{
    // A presence byte: 0 alone for none, otherwise 1 followed by class id and record.
    out.U8(member ? 1 : 0);
    if (member) {
        out.U32(member->classId);
        member->record.WriteTo(out);
    }
}

void WriteList(Fixture::ByteWriter& out, const std::vector<Member>& members, std::optional<std::uint32_t> count)
{
    // The count can be overridden, so the written count need not match the members that follow.
    out.U32(count.value_or(static_cast<std::uint32_t>(members.size())));
    for (const Member& member : members) {
        out.U32(member.classId);
        member.record.WriteTo(out);
    }
}

void Header::WriteTo(Fixture::ByteWriter& out) const
{
    // extraSize likewise can differ from the extra bytes actually written.
    out.Text(magic).U32(version).U32(extraSize.value_or(static_cast<std::uint32_t>(extra.size())));
    out.Bytes(extra.data(), extra.size());
}

Record ScriptRecord(const std::string& text, bool compiled, const std::string& filePath)
{
    // Text content carries its terminating zero, which the size counts.
    std::vector<std::uint8_t> content(text.begin(), text.end());
    // An empty text still gives content {0} and size 1.
    content.push_back(0);
    Record record = ScriptRecordBytes(content, std::nullopt, compiled);
    // Set replaces the empty filePath from ScriptRecordBytes in place, so the property order stays
    // filePath, compiled.
    record.Set(SavedStr("filePath", filePath));
    return record;
}

Record ScriptRecordBytes(const std::vector<std::uint8_t>& content, std::optional<std::uint32_t> size, bool compiled)
{
    Record record;
    record.Set(SavedStr("filePath", "")).Set(Bool("compiled", compiled));
    Fixture::ByteWriter data;
    // The class data is the size word (overridable) followed by the content bytes.
    data.U32(size.value_or(static_cast<std::uint32_t>(content.size())));
    data.Bytes(content.data(), content.size());
    record.Append(data);
    return record;
}

Record KeyFrameRecord(const std::optional<Member>& layout)
{
    Record record;
    record.Set(SavedStr("scriptFunction", ""))
        .Set(Int("resourceID", -1))
        .Set(Float("layerX", 0))
        .Set(Float("layerY", 0))
        .Set(Float("layerZ", 0))
        .Set(Int("beginFrame", 0))
        .Set(Int("activeLength", 1));
    Fixture::ByteWriter data;
    // The layout member goes into class data after the key's properties; callers replace defaults
    // such as resourceID and activeLength with Set.
    WriteOptional(data, layout);
    record.Append(data);
    return record;
}

Record TimeLineRecord(const std::vector<std::pair<std::int32_t, std::int32_t>>& entries)
{
    Record record;
    record.Set(Int("beginTime", 0)).Set(Int("timeLength", 0)).Set(Int("keyIndex", 0));
    Fixture::ByteWriter data;
    // Entry count, then each pair as two signed 32-bit words.
    data.U32(static_cast<std::uint32_t>(entries.size()));
    for (const auto& [first, second] : entries)
        data.I32(first).I32(second);
    record.Append(data);
    return record;
}

Record ReservedLayoutRecord(const std::string& layoutName)
{
    Record record;
    record.Set(SavedStr("st_layout_name", layoutName));
    return record;
}

Record SpriteLayoutRecord()
{
    Record record;
    for (const char* name : {"roll.x", "roll.y", "roll.z", "cor_x", "cor_y", "cor_z"})
        record.Set(Float(name, 0));
    for (const char* name : {"scale.x", "scale.y", "scale.z"})
        record.Set(Float(name, 1));
    for (const char* name : {"cos_x", "cos_y", "cos_z"})
        record.Set(Float(name, 0));
    record.Set(Float("alpha", 1)).Set(Int("blend", 1)).Set(Int("textureFilter", 0));
    for (const char* name : {"colorR", "colorG", "colorB"})
        record.Set(Int(name, 255));
    return record;
}

Record MeshLayoutRecord() { return SpriteLayoutRecord().Set(Bool("use_rhw", true)); }

Record NestedLayoutRecord() { return Record(); }

Record StringLayoutRecord(const std::string& faceName, const std::vector<std::int32_t>& fontIds)
{
    Record record;
    record.Set(SavedStr("stText", "")).Set(SavedStr("stBackQueue", "")).Set(SavedStr("stFontFaceName", faceName));
    record.Set(Int("fontHeight", 16)).Set(Int("fontWeight", 1));
    for (const char* name : {"colorR", "colorG", "colorB"})
        record.Set(Int(name, 255));
    record.Set(Int("charactorSpace", 0)).Set(Int("lineSpace", 2)).Set(Bool("addEdge", false));
    record.Set(Int("alignment", 0)).Set(Int("v_alignment", 0)).Set(Float("scaleX", 1)).Set(Float("scaleY", 1));
    record.Set(Int("wordBreakWidth", -1)).Set(Bool("priorDefaultFont", true));
    for (const char* name : {"baseR", "baseG", "baseB"})
        record.Set(Int(name, 0));
    for (const char* name : {"edgeR", "edgeG", "edgeB"})
        record.Set(Int(name, 32));
    record.Set(Bool("sharpEdge", false)).Set(Bool("vertical", false));
    record.Set(Int("ruby_weight", 0)).Set(Int("ruby_size", -1)).Set(Bool("ruby_edge", false)).Set(Int("ruby_offset", 0));
    record.Set(Float("alpha", 1)).Set(Int("blend", 1));
    for (const char* name : {"colorR2", "colorG2", "colorB2"})
        record.Set(Int(name, -1));
    record.Set(Bool("useShadow", false)).Set(Float("shadowOffsetX", 0)).Set(Float("shadowOffsetY", 0));
    record.Set(Int("plotCharPerFrame", -1)).Set(Int("plotSliceTime", -1));
    // font_count follows the number of ids, and the ids themselves go into class data, one word
    // each.
    record.Set(Long("font_count", static_cast<std::int32_t>(fontIds.size())));
    Fixture::ByteWriter data;
    for (std::int32_t id : fontIds)
        data.U32(static_cast<std::uint32_t>(id));
    record.Append(data);
    return record;
}

Record Map2DLayoutRecord(const std::vector<std::array<float, 10>>& tiles)
{
    Record record;
    record.Set(Int("layerType", 0))
        .Set(Int("maxChipWidth", 2147483647))
        .Set(Int("maxChipHeight", 2147483647))
        .Set(Float("alpha", 1))
        .Set(Float("scale", 1))
        .Set(Int("blend", 1))
        .Set(Int("textureFilter", 0))
        .Set(Bool("zTestEnable", false))
        .Set(Bool("zWriteEnable", false))
        .Set(Bool("alphaTestEnable", true))
        .Set(Int("curringType", 0));
    for (const char* name : {"mapChipLeft", "mapChipRight", "mapChipTop", "mapChipBottom"})
        record.Set(Int(name, 0));
    Fixture::ByteWriter data;
    // 40 is the bytes per tile: three ints, three floats and four ints, ten 4-byte fields.
    data.U32(static_cast<std::uint32_t>(tiles.size())).U32(40);
    for (const auto& tile : tiles) {
        // Casting to int32_t truncates toward zero, so a tile value 2.7 is written as 2.
        data.I32(static_cast<std::int32_t>(tile[0])).I32(static_cast<std::int32_t>(tile[1])).I32(static_cast<std::int32_t>(tile[2]));
        data.F32(tile[3]).F32(tile[4]).F32(tile[5]);
        for (int i = 6; i < 10; ++i)
            data.I32(static_cast<std::int32_t>(tile[i]));
    }
    // Assigned, not appended, so any earlier class data is replaced.
    record.classData = data.Bytes();
    return record;
}

Record ChipResourceRecord(const std::string& chipFile, std::int32_t resourceID)
{
    Record record;
    record.Set(Int("resourceID", resourceID)).Set(SavedStr("stName", "Resource#")).Set(SavedStr("stChipFile", chipFile));
    return record;
}

Record LayerRecord(const std::vector<Member>& keys, const std::vector<Member>& timelines, const Record& script)
{
    Record record;
    record.Set(Int("resourceID", -1))
        .Set(Int("layerID", -1))
        .Set(SavedStr("stName", "Layer_"))
        .Set(Bool("visible", true))
        .Set(Int("parentID", -1))
        .Set(Bool("debugOnly", false));
    for (const char* name : {"dst_x", "dst_y", "dst_z", "prev_x", "prev_y", "prev_z", "ox", "oy", "oz"})
        record.Set(Float(name, 0));
    record.Set(Bool("expand", true)).Set(Bool("useKeyTimeline", true));
    Fixture::ByteWriter data;
    // Class data is the key list, then the timeline list, then the layer's script record.
    WriteList(data, keys);
    WriteList(data, timelines);
    script.WriteTo(data);
    record.Append(data);
    return record;
}

Member NestedLayers(std::size_t depth, Nest via)
{
    // The entry's skip reads nothing, and no property is named "nesting".
    Record outer;
    // Pushed directly rather than via Set, which keeps the property list exactly as given.
    outer.properties.push_back(NoBytes("nesting"));
    Record firstScript = outer;
    // The first script carries the "nesting" block and class data of size 1 plus one zero byte.
    firstScript.Append(Fixture::ByteWriter().U32(1).U8(0));
    // Depth 0 and depth 1 both give no inner levels, just the innermost layer.
    const std::size_t inner = depth > 0 ? depth - 1 : 0;
    Fixture::ByteWriter data;
    // Each level writes 19 bytes: 9 to open plus 6 to close, plus 4 for the one empty list count.
    data.Bytes().reserve(19 * depth + 32);
    for (std::size_t level = 0; level < inner; ++level) {
        // Via timelines, the empty key list comes first so the one-member list is the timeline
        // list.
        if (via == Nest::kTimeLines)
            data.U32(0);
        // Opens a one-member list holding a Layer whose record has flag 0 and no block.
        data.U32(1).U32(ClassId("Layer")).U8(0);
    }
    // The innermost layer has empty key and timeline lists and then the full first script.
    data.U32(0).U32(0);
    firstScript.WriteTo(data);
    for (std::size_t level = 0; level < inner; ++level) {
        // Via keys, the empty timeline list follows the closed key list.
        if (via == Nest::kKeys)
            data.U32(0);
        // Each level closes with its script: flag 0, size 1 and one zero byte.
        data.U8(0).U32(1).U8(0);
    }
    outer.classData = std::move(data.Bytes());
    return Member{ClassId("Layer"), std::move(outer)};
}

std::vector<Member> LayersReusingOnePlan(std::size_t entries, std::size_t reusing)
{
    Record first;
    // Ordered then copies the list without sorting it.
    first.sorted = false;
    // assign keeps every copy; Set would collapse the identical empty names into one property.
    first.properties.assign(entries, NoBytes(""));
    Record firstScript;
    firstScript.properties.push_back(NoBytes(""));
    firstScript.Append(Fixture::ByteWriter().U32(1).U8(0));
    // Empty key and timeline lists, followed by the script record with its own one-entry block.
    first.Append(Fixture::ByteWriter().U32(0).U32(0).Bytes());
    first.Append(firstScript.Bytes());
    Record later;
    later.flag = 0;
    // Every later layer has flag 0 and no block: two empty lists, then a flag-0 script of size 1
    // with one zero byte.
    later.Append(Fixture::ByteWriter().U32(0).U32(0).U8(0).U32(1).U8(0));
    std::vector<Member> layers;
    layers.reserve(reusing + 1);
    layers.push_back(Member{ClassId("Layer"), std::move(first)});
    // Returns reusing + 1 layers, the first with the full block, the rest identical copies of
    // later.
    layers.insert(layers.end(), reusing, Member{ClassId("Layer"), later});
    return layers;
}

Record ImageResourceRecord()
{
    Record record;
    record.Set(Int("resourceID", -1))
        .Set(SavedStr("stName", "Resource#"))
        .Set(SavedStr("stTextureName", ""))
        .Set(Int("image_width", 256))
        .Set(Int("image_height", 256))
        .Set(Float("src_x", 0))
        .Set(Float("src_y", 0))
        .Set(Float("src_width", -1))
        .Set(Float("src_height", -1));
    return record;
}

Record DocumentRecord(const std::vector<Member>& layers, const std::vector<Member>& resources, const Record& script,
                      std::optional<std::uint32_t> layerCount, std::optional<std::uint32_t> resourceCount)
{
    Record record;
    record.Set(Int("resolutionMs", 16))
        .Set(Int("screenWidth", 1280))
        .Set(Int("screenHeight", 720))
        .Set(SavedStr("stName", "newzan"))
        .Set(Float("offsetX", 0))
        .Set(Float("offsetY", 0))
        .Set(Int("marginLeft", 128))
        .Set(Int("marginTop", 128))
        .Set(Int("marginRight", 128))
        .Set(Int("marginBottom", 128))
        .Set(Bool("visible", true))
        .Set(Int("templateLayerID", -1))
        .Set(Bool("loop", true))
        .Set(Int("canvasR", 255))
        .Set(Int("canvasG", 255))
        .Set(Int("canvasB", 255))
        .Set(Int("canvasA", 255))
        .Set(Bool("autostart", false))
        .Set(Bool("use_external_script", false));
    Fixture::ByteWriter data;
    // Class data order: the script, then the layer list, then the resource list, each count
    // overridable.
    script.WriteTo(data);
    WriteList(data, layers, layerCount);
    WriteList(data, resources, resourceCount);
    record.Append(data);
    return record;
}

std::vector<std::uint8_t> DocumentFile(const Record& document, const Header& header)
{
    Fixture::ByteWriter out;
    // The header comes first, then the document record with its nested members.
    header.WriteTo(out);
    document.WriteTo(out);
    return out.Bytes();
}

}  // namespace ZanFixture

namespace ZanFixture {

Record DescriptorRecord(const std::string& filePath, const std::string& fileExt, std::uint32_t resourceID)
{
    Record record;
    // Without the flag byte the block is always written.
    record.withFlag = false;
    record.Set(ULong("resourceID", resourceID)).Set(SavedStr("stFilePath", filePath)).Set(SavedStr("stFileExt", fileExt));
    return record;
}

Record IFSDescriptorRecord(const std::vector<std::array<float, 3>>& vertices, const std::vector<std::uint32_t>& indices,
                           const std::string& filePath)
{
    Record record = DescriptorRecord(filePath);
    Fixture::ByteWriter data;
    // Vertex count, then three floats per vertex, then index count and each index.
    data.U32(static_cast<std::uint32_t>(vertices.size()));
    for (const auto& vertex : vertices)
        data.Floats(vertex.data(), vertex.size());
    data.U32(static_cast<std::uint32_t>(indices.size()));
    for (const std::uint32_t index : indices)
        data.U32(index);
    record.Append(data);
    return record;
}

Record MeshResourceRecord(const Record& descriptor)
{
    Record record;
    record.Set(Int("resourceID", -1)).Set(SavedStr("stName", "Resource#"));
    // The whole descriptor, with its own block, is embedded as class data.
    record.Append(descriptor.Bytes());
    return record;
}

std::vector<std::uint8_t> Glyph(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                const std::string& text, std::uint32_t recordSize)
{
    Fixture::ByteWriter out;
    out.I32(x).I32(y).I32(width).I32(height);
    // The text is cut or zero-padded to exactly 12 bytes after the four 16 bytes of ints, making
    // 28.
    std::string padded = text.substr(0, 12);
    padded.resize(12, '\0');
    out.Text(padded);
    std::vector<std::uint8_t> bytes = out.Bytes();
    // Then the record is zero-padded, or cut if recordSize is below 28.
    bytes.resize(recordSize, 0);
    return bytes;
}

Record InMemoryImageProperties()
{
    Record record = ImageResourceRecord();
    record.Set(Float("src_width", 0)).Set(Float("src_height", 0));
    return record;
}

Record BitmapFontRecord(const std::vector<std::vector<std::uint8_t>>& glyphs, std::uint32_t recordSize,
                        std::int32_t defaultWidth, std::int32_t defaultHeight, const Record& image,
                        const Record& ownImage)
{
    Record record = image;
    Record own = ownImage;
    // These Long defaults replace any same-named properties in ownImage.
    own.Set(Long("default_font_width", defaultWidth)).Set(Long("default_font_height", defaultHeight));
    Fixture::ByteWriter data;
    own.WriteTo(data);
    // Glyph count and record size follow the own-image record; glyph bytes are copied as given,
    // whatever their length.
    data.U32(static_cast<std::uint32_t>(glyphs.size())).U32(recordSize);
    for (const auto& glyph : glyphs)
        data.Bytes(glyph.data(), glyph.size());
    record.Append(data);
    return record;
}

Record NestedDocumentRecord(const Record& descriptor, const Record& image)
{
    Record record = image;
    // The descriptor record follows the image's own class data.
    record.Append(descriptor.Bytes());
    return record;
}

}  // namespace ZanFixture
