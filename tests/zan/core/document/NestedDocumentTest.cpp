/*
 * Tests a document resource that embeds another document file: it loads that file, sizes an
 * offscreen buffer from the file's screen, and runs the file's own player from the outer stage.
 * Each test uses the writer to put `.zan` files in a folder for this process, which `SetUp` makes
 * the current directory. It then calls `LoadFile` on the outer document and `SetBasePath(nullptr,
 * false)` after it. Nested files are opened only in that second call, so it returns false whenever
 * a nested load fails, while `LoadFile` still succeeds. The tests also cover refusing
 * self-nesting, the depth limit, the limit on documents per load, and the render-target memory
 * budget, which counts nested documents.
 */
#include "support/zan/CpuTextureGraphics.h"
#include "support/script/ScriptMachine.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/document/ZanFileResource.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/view/ZanView.h"
#include "zan/core/document/Player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ZanFixture;
using Zan::ZanData;
using Zan::ZanFileResource;

// Each test gets registered classes, a CPU graphics device and an empty working folder that has a
// `sub` subfolder; `TearDown` undoes all three.
class NestedDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        // Nested buffers need a device to get their textures, so the fake is installed here. It is
        // cleared in `TearDown` so that no global pointer outlives this member.
        Zan::GraphicsInstance() = &graphics_;
        previous_ = std::filesystem::current_path();
        // The process id in the name keeps separate test processes from sharing or deleting each
        // other's files.
        folder_ = std::filesystem::temp_directory_path() / ("zan-nested-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_ / "sub");
        // Descriptors name documents by relative paths such as "inner", so the loads resolve them
        // against this folder.
        std::filesystem::current_path(folder_);
    }
    void TearDown() override
    {
        // The old directory is restored before the folder is removed, so the process is never left
        // inside a deleted directory.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
        Zan::GraphicsInstance() = nullptr;
    }

    static void WriteDocument(const std::string& path, const Record& record)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before any test reads it.
        const std::vector<std::uint8_t> bytes = DocumentFile(record);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    // A document whose one resource nests the document named (without extension).
    static Record Nesting(const std::string& name)
    {
        return DocumentRecord({}, {MakeMember("ZanFileResource", NestedDocumentRecord(DescriptorRecord(name, "zan")))});
    }
    static ZanFileResource* NestedOf(ZanData& document)
    {
        // `at` throws when the document has no resources, and `dynamic_cast` gives null when
        // resource 0 is some other class.
        return dynamic_cast<ZanFileResource*>(document.resources.at(0).get());
    }

    Zan::Testing::CpuTextureGraphics graphics_;
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

TEST_F(NestedDocumentTest, RecordEqualsTheWritersBytes)
{
    // The nested record is built with version 4 as the descriptor's third value, and its bytes
    // serve both as load input and as the expected output of a save.
    const Record record = NestedDocumentRecord(DescriptorRecord("/srv/menu", "zan", 4));
    Zan::MemoryFileIO stream(record.Bytes());
    auto* resource = new ZanFileResource;
    // A shared owner is taken before the creation reference is released, so `held` keeps the
    // resource for the rest of the test.
    std::shared_ptr<Zan::Resource> held = resource->GetSelf();
    Zan::ReleaseReference(resource);
    ASSERT_TRUE(resource->Load(&stream, 1));
    EXPECT_EQ(resource->info.stFilePath, "/srv/menu");
    Zan::MemoryFileIO saved;
    ASSERT_TRUE(resource->Save(&saved));
    // A byte-for-byte match means `Save` writes every field in the writer's order.
    EXPECT_EQ(saved.Bytes(), record.Bytes());
    EXPECT_FALSE(resource->Load(&stream, 2));
    // These ids are pinned because files store them. The lookup at the next line uses a different
    // value yet finds the same binder, so it answers to more than one id.
    EXPECT_EQ(Zan::ZanFileResource::ClassBinder().ClassId(), 0x3B70C460u);
    EXPECT_EQ(Zan::FindBinderByClassId(0x723BC215u), &Zan::ZanFileResource::ClassBinder());
    EXPECT_EQ(Zan::ZanFileResourceInfo::ClassBinder().ClassId(), 0x88A0D931u);
}

TEST_F(NestedDocumentTest, BufferHasTheNestedScreenSize)
{
    WriteDocument("inner.zan", DocumentRecord().Set(Int("screenWidth", 640)).Set(Int("screenHeight", 360)));
    WriteDocument("outer.zan", Nesting("inner"));
    ZanData outer;
    ASSERT_TRUE(outer.LoadFile("outer.zan", false));
    // Here the nested "inner.zan" is opened and its buffer made, sized 640 x 360 from the inner
    // document's screen fields.
    ASSERT_TRUE(outer.SetBasePath(nullptr, false));
    ZanFileResource* nested = NestedOf(outer);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->image_width, 640);
    EXPECT_EQ(nested->image_height, 360);
    ASSERT_TRUE(nested->texture);
    EXPECT_EQ(nested->texture.info.textureWidth, 640);
    EXPECT_EQ(nested->texture.info.format, 21u);
    ASSERT_TRUE(nested->info.player);
    // The nested player renders into the resource that owns it.
    EXPECT_EQ(nested->info.player->GetRenderTarget(), nested);
}

TEST_F(NestedDocumentTest, MissingDocumentGivesASmallBuffer)
{
    WriteDocument("outer.zan", Nesting("absent"));
    ZanData outer;
    ASSERT_TRUE(outer.LoadFile("outer.zan", false));
    // The nested file is absent, so `SetBasePath` fails, yet the resource stays usable with a 32 x
    // 32 fallback buffer and no player.
    EXPECT_FALSE(outer.SetBasePath(nullptr, false));
    ZanFileResource* nested = NestedOf(outer);
    EXPECT_EQ(nested->image_width, 32);
    EXPECT_EQ(nested->texture.info.textureHeight, 32);
    EXPECT_FALSE(nested->info.player);
    // Later ticks and frames do nothing and do not fail.
    nested->OnBeginStage(0);
    nested->SetTime(100);
    nested->Update();
    nested->OnEndStage();
}

TEST_F(NestedDocumentTest, TheOuterStageDrivesTheNestedPlayer)
{
    // 10 ms frames, so that 5,000 ms is a whole frame.
    WriteDocument("inner.zan", DocumentRecord().Set(Int("resolutionMs", 10)).Set(Str("stName", "inner")));
    WriteDocument("outer.zan", Nesting("inner"));
    ZanData outer;
    ASSERT_TRUE(outer.LoadFile("outer.zan", false));
    ASSERT_TRUE(outer.SetBasePath(nullptr, false));
    ZanFileResource* nested = NestedOf(outer);
    ::Testing::ScriptMachine machine;
    Sqrat::Object root = Sqrat::RootTable(machine.Vm());
    // Binding adds the nested document to the root table under its own `stName`, "inner", rather
    // than under the empty name passed here.
    ASSERT_EQ(nested->BindToTableByName(root, ""), S_OK);
    Zan::Player& player = *nested->info.player;
    // Bound under the nested document's name in the root table.
    EXPECT_EQ(player.BoundMachine(), machine.Vm());
    EXPECT_TRUE(Sqrat::Table(root).HasKey("inner"));
    // The time is set to 70 first so that the reset to 0 by `OnBeginStage` can be seen; the 500
    // passed in does not become the player's time.
    player.SetCurrentTime(70);
    nested->OnBeginStage(500);
    EXPECT_TRUE(player.IsStaging());
    EXPECT_EQ(player.GetCurrentTime(), 0);
    EXPECT_EQ(player.GetRenderTarget(), nested);
    // `SetTime` passes the stage's time straight through. With 10 ms frames, 5000 is frame 500.
    nested->SetTime(5000);
    EXPECT_EQ(player.GetCurrentTime(), 5000);
    nested->Update();
    nested->OnEndStage();
    EXPECT_FALSE(player.IsStaging());
    // Once `OnEndStage` has ended staging, the player's own `Update` returns this failure code.
    EXPECT_EQ(player.Update(), static_cast<HRESULT>(0x80004005u));
    machine.Close();
}

TEST_F(NestedDocumentTest, ClonesHaveTheirOwnPlayersAndShareOneCell)
{
    WriteDocument("inner.zan", DocumentRecord().Set(Int("screenWidth", 64)).Set(Int("screenHeight", 32)));
    WriteDocument("outer.zan", Nesting("inner"));
    ZanData outer;
    ASSERT_TRUE(outer.LoadFile("outer.zan", false));
    ASSERT_TRUE(outer.SetBasePath(nullptr, false));
    ZanFileResource* nested = NestedOf(outer);
    // Each clone loads its own copy of the nested document and player, and that player renders
    // into the clone, not into the original.
    std::shared_ptr<Zan::Resource> first = nested->Clone();
    std::shared_ptr<Zan::Resource> second = nested->Clone();
    auto* a = static_cast<ZanFileResource*>(first.get());
    auto* b = static_cast<ZanFileResource*>(second.get());
    ASSERT_TRUE(a->info.player && b->info.player);
    EXPECT_NE(a->info.player.get(), b->info.player.get());
    EXPECT_NE(a->info.document, b->info.document);
    EXPECT_NE(a->info.document, nested->info.document);
    EXPECT_EQ(a->info.player->GetRenderTarget(), a);
    // The texture is one shared cell, not a copy of a handle, so releasing it through the original
    // empties it for every clone at once.
    EXPECT_EQ(a->texture.Get(), nested->texture.Get());
    nested->texture.Release();
    EXPECT_FALSE(b->texture);  // one cell
}

TEST_F(NestedDocumentTest, DocumentsThatNestThemselvesAreRefused)
{
    // A in A, refused aloud.
    WriteDocument("self.zan", Nesting("self"));
    // The document nests itself by name, so opening it again during its own load is a cycle.
    ZanData self;
    ASSERT_TRUE(self.LoadFile("self.zan", false));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(self.SetBasePath(nullptr, false));
    const std::string reported = testing::internal::GetCapturedStderr();
    // The report names the cause and then the quoted path, which ends in "self.zan".
    EXPECT_NE(reported.find("failed: a document nested in itself (at \""), std::string::npos) << reported;
    EXPECT_NE(reported.find("self.zan\")\n"), std::string::npos) << reported;
    EXPECT_EQ(NestedOf(self)->image_width, 32);
    // `LoadingChain` is static and lists the documents being loaded. It must be empty after every
    // load, whether refused or not, or the next load would meet stale entries.
    EXPECT_TRUE(ZanData::LoadingChain().empty());

    // A, B, A: B's own A is refused, so B fails as a document whose resource failed; the outer
    // document still loads.
    WriteDocument("a.zan", Nesting("sub/b"));
    // Here the cycle runs through a second file in the subfolder. Only the innermost repeat is
    // refused, but the failure spreads upward: a's nested document ends up empty and falls back to
    // 32 x 32.
    WriteDocument("sub/b.zan", Nesting("a"));
    ZanData a;
    ASSERT_TRUE(a.LoadFile("a.zan", false));
    EXPECT_FALSE(a.SetBasePath(nullptr, false));
    EXPECT_FALSE(NestedOf(a)->info.document);
    EXPECT_EQ(NestedOf(a)->image_width, 32);
    EXPECT_TRUE(ZanData::LoadingChain().empty());
}

TEST_F(NestedDocumentTest, DeepNestingStopsAtTheLimit)
{
    // A chain of n documents, each nesting the next; the last nests nothing.
    const auto chain = [this](int n) {
        // File i nests file i + 1, and the last file nests nothing.
        for (int i = 0; i < n; ++i)
            WriteDocument("d" + std::to_string(i) + ".zan",
                          i + 1 < n ? Nesting("d" + std::to_string(i + 1)) : DocumentRecord());
        ZanData top;
        EXPECT_TRUE(top.LoadFile("d0.zan", false));
        const bool loaded = top.SetBasePath(nullptr, false);
        int depth = 0;
        ZanData* at = &top;
        // The walk stops at the last document, which has no resources, or at a resource whose
        // nested document was not kept.
        while (!at->resources.empty() && NestedOf(*at)->info.document) {
            at = NestedOf(*at)->info.document.get();
            ++depth;
        }
        return std::make_pair(loaded, depth);
    };
    testing::internal::CaptureStderr();
    // A chain of kMostNestedDocuments files loads whole. It has one fewer nested level than files,
    // because d0 is the top document.
    EXPECT_EQ(chain(ZanData::kMostNestedDocuments), std::make_pair(true, ZanData::kMostNestedDocuments - 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Cut aloud.
    testing::internal::CaptureStderr();
    // One file more fails the whole chain. Depth 0 shows that even d0's nested document was
    // dropped, not merely the level past the limit.
    EXPECT_EQ(chain(ZanData::kMostNestedDocuments + 1), std::make_pair(false, 0));
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("failed: a chain of more than 16 nested documents (at \""), std::string::npos)
        << reported;
    EXPECT_TRUE(ZanData::LoadingChain().empty());
}

TEST_F(NestedDocumentTest, ALoadThatWouldMakeTooManyDocumentsIsRefusedWhole)
{
    // Seven small documents, each nesting the next four times: 5,460 nested documents.
    constexpr int kLevels = 7;
    // Level L nests level L + 1 four times, so the nested documents total 4 + 16 + 64 + 256 + 1024
    // + 4096 = 5,460.
    for (int level = 0; level < kLevels; ++level) {
        std::vector<Member> nested;
        // The `level + 1 < kLevels` test leaves b6, the last level, with no nested members.
        for (int copy = 0; level + 1 < kLevels && copy < 4; ++copy)
            nested.push_back(MakeMember("ZanFileResource", NestedDocumentRecord(DescriptorRecord(
                                                               "b" + std::to_string(level + 1), "zan", copy))));
        WriteDocument("b" + std::to_string(level) + ".zan",
                      DocumentRecord({}, nested).Set(Int("screenWidth", 8)).Set(Int("screenHeight", 8)));
    }
    ZanData bomb;
    ASSERT_TRUE(bomb.LoadFile("b0.zan", false));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bomb.SetBasePath(nullptr, false));
    const std::string reported = testing::internal::GetCapturedStderr();
    // The per-load limit of 256 documents refuses the load as a whole, so `LoadRefused` is set and
    // no top resource keeps a nested document.
    EXPECT_TRUE(bomb.LoadRefused());
    EXPECT_NE(reported.find("loading document"), std::string::npos) << reported;
    EXPECT_NE(reported.find("more than 256 nested documents"), std::string::npos) << reported;
    for (const auto& resource : bomb.resources)
        EXPECT_FALSE(dynamic_cast<ZanFileResource&>(*resource).info.document);
    EXPECT_TRUE(ZanData::LoadingChain().empty());

    // A nested document loaded on its own is a load of its own too.
    ZanData alone;
    ASSERT_TRUE(alone.LoadFile("b5.zan", false));
    // `LoadFile(nullptr)` on a resource starts a new load with a budget of its own. b5 nests four
    // copies of b6, which nest nothing, so this fits.
    EXPECT_TRUE(NestedOf(alone)->LoadFile(nullptr));
    EXPECT_TRUE(NestedOf(alone)->info.document);

    // The next load has a budget of its own: two levels down (4 + 16 documents) loads whole.
    ZanData fits;
    ASSERT_TRUE(fits.LoadFile("b4.zan", false));
    // After the refused load the count starts again: b4 brings 4 documents of b5 and 16 of b6, 20
    // in all, under 256.
    EXPECT_TRUE(fits.SetBasePath(nullptr, false));
    EXPECT_FALSE(fits.LoadRefused());
    ASSERT_TRUE(NestedOf(fits)->info.document);
}

TEST_F(NestedDocumentTest, RenderTargetsPastTheMemoryBudgetFailTheLoad)
{
    // No device: the budget is what is asked for, not what a device happened to give.
    Zan::GraphicsInstance() = nullptr;
    const auto targets = [](int count, int side) {
        std::vector<Member> made;
        for (int i = 0; i < count; ++i)
            made.push_back(MakeMember("RenderTarget", ImageResourceRecord()
                                                          .Set(Int("resourceID", i))
                                                          .Set(Str("stName", "target" + std::to_string(i)))
                                                          .Set(Int("image_width", side))
                                                          .Set(Int("image_height", side))));
        return made;
    };
    struct Case {
        const char* name;
        int outerTargets;
        int nestedTargets;  // in a nested document, when positive
        int side;
        bool loads;
    };
    // The budget covers the whole load, nested documents included, so four targets plus four
    // nested ones are refused where four alone load. 2147483647 is the largest `int`, so its
    // square overflows 32 bits, and the load must still be refused.
    const Case cases[] = {
        {"forty 4096 x 4096 targets", 40, 0, 4096, false},
        {"four 4096 x 4096 targets", 4, 0, 4096, true},
        {"a target of 65536 x 65536", 1, 0, 65536, false},
        {"targets of the largest size a file can give", 2, 0, 2147483647, false},
        {"four here and four in a nested document", 4, 4, 4096, false},
        {"two here and one in a nested document", 2, 1, 4096, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Member> resources = targets(c.outerTargets, c.side);
        // Both files are rewritten for each case, so no case sees an earlier case's documents.
        if (c.nestedTargets > 0) {
            WriteDocument("inner.zan", DocumentRecord({}, targets(c.nestedTargets, c.side))
                                           .Set(Int("screenWidth", 8))
                                           .Set(Int("screenHeight", 8)));
            resources.push_back(
                MakeMember("ZanFileResource", NestedDocumentRecord(DescriptorRecord("inner", "zan", 100))));
        }
        WriteDocument("outer.zan", DocumentRecord({}, resources));
        ZanData outer;
        ASSERT_TRUE(outer.LoadFile("outer.zan", false));
        testing::internal::CaptureStderr();
        EXPECT_EQ(outer.SetBasePath(nullptr, false), c.loads);
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_EQ(outer.LoadRefused(), !c.loads);
        // The budget message appears exactly when the load is refused.
        EXPECT_EQ(reported.find("render targets over 512 MB") != std::string::npos, !c.loads) << reported;
    }
}

}  // namespace
