/*
 * Tests loading, saving, cloning and pruning of ZanData documents. The fixture switches into a
 * temporary folder for the process and installs a CPU texture graphics, so documents are written
 * as files and loaded by LoadFile. Each test builds records with the ZanFixture writers (layers,
 * resources, key frames, timelines and scripts behind a header) and compares the loaded objects,
 * the bytes Save writes, or the report on standard error against them. The tests cover defaults
 * and matrices, byte-exact round trips, header checks, appending loads, debug pruning, depth and
 * circle limits, count checks, reserved slots, external scripts, resource release and restore, and
 * failing writes.
 */
#include "core/script/ScriptErrorLog.h"
#include "support/zan/CpuTextureGraphics.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/TimeLine.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/resource/BitmapFontResource.h"
#include "zan/core/resource/IFSMeshResource.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/RenderTarget.h"
#include "zan/view/ReservedLayout.h"
#include "zan/view/ZanView.h"
#include "zan/core/document/Layer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace ZanFixture;
using Zan::ZanData;

// A layout the tests register under a layer name, to fill reserved slots.
class FillLayout final : public Zan::LayerLayout {
public:
    // The binder's name is what a layer's stName must equal for this class to fill that layer's
    // reserved slots, as the reserved-slot test shows with a layer named "TestFillLayout".
    static Zan::Binder<FillLayout>& ClassBinder()
    {
        // A function-local static, so the binder is built once however often the fixture calls
        // this.
        static Zan::Binder<FillLayout> binder("TestFillLayout", nullptr);
        return binder;
    }
    static void DeclareProperties(Zan::TMemBinder<FillLayout>&) {}
    bool Save(Zan::IFileIO*) override { return false; }
    bool Load(Zan::IFileIO*, int) override { return false; }
    bool QueryType(const std::type_info& type, void** out) override
    {
        return Zan::QueryTypeOf<FillLayout, void>(this, type, out);
    }
    // The layout owns itself through Release and deletes itself when released.
    void Release() override { delete this; }
    Zan::IPropertyBinder* GetClassId() override { return &ClassBinder(); }
    // A clone is a fresh layout with no owner; SetOwner must be called again to link it.
    std::shared_ptr<Zan::LayerLayout> Clone() override { return std::make_shared<FillLayout>(); }
    // The owner is recorded so the test can check which layer filled the slot; a null layer is
    // refused with E_FAIL.
    HRESULT SetOwner(const std::shared_ptr<Zan::Layer>& layer) override
    {
        owner = layer;
        return layer ? S_OK : E_FAIL;
    }
    HRESULT Update() override { return S_OK; }
    HRESULT Render(float, float) override { return S_OK; }
    HRESULT BindToScript() override { return E_FAIL; }
    // Held weakly, so the layout does not keep its layer alive; the test reads it through lock().
    std::weak_ptr<Zan::Layer> owner;
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        // Building the binder before any load lets a layer named "TestFillLayout" resolve to this
        // class.
        FillLayout::ClassBinder();
        // Image and render-target resources create their textures through graphics_, whose files
        // and loads the resource test sets and reads.
        Zan::GraphicsInstance() = &graphics_;
        previous_ = std::filesystem::current_path();
        // The process id keeps folders of test binaries run at the same time apart.
        folder_ = std::filesystem::temp_directory_path() / ("zan-document-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_ / "a");
        // Every test uses relative names such as "doc.zan", so they all land in this folder.
        std::filesystem::current_path(folder_);
    }
    void TearDown() override
    {
        // The working folder is restored before the folder is removed, so the process never stands
        // in a deleted folder.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
        Zan::GraphicsInstance() = nullptr;
    }

    static void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before any load reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    static std::string ReadFile(const std::string& path)
    {
        // A missing file reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Loads the document file made of record behind the header.
    static bool Load(ZanData& document, const Record& record, bool keepAll = false, const Header& header = Header())
    {
        // Every call rewrites doc.zan, so a second Load on the same document reads the same bytes
        // again.
        WriteFile("doc.zan", DocumentFile(record, header));
        return document.LoadFile("doc.zan", keepAll);
    }
    // A parent of -1 means the layer has no parent; keys become the layer's key-frame list.
    static Member LayerMember(int id, int parent, const std::string& name, bool debugOnly = false,
                              const std::vector<Member>& keys = {})
    {
        return MakeMember("Layer", LayerRecord(keys)
                                       .Set(Int("layerID", id))
                                       .Set(Int("parentID", parent))
                                       .Set(Str("stName", name))
                                       .Set(Bool("debugOnly", debugOnly)));
    }
    // Each name is followed by "<" and its parent's name when a parent is linked: a layer "under"
    // whose parent is "debug" gives "under<debug", and a layer with no parent gives just its name.
    static std::vector<std::string> Names(const ZanData& document)
    {
        std::vector<std::string> names;
        for (const auto& layer : document.layers)
            names.push_back(layer->stName + (layer->parent.lock() ? "<" + layer->parent.lock()->stName : ""));
        return names;
    }

    Zan::Testing::CpuTextureGraphics graphics_;
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

TEST_F(DocumentTest, DefaultsAndMatrices)
{
    ZanData document;
    EXPECT_EQ(document.resolutionMs, 16);
    EXPECT_EQ(document.screenWidth, 1280);
    EXPECT_EQ(document.stName, "newzan");
    EXPECT_EQ(document.marginBottom, 128);
    EXPECT_EQ(document.canvasA, 255);
    EXPECT_EQ(document.templateLayerID, -1);
    const ZanData::Matrix& view = document.ViewMatrix();
    // Bit patterns are compared rather than float values, so any change in how the matrix is
    // computed shows up, even one far below comparison tolerance.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(view[0]), 0x3F7FFFFFu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(view[5]), 0x3F7FFFFFu);
    EXPECT_EQ(view[10], 1.0f);
    // Elements are stored row by row, index = row * 4 + column, so m32 is index 14 and m22 and m23
    // are 10 and 11.
    EXPECT_EQ(view[14], -1445.0f);  // m32
    EXPECT_EQ(view[15], 1.0f);
    const ZanData::Matrix& projection = document.ProjectionMatrix();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(projection[0]), 0x3FC12317u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(projection[5]), 0x401A8279u);
    EXPECT_EQ(projection[10], -1.0f);  // m22
    EXPECT_EQ(projection[11], -1.0f);  // m23
    int nonZero = 0;
    for (float value : projection)
        nonZero += value != 0.0f;
    // Indexes 0, 5, 10 and 11 are already known to be non-zero, so a count of exactly four proves
    // every other element, including 14 and 15, is zero.
    EXPECT_EQ(nonZero, 4);
}

TEST_F(DocumentTest, FullDocumentEqualsTheWritersBytesAndLoadsBackEqual)
{
    const Member reserved = MakeMember("ReservedLayout", ReservedLayoutRecord("slot"));
    const Member key = MakeMember("KeyFrame", KeyFrameRecord(reserved).Set(Int("beginFrame", 3)).Set(Int("activeLength", 7)));
    const Member plainKey = MakeMember("KeyFrame", KeyFrameRecord().Set(Float("layerX", 2.5f)));
    const Member timeline = MakeMember("TimeLine", TimeLineRecord({{1, 2}, {3, -4}}).Set(Int("beginTime", 9)));
    const std::vector<Member> layers = {
        MakeMember("Layer", LayerRecord({key, plainKey}, {timeline}, ScriptRecord("function Update() {}"))
                                .Set(Int("layerID", 1))
                                .Set(Str("stName", "root"))
                                .Set(Int("resourceID", 10))),
        MakeMember("Layer", LayerRecord().Set(Int("layerID", 2)).Set(Int("parentID", 1)).Set(Str("stName", "child"))),
    };
    const std::vector<Member> resources = {
        MakeMember("ImageResource", ImageResourceRecord().Set(Int("resourceID", 10)).Set(Str("stTextureName", "a.png"))),
        MakeMember("RenderTarget",
                   ImageResourceRecord().Set(Int("resourceID", 11)).Set(Float("src_width", 0)).Set(Float("src_height", 0))),
        // The font's own record carries the image properties again; its values are the ones kept.
        MakeMember("BitmapFontResource", BitmapFontRecord({Glyph(1, 2, 3, 4, "A")}, 28, 0, 0,
                                                          ImageResourceRecord().Set(Int("resourceID", 12)),
                                                          InMemoryImageProperties().Set(Int("resourceID", 12)))),
        MakeMember("IFSMeshResource",
                   MeshResourceRecord(IFSDescriptorRecord({{1, 2, 3}}, {0})).Set(Int("resourceID", 13))),
    };
    // The record must hold exactly what Save writes, since the saved bytes are compared with it
    // below.
    const Record record = DocumentRecord(layers, resources, ScriptRecord("x <- 1;")).Set(Int("screenWidth", 640));
    ZanData document;
    ASSERT_TRUE(Load(document, record));
    ASSERT_EQ(document.layers.size(), 2u);
    ASSERT_EQ(document.resources.size(), 4u);
    EXPECT_EQ(document.screenWidth, 640);
    EXPECT_EQ(document.layers[1]->parent.lock(), document.layers[0]);
    // The layer's resourceID of 10 links it to the image resource with that id, which is the first
    // one listed.
    EXPECT_EQ(document.layers[0]->resource, document.resources[0]);
    EXPECT_EQ(document.layers[0]->document, &document);
    ASSERT_EQ(document.layers[0]->keys.size(), 2u);
    // The key frame's layout slot holds a reserved layout named "slot"; no layer is named after a
    // layout class here, so it stays reserved.
    EXPECT_NE(dynamic_cast<Zan::ReservedLayout*>(document.layers[0]->keys[0]->layout.get()), nullptr);
    Zan::MemoryFileIO saved;
    ASSERT_TRUE(document.Save(&saved));
    // Save writes only the record, not the file header, which is why the reloaded file below is
    // built as a header followed by the saved bytes.
    EXPECT_EQ(saved.Bytes(), record.Bytes());
    // Loaded again from what it saved, it saves the same bytes.
    WriteFile("again.zan", [&] {
        Fixture::ByteWriter out;
        Header().WriteTo(out);
        out.Bytes(saved.Bytes().data(), saved.Bytes().size());
        return out.Bytes();
    }());
    ZanData again;
    // Loading what Save wrote and saving it again must give the same bytes, so nothing is lost or
    // reordered between load and save.
    ASSERT_TRUE(again.LoadFile("again.zan", false));
    Zan::MemoryFileIO savedAgain;
    ASSERT_TRUE(again.Save(&savedAgain));
    EXPECT_EQ(savedAgain.Bytes(), saved.Bytes());

    // A clone copies layers and resources and links them among themselves.
    std::unique_ptr<ZanData> clone(document.Clone());
    ASSERT_EQ(clone->layers.size(), 2u);
    EXPECT_EQ(clone->layers[1]->parent.lock(), clone->layers[0]);
    EXPECT_EQ(clone->layers[0]->resource, clone->resources[0]);
    // The clone's resource is its own object, not a shared pointer to the original's.
    EXPECT_NE(clone->resources[0], document.resources[0]);
    EXPECT_EQ(clone->layers[0]->document, clone.get());
    EXPECT_EQ(clone->screenWidth, 640);
}

TEST_F(DocumentTest, HeaderTable)
{
    struct Case {
        const char* name;
        Header header;
        bool loads;
    };
    Header wrongMagic;
    wrongMagic.magic = "ZAN2";
    Header version0;
    version0.version = 0;
    Header version2;
    version2.version = 2;
    Header extra;
    extra.extra = std::vector<std::uint8_t>(13, 0xEE);
    Header extraPastTheEnd;
    // Declares an extra block far longer than the bytes that follow, so skipping it would run past
    // the end of the file.
    extraPastTheEnd.extraSize = 0x10000000u;
    const Case cases[] = {
        {"plain", Header(), true},        {"not ZAN1", wrongMagic, false},        {"version 0", version0, false},
        {"version 2", version2, false},   {"extra block skipped", extra, true}, {"extra past the end", extraPastTheEnd, false},
    };
    for (const Case& c : cases) {
        ZanData document;
        // Every case uses an empty document behind the header, so only the header decides the
        // outcome.
        EXPECT_EQ(Load(document, DocumentRecord(), false, c.header), c.loads) << c.name;
    }
    ZanData missing;
    EXPECT_FALSE(missing.LoadFile("nothing.zan", false));
    // Both a missing file and a null name fail the load instead of throwing.
    EXPECT_FALSE(missing.LoadFile(nullptr, false));
}

TEST_F(DocumentTest, SecondLoadAppends)
{
    ZanData document;
    const Record record = DocumentRecord({LayerMember(1, -1, "a")}, {MakeMember("ImageResource", ImageResourceRecord())});
    ASSERT_TRUE(Load(document, record));
    // The second load adds its layer and resource to those already held instead of replacing them:
    // one of each twice gives two.
    ASSERT_TRUE(Load(document, record));
    EXPECT_EQ(document.layers.size(), 2u);
    EXPECT_EQ(document.resources.size(), 2u);
}

TEST_F(DocumentTest, PruningTable)
{
    struct Case {
        const char* name;
        std::vector<Member> layers;
        bool keepAll;
        std::vector<std::string> kept;
    };
    // Worked cases: a debug layer drops its whole subtree, so layers 2, 3 and 4 go and only "top"
    // stays; a child listed before its debug parent is kept but unlinked; with the same layerID
    // twice, both layers stay but children link to the first; a parentID that names no layer
    // leaves the layer without a parent.
    const Case cases[] = {
        {"debug subtree dropped",
         {LayerMember(1, -1, "top"), LayerMember(2, 1, "debug", true), LayerMember(3, 2, "under"), LayerMember(4, 3, "deeper")},
         false,
         {"top"}},
        {"child before its debug parent stays without parent",
         {LayerMember(3, 2, "early"), LayerMember(2, -1, "debug", true)},
         false,
         {"early"}},
        {"keep-all keeps all",
         {LayerMember(1, -1, "top"), LayerMember(2, 1, "debug", true), LayerMember(3, 2, "under")},
         true,
         {"top", "debug<top", "under<debug"}},
        {"duplicate layerID, the first wins",
         {LayerMember(1, -1, "first"), LayerMember(1, -1, "second"), LayerMember(2, 1, "child")},
         false,
         {"first", "second", "child<first"}},
        {"unknown parent, none", {LayerMember(2, 9, "orphan")}, false, {"orphan"}},
    };
    for (const Case& c : cases) {
        ZanData document;
        // keepAll is what keeps debug layers and their subtrees, as the "keep-all keeps all" case
        // shows.
        ASSERT_TRUE(Load(document, DocumentRecord(c.layers), c.keepAll)) << c.name;
        EXPECT_EQ(Names(document), c.kept) << c.name;
    }
}

// Every frame walks each layer's parent chain: a document whose chain is deeper than the limit,
// or runs in a circle, is refused at load with a report (a circle's names its layers); as deep
// as the limit loads.
TEST_F(DocumentTest, LayerChainsDeeperThanTheLimitAreRefusedAloud)
{
    // The expected circle reports below use kLimit / 2 layers and name "layer32", so the limit is
    // 64 here; 3 * kLimit then gives the 192 layers of the longest circle.
    constexpr int kLimit = ZanData::kMostLayerDepth;
    const std::string tooDeep = "layers nested more than " + std::to_string(kLimit) + " deep (at layer \"layer";
    const std::string circle = "layers nested in a circle: ";
    struct Case {
        const char* name;
        int chained;  // layers 1..n, each the parent of the next
        int circleTo;  // layer 1's parent (-1: none)
        std::string reported;  // "" when it loads
    };
    // A chain of kLimit + 1 layers has kLimit links above its deepest layer, so it loads; one
    // layer more is refused. A long circle is reported by its first eight layers, then "... in"
    // and the first again, with the count in brackets.
    const Case cases[] = {
        {"as deep as the limit", kLimit + 1, -1, ""},
        {"one deeper", kLimit + 2, -1, tooDeep},
        {"eight thousand deep", 8000, -1, tooDeep},
        {"its own parent", 1, 1, circle + "\"layer1\" (layer 1) in \"layer1\" (layer 1)\n"},
        {"a circle of two", 2, 2,
         circle + "\"layer2\" (layer 2) in \"layer1\" (layer 1) in \"layer2\" (layer 2)\n"},
        {"a circle of three", 3, 3,
         circle + "\"layer3\" (layer 3) in \"layer2\" (layer 2) in \"layer1\" (layer 1) in \"layer3\" (layer 3)\n"},
        {"a circle closing far down", kLimit / 2, kLimit / 2,
         circle + "\"layer32\" (layer 32) in \"layer31\" (layer 31) in \"layer30\" (layer 30) in \"layer29\" "
                  "(layer 29) in \"layer28\" (layer 28) in \"layer27\" (layer 27) in \"layer26\" (layer 26) in "
                  "\"layer25\" (layer 25) in ... in \"layer32\" (layer 32) (32 layers)\n"},
        {"a circle longer than the limit", 3 * kLimit, 3 * kLimit,
         circle + "\"layer192\" (layer 192) in \"layer191\" (layer 191) in \"layer190\" (layer 190) in \"layer189\" "
                  "(layer 189) in \"layer188\" (layer 188) in \"layer187\" (layer 187) in \"layer186\" (layer 186) in "
                  "\"layer185\" (layer 185) in ... in \"layer192\" (layer 192) (192 layers)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Member> layers;
        // Listed deepest first, so that no layer meets its parent before itself.
        for (int id = c.chained; id >= 1; --id)
            layers.push_back(LayerMember(id, id == 1 ? c.circleTo : id - 1, "layer" + std::to_string(id)));
        // A flat neighbour of many layers costs nothing of the depth.
        for (int id = 0; id < 100; ++id)
            layers.push_back(LayerMember(100000 + id, 1, "flat" + std::to_string(id)));
        testing::internal::CaptureStderr();
        ZanData document;
        const bool loaded = Load(document, DocumentRecord(layers));
        // Reports may still be held by the script error log, so they are flushed while standard
        // error is captured.
        Orrery::FlushScriptErrors();
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.reported.empty());
        if (c.reported.empty()) {
            EXPECT_EQ(reported, "");
            // Every chained layer and the 100 flat ones remain, since nothing here is debug-only.
            EXPECT_EQ(document.layers.size(), static_cast<std::size_t>(c.chained + 100));
        } else {
            // Every refusal is reported with the program name and the document's name in front of
            // the reason.
            EXPECT_NE(reported.find("vireo: loading document \"doc.zan\" failed: " + c.reported), std::string::npos)
                << reported;
        }
    }
}

// A count is what its file holds: one that claims more elements than the bytes after it could
// hold (a negative one among them, as the format takes counts as signed) refuses the document
// with a report, wherever in the document the count stands.
TEST_F(DocumentTest, CountsThatClaimMoreThanTheFileHoldsAreRefusedAloud)
{
    const auto cut = [](std::vector<std::uint8_t> bytes, std::size_t end) {
        // Drops `end` bytes from the end: the layer count -1 case cut by 4 removes the resource
        // count, leaving 0 bytes after the layer count instead of 4.
        bytes.resize(bytes.size() - end);
        return bytes;
    };
    // A layer whose key-frame or timeline count (the first and second word of its list data) is given.
    const auto layerWithCounts = [](std::optional<std::uint32_t> keys, std::optional<std::uint32_t> timelines) {
        // The first two words of the layer's list data are overwritten, so the rest of the record
        // stays as LayerRecord made it.
        Record layer = LayerRecord();
        Fixture::ByteWriter data;
        data.U32(keys.value_or(0)).U32(timelines.value_or(0));
        std::copy(data.Bytes().begin(), data.Bytes().end(), layer.classData.begin());
        return MakeMember("Layer", layer);
    };
    Record timeline = TimeLineRecord();
    // The timeline's data is only a count, with no entries after it.
    timeline.classData = Fixture::ByteWriter().U32(0xFFFFFFFFu).Bytes();
    Record mesh = IFSDescriptorRecord();
    // A vertex count of 2^31 - 1 followed by a zero word, far more vertices than the file holds.
    mesh.classData = Fixture::ByteWriter().U32(0x7FFFFFFFu).U32(0).Bytes();
    // Records whose property block states the count given.
    const auto counted = [](Record record, std::uint32_t count) {
        // Changes only the stated property count, not the properties written, so the count no
        // longer matches the block.
        record.blockCount = count;
        return record;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string reported;  // "" when it loads
    };
    // The reports print counts as unsigned: -1 shows as 4294967295 and 2^31 as 2147483648. The
    // first case checks that a document with zero counts still loads quietly.
    const Case cases[] = {
        {"no layers, no resources", DocumentFile(DocumentRecord()), ""},
        {"layer count -1, the file ending there", cut(DocumentFile(DocumentRecord({}, {}, ScriptRecord(), 0xFFFFFFFFu)), 4),
         "layer count 4294967295 claims more than the 0 bytes after it hold"},
        {"layer count -1, no resources after it", DocumentFile(DocumentRecord({}, {}, ScriptRecord(), 0xFFFFFFFFu)),
         "layer count 4294967295 claims more than the 4 bytes after it hold"},
        {"layer count 2^31", DocumentFile(DocumentRecord({}, {}, ScriptRecord(), 0x80000000u)),
         "layer count 2147483648 claims more than the 4 bytes after it hold"},
        {"resource count -1 at the end", DocumentFile(DocumentRecord({}, {}, ScriptRecord(), std::nullopt, 0xFFFFFFFFu)),
         "resource count 4294967295 claims more than the 0 bytes after it hold"},
        {"resource count 2^31 - 1", DocumentFile(DocumentRecord({}, {}, ScriptRecord(), std::nullopt, 0x7FFFFFFFu)),
         "resource count 2147483647 claims more than the 0 bytes after it hold"},
        {"key-frame count -1", DocumentFile(DocumentRecord({layerWithCounts(0xFFFFFFFFu, std::nullopt)})),
         "key frame count 4294967295 claims more than"},
        {"timeline count -1", DocumentFile(DocumentRecord({layerWithCounts(std::nullopt, 0xFFFFFFFFu)})),
         "timeline count 4294967295 claims more than"},
        {"timeline entry count -1",
         DocumentFile(DocumentRecord({MakeMember("Layer", LayerRecord({}, {MakeMember("TimeLine", timeline)}))})),
         "timeline entry count 4294967295 claims more than"},
        {"mesh vertex count 2^31 - 1", DocumentFile(DocumentRecord({}, {MakeMember("IFSMeshResource", MeshResourceRecord(mesh))})),
         "mesh vertex count 2147483647 claims more than"},
        {"document property count -1", DocumentFile(counted(DocumentRecord(), 0xFFFFFFFFu)),
         "property count 4294967295 claims more than"},
        {"layer property count 2^31 - 1", DocumentFile(DocumentRecord({MakeMember("Layer", counted(LayerRecord(), 0x7FFFFFFFu))})),
         "property count 2147483647 claims more than"},
        {"image property count 2^20",
         DocumentFile(DocumentRecord({}, {MakeMember("ImageResource", counted(ImageResourceRecord(), 0x100000u))})),
         "property count 1048576 claims more than"},
        {"mesh descriptor property count -1",
         DocumentFile(DocumentRecord({}, {MakeMember("IFSMeshResource", MeshResourceRecord(counted(IFSDescriptorRecord(), 0xFFFFFFFFu)))})),
         "property count 4294967295 claims more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("doc.zan", c.bytes);
        testing::internal::CaptureStderr();
        ZanData document;
        const bool loaded = document.LoadFile("doc.zan", false);
        // Flushed while capture is on, so any report held by the error log is part of the captured
        // text.
        Orrery::FlushScriptErrors();
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.reported.empty());
        if (c.reported.empty())
            EXPECT_EQ(reported, "");
        else
            EXPECT_NE(reported.find("vireo: loading document \"doc.zan\" failed: " + c.reported), std::string::npos)
                << reported;
    }
}

TEST_F(DocumentTest, ReservedSlotsAreFilledByTheClassOfTheLayersName)
{
    const auto reservedKey = [] {
        return MakeMember("KeyFrame", KeyFrameRecord(MakeMember("ReservedLayout", ReservedLayoutRecord("x"))));
    };
    ZanData document;
    // Four layers, each with a key whose layout is reserved; only the first is named after a
    // registered layout class.
    ASSERT_TRUE(Load(document, DocumentRecord({
                                   LayerMember(1, -1, "TestFillLayout", false, {reservedKey()}),
                                   LayerMember(2, -1, "nothing registered", false, {reservedKey()}),
                                   LayerMember(3, -1, "TimeLine", false, {reservedKey()}),
                                   LayerMember(4, -1, "ImageResource", false, {reservedKey()}),
                               })));
    ASSERT_EQ(document.layers.size(), 4u);
    auto* filled = dynamic_cast<FillLayout*>(document.layers[0]->keys[0]->layout.get());
    ASSERT_NE(filled, nullptr);
    // The filling layout is given the layer as its owner.
    EXPECT_EQ(filled->owner.lock(), document.layers[0]);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_NE(dynamic_cast<Zan::ReservedLayout*>(document.layers[i]->keys[0]->layout.get()), nullptr) << i;
}

TEST_F(DocumentTest, ObjectsOfTheWrongKind)
{
    // A resource among the layers is ended through its own handle; among the resources a layer
    // fails the load.
    ZanData document;
    // The resource placed among the layers is ended and skipped; the load still succeeds with just
    // the layer.
    EXPECT_TRUE(Load(document, DocumentRecord({MakeMember("ImageResource", ImageResourceRecord()), LayerMember(1, -1, "a")})));
    EXPECT_EQ(document.layers.size(), 1u);
    ZanData wrong;
    // A layer placed among the resources fails the whole load.
    EXPECT_FALSE(Load(wrong, DocumentRecord({}, {LayerMember(1, -1, "a")})));
    // A key whose layout slot names a class that is no layout loads without layout.
    const Member odd = MakeMember("KeyFrame", KeyFrameRecord(MakeMember("TimeLine", TimeLineRecord())));
    ZanData keyed;
    ASSERT_TRUE(Load(keyed, DocumentRecord({LayerMember(1, -1, "a", false, {odd})})));
    ASSERT_EQ(keyed.layers[0]->keys.size(), 1u);
    // The key is kept, but its layout stays empty.
    EXPECT_EQ(keyed.layers[0]->keys[0]->layout, nullptr);
}

TEST_F(DocumentTest, ExternalScripts)
{
    // The layer named "../evil" would point outside the folder if its name became a file name;
    // Save must write no file for it.
    const Record record = DocumentRecord({LayerMember(1, -1, "cursor"), LayerMember(2, -1, "../evil")},
                                         {}, ScriptRecord("embedded <- 1;"))
                              .Set(Bool("use_external_script", true));
    WriteFile("a/b.zan", DocumentFile(record));
    WriteFile("a/b.global.nut", {'g', '<', '-', '1', ';'});
    WriteFile("a/b.cursor.nut", {'c', ';'});
    ZanData document;
    // The backslash is read as a folder separator, and BaseName drops the ".zan" ending.
    ASSERT_TRUE(document.LoadFile("a\\b.zan", false));
    EXPECT_EQ(document.BaseName(), "a/b");
    std::string text;
    document.script.GetText(text);
    EXPECT_EQ(text, "g<-1;");
    // Text read from the external file counts as unchanged.
    EXPECT_FALSE(document.script.Changed());
    document.layers[0]->script.GetText(text);
    // The layer's script comes from base.<stName>.nut, here a/b.cursor.nut.
    EXPECT_EQ(text, "c;");

    // An empty file keeps the embedded script; with the flag off nothing is read.
    WriteFile("a/b.global.nut", {});
    ZanData empty;
    // The same document with an empty a/b.global.nut keeps its embedded script.
    ASSERT_TRUE(empty.LoadFile("a/b.zan", false));
    empty.script.GetText(text);
    EXPECT_EQ(text, "embedded <- 1;");
    WriteFile("a/off.zan", DocumentFile(DocumentRecord({}, {}, ScriptRecord("embedded <- 1;"))));
    WriteFile("a/off.global.nut", {'x', ';'});
    ZanData off;
    // With use_external_script off, a/off.global.nut is ignored even though it exists.
    ASSERT_TRUE(off.LoadFile("a/off.zan", false));
    off.script.GetText(text);
    EXPECT_EQ(text, "embedded <- 1;");

    // Save writes base.global.nut and base.<stName>.nut; names that leave the folder name no file.
    document.script.SetData("new global", 10);
    // The length passed is the text's own length: "new cursor" is 10 characters and "escape" 6.
    document.layers[0]->script.SetData("new cursor", 10);
    document.layers[1]->script.SetData("escape", 6);
    Zan::MemoryFileIO saved;
    ASSERT_TRUE(document.Save(&saved));
    EXPECT_EQ(ReadFile("a/b.global.nut"), "new global");
    EXPECT_EQ(ReadFile("a/b.cursor.nut"), "new cursor");
    EXPECT_FALSE(std::filesystem::exists("evil.nut"));
    // Neither the name the layer would give outside the folder nor the one inside it is written.
    EXPECT_FALSE(std::filesystem::exists("a/b.../evil.nut"));
    Zan::MemoryFileIO offSaved;
    ASSERT_TRUE(off.Save(&offSaved));
    // Without the flag, Save leaves the external file as it was.
    EXPECT_EQ(ReadFile("a/off.global.nut"), "x;");
}

TEST_F(DocumentTest, ReleaseAndRestore)
{
    // The CPU graphics answers a load of img/a.png with a 4 by 4 texture; the base path "img" is
    // joined to the resource's stTextureName "a.png" to form that name.
    graphics_.files["img/a.png"] = {4, 4};
    const std::vector<Member> resources = {
        MakeMember("ImageResource", ImageResourceRecord().Set(Str("stTextureName", "a.png"))),
        MakeMember("RenderTarget", ImageResourceRecord().Set(Int("image_width", 8)).Set(Int("image_height", 2))),
    };
    ZanData document;
    ASSERT_TRUE(Load(document, DocumentRecord({}, resources)));
    // Before anything is released, RestoreResources answers false.
    EXPECT_FALSE(document.RestoreResources());  // nothing released
    ASSERT_TRUE(document.SetBasePath("img", true));
    // With true as the second argument, SetBasePath loads nothing yet; the texture is created by
    // the RestoreResources call that follows.
    EXPECT_TRUE(graphics_.loads.empty());
    EXPECT_TRUE(document.RestoreResources());
    // Only the image resource loads from a file; the render target's texture is made from its own
    // size.
    EXPECT_EQ(graphics_.loads.size(), 1u);  // loaded once
    auto* image = static_cast<Zan::ImageResource*>(document.resources[0].get());
    auto* target = static_cast<Zan::RenderTarget*>(document.resources[1].get());
    EXPECT_TRUE(image->texture);
    EXPECT_TRUE(target->texture);
    // The render target's width comes from its image_width property of 8.
    EXPECT_EQ(target->texture.info.textureWidth, 8);
    EXPECT_TRUE(document.ReleaseResources());
    // Releasing twice answers false the second time, as nothing is left to release.
    EXPECT_FALSE(document.ReleaseResources());
    EXPECT_FALSE(image->texture);
    EXPECT_TRUE(document.RestoreResources());
    EXPECT_TRUE(image->texture);

    // A mesh makes all three false, the others are still processed.
    ZanData withMesh;
    ASSERT_TRUE(Load(withMesh, DocumentRecord({}, {resources[0], MakeMember("IFSMeshResource", MeshResourceRecord())})));
    // With false, the image texture is loaded at once, as the next check shows; the mesh alone
    // makes the answer false.
    EXPECT_FALSE(withMesh.SetBasePath("img", false));
    EXPECT_TRUE(static_cast<Zan::ImageResource*>(withMesh.resources[0].get())->texture);
    // Release and restore answer false because of the mesh, yet the image texture is still
    // released and brought back.
    EXPECT_FALSE(withMesh.ReleaseResources());
    EXPECT_FALSE(static_cast<Zan::ImageResource*>(withMesh.resources[0].get())->texture);
    EXPECT_FALSE(withMesh.RestoreResources());
    EXPECT_TRUE(static_cast<Zan::ImageResource*>(withMesh.resources[0].get())->texture);
}

// A stream whose writes fail once `room` bytes were taken, and whose flush can fail.
class FailingWriter final : public Zan::MemoryFileIO {
public:
    FailingWriter(std::size_t room, bool flushes) : room_(room), flushes_(flushes) {}
    bool Write(const void* buffer, int count) override
    {
        // Writes add up: a negative count, or one that would take the total past room, is refused
        // and stores nothing.
        if (count < 0 || written_ + static_cast<std::size_t>(count) > room_)
            return false;
        written_ += static_cast<std::size_t>(count);
        // Accepted bytes are kept as in a plain memory stream.
        return Zan::MemoryFileIO::Write(buffer, count);
    }
    bool Flush() override { return flushes_; }

private:
    std::size_t room_;
    bool flushes_;
    std::size_t written_ = 0;
};

TEST_F(DocumentTest, SaveAnswersFalseWhenAnyWriteFails)
{
    const Member key = MakeMember("KeyFrame", KeyFrameRecord());
    const Record record = DocumentRecord({LayerMember(1, -1, "a", false, {key})},
                                         {MakeMember("ImageResource", ImageResourceRecord())});
    ZanData document;
    ASSERT_TRUE(Load(document, record));
    // Save writes exactly the record, so whole bytes is the least room a save needs.
    const std::size_t whole = record.Bytes().size();
    // Every cut inside the record fails the save, the layer's and the resource's records too.
    for (std::size_t room = 0; room < whole; room += 7) {
        // Rooms 0, 7, 14 and so on up to just below whole cut the output inside different records,
        // including those of the layer, its key and the resource.
        FailingWriter writer(room, true);
        EXPECT_FALSE(document.Save(&writer)) << room;
    }
    FailingWriter enough(whole, true);
    // With exactly whole bytes of room the save succeeds, so Save writes no more than the record.
    EXPECT_TRUE(document.Save(&enough));
    FailingWriter unflushed(whole, false);
    // Every write succeeds here, so the false answer comes from the failed Flush alone.
    EXPECT_FALSE(document.Save(&unflushed));
}

TEST_F(DocumentTest, KeyFramesAndTimelines)
{
    Zan::KeyFrame key;
    // A default key frame is active at frame 0 and not at frame 1.
    EXPECT_TRUE(key.IsActiveAt(0));
    EXPECT_FALSE(key.IsActiveAt(1));
    Zan::MemoryFileIO stream;
    ASSERT_TRUE(key.Save(&stream));
    // A default key frame saves the same bytes the fixture writes for a default key-frame record.
    EXPECT_EQ(stream.Bytes(), KeyFrameRecord().Bytes());

    Zan::TimeLine timeline;
    Zan::MemoryFileIO first(TimeLineRecord({{1, 2}}).Bytes());
    ASSERT_TRUE(timeline.Load(&first, 1));
    Zan::MemoryFileIO second(TimeLineRecord({{3, 4}, {5, 6}}).Bytes());
    // A second Load appends to the entries already read: one entry and then two give three, and
    // the last one comes from {5, 6}.
    ASSERT_TRUE(timeline.Load(&second, 1));
    EXPECT_EQ(timeline.keys.size(), 3u);
    EXPECT_EQ(timeline.keys[2].second, 6);
    std::unique_ptr<Zan::TimeLine> copy(timeline.Clone());
    // The clone copies every entry.
    EXPECT_EQ(copy->keys, timeline.keys);
    Zan::MemoryFileIO empty;
    ASSERT_TRUE(Zan::TimeLine().Save(&empty));
    EXPECT_EQ(empty.Bytes(), TimeLineRecord().Bytes());
}

}  // namespace
