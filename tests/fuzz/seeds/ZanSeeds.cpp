// Seeds of the layout library's readers: documents, records of layers, layouts and resources,
// chip files and inline images, from the test-side writers and the library's own encoder.

#include "tests/fuzz/seeds/SeedFolder.h"
#include "tests/fuzz/zan_archive_document/ArchiveMembers.h"
#include "tools/chipfile/ChipFileWriter.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/resource/InlineImageText.h"
#include "zan/core/serial/BinderRegistry.h"

#include <string>

namespace Seeds {
namespace {

using namespace ZanFixture;

Bytes Prefixed(std::uint8_t first, const Bytes& bytes)
{
    Bytes joined = {first};
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    return joined;
}

Member SpriteKey(int resourceID, float x)
{
    return MakeMember("KeyFrame", KeyFrameRecord(MakeMember("SpriteLayout", SpriteLayoutRecord()))
                                      .Set(Int("beginFrame", 0))
                                      .Set(Int("activeLength", 60))
                                      .Set(Float("layerX", x))
                                      .Set(Int("resourceID", resourceID)));
}

Record SpriteLayer(int id, int parent, const std::string& name)
{
    return LayerRecord({SpriteKey(1, 10), MakeMember("KeyFrame", KeyFrameRecord().Set(Int("beginFrame", 60)))},
                       {MakeMember("TimeLine", TimeLineRecord({{0, 1}, {30, 2}}))},
                       ScriptRecord("function Update() { ::n <- 1; }\n"))
        .Set(Int("resourceID", 1))
        .Set(Int("layerID", id))
        .Set(Int("parentID", parent))
        .Set(Str("stName", name));
}

// The length of a chain of layers whose last one lies one level deeper than records may nest,
// when its first lies at firstDepth (a document's layers and a chip's attachment at 1, a record
// read alone at 0).
std::size_t TooDeep(std::size_t firstDepth)
{
    return static_cast<std::size_t>(Zan::kMostRecordDepth) + 2 - firstDepth;
}

// A tile map of count tiles whose records take no bytes, over room for them all.
Record TilesOfNoBytes(std::uint32_t count)
{
    Record record = Map2DLayoutRecord({});
    record.classData = Fixture::ByteWriter().U32(count).U32(0).Zeros(count).Bytes();
    return record;
}

// A record whose property block states count entries, whatever it holds.
Record Counted(Record record, std::uint32_t count)
{
    record.blockCount = count;
    return record;
}

Record Tiles()
{
    return Map2DLayoutRecord({{0, 0, 0, 1, 1, 0, 0, 0, 8, 4}, {1, 8, 0, 1, 1, 0, 0, 0, 16, 8}, {3, 0, 16, 2, 0.5f, 90, 1, 1, 6, 6}});
}

// A document with every kind of layer and resource the seeds know.
Bytes RichDocument()
{
    const std::vector<Member> resources = {
        MakeMember("ImageResource", ImageResourceRecord().Set(Int("resourceID", 1)).Set(Str("stTextureName", "a.png"))),
        MakeMember("ChipResource", ChipResourceRecord("tiles.chip", 2)),
        MakeMember("IFSMeshResource", MeshResourceRecord(IFSDescriptorRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}))),
        MakeMember("BitmapFontResource", BitmapFontRecord({Glyph(0, 0, 8, 8, "A"), Glyph(8, 0, 8, 8, "\x82\xa0")})),
    };
    const std::vector<Member> layers = {
        MakeMember("Layer", SpriteLayer(1, -1, "root")),
        MakeMember("Layer", SpriteLayer(2, 1, "child")),
        MakeMember("Layer", LayerRecord({MakeMember("KeyFrame", KeyFrameRecord(MakeMember("Map2DLayout", Tiles())))})
                                .Set(Int("layerID", 3))),
        MakeMember("Layer", LayerRecord({MakeMember("KeyFrame", KeyFrameRecord(MakeMember("StringLayout", StringLayoutRecord("IPAGothic"))))})
                                .Set(Int("layerID", 4))),
        MakeMember("Layer", LayerRecord({MakeMember("KeyFrame", KeyFrameRecord(MakeMember("ReservedLayout", ReservedLayoutRecord("slot"))))})
                                .Set(Int("layerID", 5))
                                .Set(Str("stName", "slot"))),
    };
    Record document = DocumentRecord(layers, resources, ScriptRecord("function Update() {}\n"));
    document.Set(Str("stName", "seed")).Set(Int("screenWidth", 320)).Set(Int("screenHeight", 240));
    return DocumentFile(document);
}

void ZanDocument(SeedFolder& folder)
{
    const Bytes file = RichDocument();
    folder.Write("document", Prefixed(0, file));
    folder.Write("document-keep", Prefixed(1, file));
    folder.Write("empty", Prefixed(1, DocumentFile(DocumentRecord())));
    folder.Write("nested-too-deep", Prefixed(0, DocumentFile(DocumentRecord({NestedLayers(TooDeep(1), Nest::kTimeLines)}))));
    const Member tileKey = MakeMember("KeyFrame", KeyFrameRecord(MakeMember("Map2DLayout", TilesOfNoBytes(8))));
    folder.Write("tiles-of-no-bytes",
                 Prefixed(0, DocumentFile(DocumentRecord({MakeMember("Layer", LayerRecord({tileKey, tileKey}))}))));
    folder.Write("layers-keeping-a-plan-of-empty-entries",
                 Prefixed(0, DocumentFile(DocumentRecord(LayersReusingOnePlan(2048, 2000)))));
    folder.Write("layer-property-count-past-the-file",
                 Prefixed(0, DocumentFile(DocumentRecord({MakeMember("Layer", Counted(LayerRecord(), 0x7FFFFFFFu))}))));
    folder.Write("descriptor-property-count-past-the-file",
                 Prefixed(1, DocumentFile(DocumentRecord({}, {MakeMember("IFSMeshResource",
                                                                         MeshResourceRecord(Counted(IFSDescriptorRecord(), 0xFFFFFFFFu)))}))));
}

// The nesting target serves its input under every "*.zan" name, so a document naming nested
// documents nests itself: a pair with a render target, a fan-out of four, and large targets.
void NestingDocuments(SeedFolder& folder)
{
    const auto nested = [](const std::string& name, std::uint32_t id) {
        return MakeMember("ZanFileResource", NestedDocumentRecord(DescriptorRecord(name, "zan", id)));
    };
    const auto target = [](int id, int width, int height) {
        return MakeMember("RenderTarget", ImageResourceRecord()
                                              .Set(Int("resourceID", id))
                                              .Set(Int("image_width", width))
                                              .Set(Int("image_height", height)));
    };
    const auto screen = [](Record document, int width, int height) {
        return DocumentFile(document.Set(Int("screenWidth", width)).Set(Int("screenHeight", height)));
    };
    folder.Write("pair", screen(DocumentRecord({}, {nested("inner", 1), target(2, 64, 64)}), 32, 32));
    folder.Write("fan-out", screen(DocumentRecord({}, {nested("a", 1), nested("b", 2), nested("c", 3), nested("d", 4)}), 16, 16));
    // One document named again and again: read once, counted for each naming.
    folder.Write("named-again", screen(DocumentRecord({}, {nested("a", 1), nested("a", 2), nested("b", 3), nested("a", 4), nested("b", 5)}), 16, 16));
    folder.Write("large-targets", screen(DocumentRecord({}, {target(1, 2048, 2048), target(2, 4096, 1), nested("big", 3)}), 1280, 720));
    const std::vector<Member> layers = {
        MakeMember("Layer", LayerRecord({MakeMember("KeyFrame", KeyFrameRecord(MakeMember("ZanLayout", NestedLayoutRecord()))
                                                                  .Set(Int("resourceID", 1)))})
                                .Set(Int("layerID", 1))),
    };
    folder.Write("layout", screen(DocumentRecord(layers, {nested("inner", 1)}), 64, 48));
    folder.Write("document", RichDocument());
    folder.Write("nested-too-deep", DocumentFile(DocumentRecord({NestedLayers(TooDeep(1), Nest::kKeys)})));
    // Names of code page 932 characters whose second byte is 0x5C (表, ソ): no separator there,
    // while a backslash after one still separates and a ".." there is refused on the disk.
    folder.Write("code-page-names", screen(DocumentRecord({}, {nested("\x95\x5C", 1), nested("\x83\x5C..", 2),
                                                               nested("\x95\x5C\\..\\a", 3), nested("a\\..\\b", 4)}),
                                           16, 16));
}

// The archive target's input is changes to its data area, three bytes each: a 16-bit offset and
// a value xored into the byte there. Seeds change each member at its first, middle and last byte
// (bytecode's tag, the body, the stored zero), and every member at once.
void ArchiveChanges(SeedFolder& folder)
{
    const auto change = [](Bytes& into, std::size_t offset, std::uint8_t value) {
        into.push_back(static_cast<std::uint8_t>(offset));
        into.push_back(static_cast<std::uint8_t>(offset >> 8));
        into.push_back(value);
    };
    Bytes everyMember;
    std::size_t start = 0;
    for (const GX4::Tools::ArchiveMember& member : ZanArchiveFuzz::ArchiveMembers()) {
        const std::size_t size = member.content.size();
        if (size == 0)
            continue;
        Bytes changes;
        change(changes, start, 0x01);
        change(changes, start + size / 2, 0x80);
        change(changes, start + size - 1, 0xFF);
        std::string name = member.path;
        for (char& c : name)
            c = c == '/' ? '-' : c;
        folder.Write(name, changes);
        change(everyMember, start + size / 3, 0x20);
        start += size;
    }
    folder.Write("every-member", everyMember);
}

// The target's first byte picks the class: Layer, KeyFrame, SpriteLayout, ZanLayout,
// ReservedLayout, IFSMeshLayout.
void LayerRecords(SeedFolder& folder)
{
    folder.Write("layer", Prefixed(0, SpriteLayer(1, -1, "root").Bytes()));
    folder.Write("keyframe", Prefixed(1, KeyFrameRecord(MakeMember("SpriteLayout", SpriteLayoutRecord())).Bytes()));
    folder.Write("sprite", Prefixed(2, SpriteLayoutRecord().Bytes()));
    folder.Write("nested", Prefixed(3, NestedLayoutRecord().Bytes()));
    folder.Write("reserved", Prefixed(4, ReservedLayoutRecord("slot").Bytes()));
    folder.Write("mesh", Prefixed(5, MeshLayoutRecord().Bytes()));
    folder.Write("nested-too-deep", Prefixed(0, NestedLayers(TooDeep(0), Nest::kKeys).record.Bytes()));
    folder.Write("plan-of-empty-entries", Prefixed(0, LayersReusingOnePlan(4096, 0).front().record.Bytes()));
    folder.Write("property-count-past-the-record", Prefixed(0, Counted(SpriteLayer(1, -1, "root"), 0xFFFFFFFFu).Bytes()));
    folder.Write("keyframe-property-count-past-the-record", Prefixed(1, Counted(KeyFrameRecord(), 100).Bytes()));
}

void Map2DRecords(SeedFolder& folder)
{
    folder.Write("tiles", Tiles().Bytes());
    folder.Write("none", Map2DLayoutRecord({}).Bytes());
    folder.Write("no-bytes", TilesOfNoBytes(3).Bytes());
}

void StringLayoutRecords(SeedFolder& folder)
{
    folder.Write("default", StringLayoutRecord("IPAGothic").Bytes());
    folder.Write("fonts", StringLayoutRecord("IPAGothic", {1, 2}).Set(Str("stText", "ab\\n\x82\xa0")).Bytes());
}

// The target's first byte picks the class: ImageResource, RenderTarget, BitmapFontResource,
// IFSMeshResource, TextureResourceInfo, IFSResourceInfo.
void ResourceRecords(SeedFolder& folder)
{
    folder.Write("image", Prefixed(0, ImageResourceRecord().Set(Str("stTextureName", "a.png")).Bytes()));
    folder.Write("target", Prefixed(1, ImageResourceRecord().Bytes()));
    folder.Write("font", Prefixed(2, BitmapFontRecord({Glyph(0, 0, 8, 8, "A"), Glyph(8, 0, 8, 8, "\x82\xa0")}, 28, 8, 8).Bytes()));
    folder.Write("font-no-bytes", Prefixed(2, BitmapFontRecord({{}, {}, {}}, 0, 8, 8).Bytes()));
    folder.Write("mesh", Prefixed(3, MeshResourceRecord(IFSDescriptorRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2})).Bytes()));
    folder.Write("texture", Prefixed(4, DescriptorRecord("a", "png", 7).Bytes()));
    folder.Write("ifs", Prefixed(5, IFSDescriptorRecord({{0, 0, 0}, {2, 0, 0}, {0, 2, 1}}, {0, 1, 2, 2, 1, 0}).Bytes()));
}

void ChipFiles(SeedFolder& folder)
{
    for (const std::uint32_t version : {0u, 1u, 2u}) {
        ChipFixture::File file;
        file.version = version;
        for (std::int32_t id = 0; id < 4; ++id) {
            ChipFixture::Chip chip;
            chip.chipID = id;
            chip.left = static_cast<std::int16_t>(8 * id);
            chip.width = 8;
            chip.height = 8;
            chip.flags = 1ull << id;
            chip.boundType = static_cast<std::int16_t>(id % 2);
            chip.boundWidth = 8;
            chip.boundHeight = 8;
            file.chips.push_back(chip);
        }
        if (version == 1) {
            file.textures.push_back({0, "tiles.png", 0, {}});
        } else {
            file.textures.push_back(ChipFixture::TextureDescriptor(0, "tiles"));
        }
        file.chips[1].attachmentClassId = ClassId("SpriteLayout");
        file.chips[1].attachment = SpriteLayoutRecord().Bytes();
        folder.Write("v" + std::to_string(version), file.Bytes());
        // Records load with version 1 only: an attached layer chain one level too deep (refused
        // for its depth in version 1, for its version in version 2).
        if (version != 0) {
            file.chips[2].attachmentClassId = ClassId("Layer");
            file.chips[2].attachment = NestedLayers(TooDeep(1), Nest::kTimeLines).record.Bytes();
            folder.Write(version == 1 ? "attached-too-deep" : "v2-attached-too-deep", file.Bytes());
        }
    }
}

// "width,height,format,base64" in a few of the texture formats.
void InlineImages(SeedFolder& folder)
{
    Bytes pixels(4 * 4 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 29);
    const std::string encoded = Zan::EncodeBase64(pixels.data(), pixels.size());
    int i = 0;
    for (const char* form : {"4,4,21,", "4,4,22,", "4,4,25,", "4,4,23,", "8,2,28,", "3,5,21,"})
        folder.Write("image-" + std::to_string(i++), std::string(form) + encoded);
}

// The first byte picks the path: a property block without (0) or with (1) its schema and the
// all-types class's values, or (2) class ids and records read through the registry.
void PropertyBlocks(SeedFolder& folder)
{
    Record allTypes;
    allTypes.Set(Int("count", 9)).Set(Float("scale", 0.25f)).Set(Bool("shown", false)).Set(Str("label", "seed"));
    allTypes.Set(ULong("mask", 0x0F0F0F0Fu)).Set(Long("offset", -9));
    for (const bool schema : {false, true}) {
        allTypes.schema = schema;
        Fixture::ByteWriter block;
        allTypes.WriteBlock(block);
        allTypes.WriteValues(block);
        folder.Write(schema ? "block-schema" : "block", Prefixed(schema ? 1 : 0, block.Bytes()));
    }
    // An empty label as the library saves it (one NUL byte): it must load back empty.
    Record emptyLabel = allTypes;
    emptyLabel.Set(SavedStr("label", ""));
    Fixture::ByteWriter emptyBlock;
    emptyLabel.WriteBlock(emptyBlock);
    emptyLabel.WriteValues(emptyBlock);
    folder.Write("block-empty-label", Prefixed(1, emptyBlock.Bytes()));
    allTypes.schema = false;
    Fixture::ByteWriter records;
    records.U32(ClassId("TestAllTypes"));
    allTypes.WriteTo(records);
    Record renamed;
    renamed.Set(Int("a", 1)).Set(Int("b", 2)).Set(Float("roll.x", 0.5f)).Set(Str("title", "t"));
    records.U32(ClassId("TestRenamed"));
    renamed.WriteTo(records);
    records.U32(ClassId("TestCounted"));
    Record().Set(Int("value", 3)).WriteTo(records);
    folder.Write("records", Prefixed(2, records.Bytes()));
    // Records that keep a plan of many entries of no bytes (property flag 0), and blocks whose
    // count claims more entries than the bytes after it hold.
    Record empties;
    empties.sorted = false;
    empties.properties.assign(1024, NoBytes(""));
    empties.Set(Int("c", 4)).Set(Str("title", "t"));
    Record keeping = empties;
    keeping.flag = 0;
    Fixture::ByteWriter kept;
    kept.U32(ClassId("TestRenamed"));
    empties.WriteTo(kept);
    for (int i = 0; i < 500; ++i) {
        kept.U32(ClassId("TestRenamed"));
        keeping.WriteTo(kept);
    }
    folder.Write("records-keeping-a-plan", Prefixed(2, kept.Bytes()));
    Fixture::ByteWriter pastCount;
    Counted(allTypes, 0xFFFFFFFFu).WriteBlock(pastCount);
    allTypes.WriteValues(pastCount);
    folder.Write("block-count-past-the-data", Prefixed(0, pastCount.Bytes()));
    Fixture::ByteWriter pastRecords;
    pastRecords.U32(ClassId("TestRenamed"));
    Counted(renamed, 0x10000000u).WriteTo(pastRecords);
    folder.Write("record-count-past-the-data", Prefixed(2, pastRecords.Bytes()));
}

}  // namespace

const std::vector<SeedSet>& ZanSeeds()
{
    static const std::vector<SeedSet> sets = {
        {"zan_document", ZanDocument},
        {"zan_document_nesting", NestingDocuments},
        {"zan_archive_document", ArchiveChanges},
        {"layer_record", LayerRecords},
        {"map2d_record", Map2DRecords},
        {"string_layout_record", StringLayoutRecords},
        {"zan_resource_records", ResourceRecords},
        {"chip_file", ChipFiles},
        {"zan_inline_image", InlineImages},
        {"zan_property_block", PropertyBlocks},
    };
    return sets;
}

}  // namespace Seeds
