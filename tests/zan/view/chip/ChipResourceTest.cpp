/*
 * Tests ChipResource loading chip files that ChipFileWriter builds in memory. The fixture
 * registers the core and view record classes and installs a reader factory that opens files_
 * entries by path. Files missing from files_ and every write open to nullptr. Graphics are swapped
 * for a recorder, and the resource is set up to read "tiles.chip". LoadFile stores bytes at
 * folder/tiles.chip and calls LoadChipFile(folder). The tests cover the resource record, how chip
 * records are read by version and record size, duplicate ids and attachments, rejection of broken
 * input with the old table kept, flags, texture enabling and clones, the script views of live
 * records, loading through a document, and the limits on attachment nesting.
 */
#include "zan/view/chip/ChipResource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/script/ScriptErrorLog.h"
#include "tests/zan/support/PlayerTestKit.h"
#include "support/zan/RecordingGraphics.h"
#include "tools/chipfile/ChipFileWriter.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/resource/TextureResourceInfo.h"
#include "zan/core/serial/BinderRegistry.h"
#include "zan/view/ReservedLayout.h"
#include "zan/view/ZanView.h"

namespace {

using ChipFixture::Chip;
using ChipFixture::File;
using Zan::ChipInfo;
using Zan::ChipResource;
using Zan::Testing::Machine;
using Zan::Testing::RecordingGraphics;

// Every field gets a distinct non-zero value so a read value can be told apart from a default.
// textureID 7 matches the texture entries the tests add.
Chip MakeChip(std::int32_t id, std::int16_t width = 32, std::int16_t height = 16)
{
    Chip chip;
    chip.chipID = id;
    chip.textureID = 7;
    chip.left = 4;
    chip.top = 8;
    chip.width = width;
    chip.height = height;
    chip.boundType = 3;
    chip.boundLeft = 1;
    chip.boundTop = 2;
    chip.boundWidth = 5;
    chip.boundHeight = 6;
    chip.drawOffsetX = -3;
    chip.drawOffsetY = 9;
    return chip;
}

// Chip files served from memory under their paths; a recording backend for texture loads.
class ChipResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        previousReader_ = Zan::FileReaderFactory();
        previousWriter_ = Zan::FileWriterFactory();
        Zan::SetFileIOFactories(
            [this](const char* path) -> Zan::IFileIO* {
                auto found = files_.find(path);
                return found == files_.end() ? nullptr : new Zan::MemoryFileIO(found->second);
            },
            [](const char*) -> Zan::IFileIO* { return nullptr; });
        previousGraphics_ = Zan::GraphicsInstance();
        Zan::GraphicsInstance() = &fake_;
        resource_ = new ChipResource();
        // held_ keeps the resource alive after the creation reference is released, so resource_
        // stays valid until TearDown resets held_.
        held_ = resource_->GetSelf();
        Zan::ReleaseReference(resource_);
        resource_->stChipFile = "tiles.chip";
    }
    void TearDown() override
    {
        held_.reset();
        Zan::GraphicsInstance() = previousGraphics_;
        Zan::SetFileIOFactories(previousReader_, previousWriter_);
    }

    bool LoadFile(const File& file, const std::string& folder = "data")
    {
        // The file is always named tiles.chip and only the folder changes, which matches the
        // resource's stChipFile.
        files_[folder + "/tiles.chip"] = file.Bytes();
        return resource_->LoadChipFile(folder.c_str());
    }

    std::map<std::string, std::vector<std::uint8_t>> files_;
    Zan::FileIOFactory previousReader_;
    Zan::FileIOFactory previousWriter_;
    RecordingGraphics fake_;
    Zan::IGraphics* previousGraphics_ = nullptr;
    ChipResource* resource_ = nullptr;
    std::shared_ptr<Zan::Resource> held_;
};

TEST_F(ChipResourceTest, ClassIdAndRecordMatchTheWriter)
{
    EXPECT_EQ(ChipResource::ClassBinder().ClassId(), 0xF4E12505u);
    Zan::MemoryFileIO stream;
    ASSERT_TRUE(resource_->Save(&stream));
    ZanFixture::Record expected;
    // The default resource fields saved ahead of stChipFile are resourceID -1 and stName
    // "Resource#".
    expected.Set(ZanFixture::Int("resourceID", -1))
        .Set(ZanFixture::Str("stName", "Resource#"))
        .Set(ZanFixture::Str("stChipFile", "tiles.chip"));
    EXPECT_EQ(stream.Bytes(), expected.Bytes());
    stream.Rewind();
    ChipResource loaded;
    EXPECT_FALSE(loaded.Load(&stream, 2));
    ASSERT_TRUE(loaded.Load(&stream, 1));
    EXPECT_EQ(loaded.stChipFile, "tiles.chip");
    EXPECT_EQ(loaded.GetSourceName(), "tiles.chip");
    // Loading the record reads no chip file.
    EXPECT_FALSE(loaded.chipData);
}

TEST_F(ChipResourceTest, RecordsAreReadByVersionAndSize)
{
    struct Case {
        std::uint32_t version;
        std::uint32_t recordSize;
        std::vector<std::int32_t> bound;  // left, top, width, height
        std::int32_t drawOffsetX;
    };
    const std::vector<Case> cases = {
        {2, 56, {1, 2, 5, 6}, -3},
        {0, 56, {1, 2, 5, 6}, -3},
        // A 40-byte record leaves the bound size and the draw offsets 0.
        {2, 40, {1, 2, 0, 0}, 0},
        // Version 1 has no bound rectangle of its own: (0, 0, width, height).
        {1, 56, {0, 0, 32, 16}, -3},
        {1, 40, {0, 0, 32, 16}, 0},
    };
    for (const Case& c : cases) {
        File file;
        file.version = c.version;
        file.recordSize = c.recordSize;
        // The three header bytes the writer places in the skipped area must be passed over, or the
        // chip record would be read from the wrong offset.
        file.skipped = {9, 9, 9};
        file.chips = {MakeChip(5)};
        // Version 1 stores a plain texture entry, while versions 0 and 2 store a descriptor
        // record.
        file.textures = {c.version == 1 ? ChipFixture::Texture{7, "sheet.png", 0, {}}
                                        : ChipFixture::TextureDescriptor(7, "sheet.png")};
        ASSERT_TRUE(LoadFile(file)) << c.version << " " << c.recordSize;
        const ChipInfo* chip = resource_->GetChipInfo(5);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->width, 32);
        EXPECT_EQ(chip->boundType, 3);
        EXPECT_EQ((std::vector<std::int32_t>{chip->boundLeft, chip->boundTop, chip->boundWidth, chip->boundHeight}),
                  c.bound)
            << c.version << " " << c.recordSize;
        EXPECT_EQ(chip->drawOffsetX, c.drawOffsetX);
        ASSERT_TRUE(resource_->FindTexture(7));
        EXPECT_EQ(resource_->FindTexture(7)->stFilePath.find("sheet.png") != std::string::npos, true);
        EXPECT_FALSE(resource_->FindTexture(8));
        // The directory is the folder with a slash added, "data" becoming "data/".
        EXPECT_EQ(resource_->chipDirectory, "data/");
    }
}

TEST_F(ChipResourceTest, TheFirstRecordOfAnIdWinsAndAttachmentsAreLoadedOrSkipped)
{
    // Attachments load with the file's version: the layout record here reads version 1 only.
    File file;
    file.version = 1;
    Chip first = MakeChip(5, 10);
    Chip second = MakeChip(5, 20);
    Chip known = MakeChip(6);
    known.attachmentClassId = ZanFixture::ClassId("ReservedLayout");
    known.attachment = ZanFixture::ReservedLayoutRecord("attached").Bytes();
    Chip unknown = MakeChip(7);
    unknown.attachmentClassId = 0x12345678u;
    unknown.attachment = {1, 2, 3, 4, 5};
    file.chips = {first, second, known, unknown, MakeChip(8)};
    ASSERT_TRUE(LoadFile(file));
    // Chip 5 keeps width 10, from the first of its two records.
    EXPECT_EQ(resource_->GetChipInfo(5)->width, 10);
    ASSERT_NE(resource_->GetChipInfo(6), nullptr);
    auto* attached = dynamic_cast<Zan::ReservedLayout*>(resource_->GetChipInfo(6)->attachment.get());
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->st_layout_name, "attached");
    // The unknown class id leaves chip 7 with no attachment, but the load does not fail.
    EXPECT_EQ(resource_->GetChipInfo(7)->attachment, nullptr);
    // The record after the skipped attachment is read from the right place.
    ASSERT_NE(resource_->GetChipInfo(8), nullptr);
    EXPECT_EQ(resource_->GetChipInfo(8)->drawOffsetY, 9);
    // Five records collapse to four chips because the duplicate 5 is dropped.
    EXPECT_EQ(resource_->chipData->chips.size(), 4u);
}

TEST_F(ChipResourceTest, BrokenFilesFailAndKeepThePreviousTable)
{
    File good;
    good.chips = {MakeChip(5)};
    ASSERT_TRUE(LoadFile(good));
    // The table from the good load. Every failed load below must leave this same shared_ptr in
    // place.
    const std::shared_ptr<Zan::ChipData> before = resource_->chipData;

    std::vector<std::pair<std::string, File>> broken;
    File version3 = good;
    version3.version = 3;
    broken.emplace_back("version 3", version3);
    File magic = good;
    magic.magic = "2DMD";
    broken.emplace_back("magic", magic);
    File hugeCount = good;
    hugeCount.chipCount = 0xFFFFFFFFu;
    broken.emplace_back("chip count", hugeCount);
    File hugeTextures = good;
    hugeTextures.textureCount = 0x7FFFFFFFu;
    broken.emplace_back("texture count", hugeTextures);
    File hugeSkip = good;
    hugeSkip.skip = 0x7FFFFFF0u;
    broken.emplace_back("skip", hugeSkip);
    File backwards = good;
    backwards.chips[0].attachmentClassId = 0x12345678u;
    // attachmentEnd points before the attachment and, in the next case, past the file's end. Both
    // are refused.
    backwards.chips[0].attachmentEnd = 4;
    broken.emplace_back("attachment end before", backwards);
    File pastEnd = good;
    pastEnd.chips[0].attachmentClassId = 0x12345678u;
    pastEnd.chips[0].attachmentEnd = 100000;
    broken.emplace_back("attachment end past the file", pastEnd);
    File badDescriptor = good;
    badDescriptor.textures = {ChipFixture::Texture{1, "x", 0x12345678u, {0, 0, 0, 0}}};
    broken.emplace_back("texture class", badDescriptor);
    for (const auto& [name, file] : broken) {
        EXPECT_FALSE(LoadFile(file, "other")) << name;
        EXPECT_EQ(resource_->chipData, before) << name;
        // A failed load does not switch chipDirectory to "other/".
        EXPECT_EQ(resource_->chipDirectory, "data/") << name;
    }
    // Every cut of a good file fails too.
    const std::vector<std::uint8_t> bytes = good.Bytes();
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        // Every strict prefix of the good file, from 0 bytes up to one byte short, must fail
        // without touching the table.
        files_["cut/tiles.chip"] = std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut);
        EXPECT_FALSE(resource_->LoadChipFile("cut")) << cut;
    }
    EXPECT_EQ(resource_->chipData, before);
    EXPECT_FALSE(resource_->LoadChipFile("missing"));
    // An empty stChipFile fails even though data/tiles.chip exists.
    resource_->stChipFile.clear();
    EXPECT_FALSE(resource_->LoadChipFile("data"));
}

TEST_F(ChipResourceTest, FlagsTexturesAndClones)
{
    // With no table loaded, flag and texture setters fail, LoadTextures reports success with
    // nothing to load, and lookups give nullptr.
    EXPECT_FALSE(resource_->SetChipFlag(5, 0, true));
    EXPECT_FALSE(resource_->SetTextureEnabled(7, true));
    EXPECT_TRUE(resource_->LoadTextures("anything"));
    EXPECT_EQ(resource_->GetChipInfo(5), nullptr);

    File file;
    file.chips = {MakeChip(5)};
    file.textures = {ChipFixture::TextureDescriptor(7, "a.png"), ChipFixture::TextureDescriptor(8, "b.png"),
                     ChipFixture::TextureDescriptor(7, "c.png")};
    // A folder ending in a backslash gets no slash (the name is opened resolved, the backslash a
    // slash).
    files_["sheets/tiles.chip"] = file.Bytes();
    ASSERT_TRUE(resource_->LoadChipFile("sheets\\"));
    // A folder that already ends in a backslash is kept as chipDirectory unchanged.
    EXPECT_EQ(resource_->chipDirectory, "sheets\\");
    EXPECT_FALSE(resource_->SetChipFlag(5, 1, true));
    EXPECT_FALSE(resource_->SetChipFlag(5, -1, true));
    EXPECT_FALSE(resource_->SetChipFlag(9, 0, true));
    // Only flag index 0 is accepted here: index 1, index -1 and the unknown chip 9 are all refused
    // and flags stays 0. Setting bit 0 then gives 1.
    EXPECT_EQ(resource_->GetChipInfo(5)->flags, 0u);
    EXPECT_TRUE(resource_->SetChipFlag(5, 0, true));
    EXPECT_EQ(resource_->GetChipInfo(5)->flags, 1u);

    // Every entry of the id is enabled; textures load against the last load's folder.
    EXPECT_TRUE(resource_->SetTextureEnabled(7, true));
    // Both entries with id 7 (positions 0 and 2) are enabled and b.png stays off.
    EXPECT_EQ(resource_->chipData->textureEnabled, (std::vector<bool>{true, false, true}));
    resource_->LoadTextures("ignored");
    std::vector<std::string> loads;
    for (const std::string& call : fake_.calls)
        if (call.rfind("LoadTexture(", 0) == 0)
            loads.push_back(call);
    ASSERT_FALSE(loads.empty());
    for (const std::string& call : loads) {
        // LoadTextures uses chipDirectory from the last load, not its argument, and a disabled
        // texture is never loaded.
        EXPECT_EQ(call.find("ignored"), std::string::npos) << call;
        EXPECT_EQ(call.find("b.png"), std::string::npos) << call;
    }

    // A clone shares the table.
    std::shared_ptr<Zan::Resource> clone = resource_->Clone();
    auto* copy = dynamic_cast<ChipResource*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // Clone shares the same ChipData, so clearing flag 0 through the copy is seen through the
    // original.
    EXPECT_EQ(copy->chipData, resource_->chipData);
    EXPECT_TRUE(copy->SetChipFlag(5, 0, false));
    EXPECT_EQ(resource_->GetChipInfo(5)->flags, 0u);
}

TEST_F(ChipResourceTest, ScriptsReadAndWriteTheLiveRecords)
{
    File file;
    Chip chip = MakeChip(5);
    // flag0 is the low 32 bits (2) and flag1 the high 32 bits (5).
    chip.flags = 0x0000000500000002ull;
    file.chips = {chip};
    ASSERT_TRUE(LoadFile(file));
    Machine machine;
    ASSERT_EQ(resource_->RegisterScriptClass(machine.Vm()), S_OK);
    Sqrat::Object root = Sqrat::RootTable(machine.Vm());
    ASSERT_EQ(resource_->BindToTable(root, "chips"), S_OK);
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"assert(ChipResource != null && chips.GetChipInfo(99) == null);", ""},
        {"info <- chips.GetChipInfo(5); assert(info.chipID == 5 && info.textureID == 7 && info.resourceID == 7);", ""},
        {"assert(info.flag0 == 2 && info.flag1 == 5);", ""},
        {"assert(chips.SetChipFlag(5, 0, true)); assert(info.flag0 == 3);", ""},
        {"assert(!chips.SetChipFlag(5, 1, true)); assert(info.flag0 == 3);", ""},
        {"info.left = 10.7; info.top = true; info.width = -2; info.resourceID = 9;", ""},
        {"info.boundHeight = 70000;", ""},
        {"info.left = \"x\";", "the value must be an integer, a float or a bool"},
        {"chips.SetChipFlag(5, 0);", "wrong number of parameters"},
    };
    for (const auto& [source, error] : cases)
        EXPECT_EQ(machine.Run(source), error) << source;
    const ChipInfo* record = resource_->GetChipInfo(5);
    EXPECT_EQ(record->left, 10);
    EXPECT_EQ(record->top, 1);
    EXPECT_EQ(record->width, -2);
    EXPECT_EQ(record->textureID, 9);
    EXPECT_EQ(record->boundHeight, static_cast<std::int16_t>(70000));

    // A new table replaces the old one; the script's record keeps the old table alive.
    std::weak_ptr<Zan::ChipData> old = resource_->chipData;
    // Reloading replaces chipData, but the script's info still holds the old table. That table
    // stays alive and keeps left = 10, while the new table has the file's 4.
    ASSERT_TRUE(LoadFile(file));
    EXPECT_FALSE(old.expired());
    EXPECT_EQ(machine.Run("assert(info.left == 10);"), "");
    EXPECT_EQ(resource_->GetChipInfo(5)->left, 4);
}

TEST_F(ChipResourceTest, TheDocumentReadsChipFilesWithItsBaseFolderAndLeavesThemOnRelease)
{
    File file;
    file.chips = {MakeChip(5)};
    files_["base/tiles.chip"] = file.Bytes();
    Zan::ZanData document;
    auto* chips = new ChipResource();
    chips->stChipFile = "tiles.chip";
    document.resources.push_back(chips->GetSelf());
    Zan::ReleaseReference(chips);
    // SetBasePath loads the chip file from base/tiles.chip.
    EXPECT_TRUE(document.SetBasePath("base", false));
    ASSERT_NE(chips->GetChipInfo(5), nullptr);
    const std::shared_ptr<Zan::ChipData> table = chips->chipData;
    EXPECT_TRUE(document.ReleaseResources());
    EXPECT_TRUE(document.RestoreResources());
    // A release followed by a restore leaves the same table in place, with no reload.
    EXPECT_EQ(chips->chipData, table);
}

// A chip's attachment is a record inside the file's: a chain of layers in it nests no deeper than
// records anywhere, and a deeper one is refused with the reason. 50,000 levels (a megabyte) took
// the loading thread's stack down: that load runs in a child process, so a crash fails this test
// alone; the child exits 0 only when the file was refused, and its standard error must say why.
TEST_F(ChipResourceTest, AttachedLayersNestNoDeeperThanAnyRecord)
{
    const auto chained = [](std::size_t depth) {
        File file;
        file.version = 1;  // record classes read version 1 only
        Chip chip = MakeChip(1);
        chip.attachmentClassId = ZanFixture::ClassId("Layer");
        // A Layer record nesting `depth` levels of layers through their time lines.
        chip.attachment = ZanFixture::NestedLayers(depth, ZanFixture::Nest::kTimeLines).record.Bytes();
        file.chips = {chip};
        return file;
    };
    const auto load = [this](const File& file, std::string& reported) {
        testing::internal::CaptureStderr();
        const bool loaded = LoadFile(file);
        // Flushed before the capture ends, so the load's report is part of the captured text.
        Orrery::FlushScriptErrors();
        reported = testing::internal::GetCapturedStderr();
        return loaded;
    };
    constexpr std::size_t kLimit = Zan::kMostRecordDepth;
    const std::string tooDeep = "vireo: loading chip file \"data/tiles.chip\" failed: records nested more than " +
                                std::to_string(kLimit) + " deep";
    for (const std::size_t depth : {std::size_t{1}, kLimit, kLimit + 1, 4 * kLimit}) {
        SCOPED_TRACE(depth);
        std::string reported;
        const bool loaded = load(chained(depth), reported);
        // Loads exactly when the depth is within kMostRecordDepth: 1 and kLimit load, kLimit + 1
        // and 4 × kLimit are refused.
        EXPECT_EQ(loaded, depth <= kLimit);
        if (loaded) {
            EXPECT_EQ(reported, "");
            ASSERT_NE(resource_->GetChipInfo(1), nullptr);
            EXPECT_NE(dynamic_cast<Zan::Layer*>(resource_->GetChipInfo(1)->attachment.get()), nullptr);
        } else {
            EXPECT_NE(reported.find(tooDeep), std::string::npos) << reported;
        }
    }
    const File deep = chained(50000);
    // The file passes 900,000 bytes, which confirms the 50,000-level chain really is about a
    // megabyte.
    EXPECT_GT(deep.Bytes().size(), 900000u);
    EXPECT_EXIT(
        {
            const bool loaded = LoadFile(deep);
            Orrery::FlushScriptErrors();
            std::exit(loaded ? 1 : 0);
        },
        testing::ExitedWithCode(0), testing::HasSubstr(tooDeep));
}

// An attachment that does not load fails the whole chip file in every version, and the load says
// why through the same report: records nested too deep in version 1; in version 2, where the
// layer record reads version 1 only, that its record does not load in that version. A descriptor
// record, which reads any version, attaches in version 2 and nothing is said.
TEST_F(ChipResourceTest, AttachmentsThatDoNotLoadAreReportedInEveryVersion)
{
    constexpr std::size_t kLimit = Zan::kMostRecordDepth;
    const std::string failed = "vireo: loading chip file \"data/tiles.chip\" failed: ";
    const std::string tooDeep = failed + "records nested more than " + std::to_string(kLimit) + " deep";
    // The report for a Layer attachment in a version-2 file, whatever its depth.
    const std::string notInVersion2 = failed + "the attachment of chip 1, a \"Layer\" record, does not load in version 2";
    const struct {
        std::uint32_t version;
        std::size_t depth;
        std::string reported;  // empty: loads and nothing is said
    } cases[] = {
        {1, kLimit, ""},
        {1, kLimit + 1, tooDeep},
        {2, 1, notInVersion2},
        {2, kLimit, notInVersion2},
        {2, kLimit + 1, notInVersion2},
        {2, 4 * kLimit, notInVersion2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + ", depth " + std::to_string(c.depth));
        File file;
        file.version = c.version;
        Chip chip = MakeChip(1);
        chip.attachmentClassId = ZanFixture::ClassId("Layer");
        chip.attachment = ZanFixture::NestedLayers(c.depth, ZanFixture::Nest::kTimeLines).record.Bytes();
        file.chips = {chip};
        testing::internal::CaptureStderr();
        const bool loaded = LoadFile(file);
        Orrery::FlushScriptErrors();
        const std::string reported = testing::internal::GetCapturedStderr();
        // A case loads exactly when it expects no report, so every failure in the table must say
        // why.
        EXPECT_EQ(loaded, c.reported.empty());
        if (c.reported.empty())
            EXPECT_EQ(reported, "");
        else
            EXPECT_NE(reported.find(c.reported), std::string::npos) << reported;
    }

    File described;
    Chip chip = MakeChip(1);
    chip.attachmentClassId = ZanFixture::ClassId("TextureResourceInfo");
    // A descriptor record attached with the file's default version. It loads, nothing is reported,
    // and the attachment is a TextureResourceInfo.
    chip.attachment = ZanFixture::DescriptorRecord("tile.png", "png", 3).Bytes();
    described.chips = {chip};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(LoadFile(described));
    Orrery::FlushScriptErrors();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(resource_->GetChipInfo(1), nullptr);
    EXPECT_NE(dynamic_cast<Zan::TextureResourceInfo*>(resource_->GetChipInfo(1)->attachment.get()), nullptr);
}

}  // namespace
