// What one load reads: a file that several records name is opened and read once (layers of one
// name and their external script, chip resources and their chip file, nested-document resources
// and their document), every byte a load reads counts against its budget, and a layer's lookup
// of an earlier layer does not walk the earlier layers. The cost is counted (files opened, bytes
// read, layers looked at), from loose files and from an archive packed by the archive tool.

#include "core/script/ScriptErrorLog.h"
#include "support/zan/CpuTextureGraphics.h"
#include "tests/support/PackedFolder.h"
#include "tools/chipfile/ChipFileWriter.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/LoadBudget.h"
#include "zan/core/document/Player.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/document/ZanFileResource.h"
#include "zan/core/io/FileIO.h"
#include "zan/view/ZanView.h"
#include "zan/view/chip/ChipResource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ZanFixture;
using Zan::ZanData;

// Files opened and bytes delivered, by the path the library asked for (nested documents name
// theirs as full paths).
struct Reads {
    // Keyed by the exact path string the library passed to the reader factory, so one file opened
    // under two spellings lands under two keys until Sum folds them together.
    std::map<std::string, int> opened;
    // Each entry is created when its path is opened, and the CountingReader for that open adds
    // into it by reference; std::map keeps a reference valid while other keys are inserted, so
    // entries need not all exist in advance.
    std::map<std::string, std::int64_t> bytes;

    // The sums over every path of that file name (in any letter case: the archives and the
    // disk find one file under all of them).
    int Opened(const std::string& name) const { return Sum(opened, name); }
    // Bytes delivered, not bytes requested: see CountingReader::Read.
    std::int64_t Bytes(const std::string& name) const { return Sum(bytes, name); }

    // Count is int for opens and std::int64_t for bytes; one template serves both maps.
    template <class Count>
    static Count Sum(const std::map<std::string, Count>& counts, const std::string& name)
    {
        Count sum = 0;
        // Only the last path component is compared, after folding case. For example,
        // "data/tiles.chip", "./data/Tiles.chip" and a full path ending in "TILES.CHIP" all add
        // into Bytes("tiles.chip"). Files of one name in different folders would also be merged,
        // which the tests avoid by giving each file a distinct name.
        for (const auto& [path, count] : counts)
            if (Lower(fs::path(path).filename().string()) == Lower(name))
                sum += count;
        return sum;
    }

    // Takes its argument by value and folds it in place, leaving the caller's string untouched.
    static std::string Lower(std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
};

// A reader that counts what passes through it and otherwise does what the reader it wraps does
// (archive members keep answering the archive-index check).
class CountingReader final : public Zan::IFileIO {
public:
    // Takes ownership of inner through unique_ptr, so closing and destroying the wrapper also
    // destroys the wrapped reader.
    CountingReader(Zan::IFileIO* inner, std::int64_t& bytes) : inner_(inner), bytes_(bytes) {}
    bool Open(const char* path) override { return inner_->Open(path); }
    bool Read(void* buffer, int count) override
    {
        // Counts the distance the position moved rather than count. For example, a 10-byte file
        // read at position 8 with count 4 ends at 10 and adds 2. A read that fails without moving
        // the position adds nothing.
        const std::int64_t before = inner_->Tell();
        const bool read = inner_->Read(buffer, count);
        const std::int64_t after = inner_->Tell();
        if (after > before)
            bytes_ += after - before;
        return read;
    }
    // The wrapper is only ever handed out by the reader factory, so writing and flushing are
    // refused here.
    bool Write(const void*, int) override { return false; }
    std::int32_t Seek(std::int32_t offset, int origin) override { return inner_->Seek(offset, origin); }
    void Close() override { inner_->Close(); }
    // Forwarded so that a caller probing for the underlying handle type still sees the wrapped
    // reader's answer.
    bool QueryHandle(const std::type_info& type, void** out) override { return inner_->QueryHandle(type, out); }
    std::int64_t GetSize() override { return inner_->GetSize(); }
    bool Flush() override { return false; }
    std::int64_t Tell() override { return inner_->Tell(); }

private:
    std::unique_ptr<Zan::IFileIO> inner_;
    std::int64_t& bytes_;
};

std::vector<std::uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A script of about size bytes: one line that runs, then a comment.
std::string ScriptOfSize(const std::string& line, std::size_t size)
{
    std::string text = line + "\n//";
    text.resize(std::max(size, text.size()), 'x');
    return text;
}

Member NamedLayer(const std::string& name, int id, int parent = -1, bool debugOnly = false)
{
    return MakeMember("Layer", LayerRecord()
                                   .Set(Str("stName", name))
                                   .Set(Int("layerID", id))
                                   .Set(Int("parentID", parent))
                                   .Set(Bool("debugOnly", debugOnly)));
}

Member NestedDocument(const std::string& name, int id)
{
    return MakeMember("ZanFileResource", NestedDocumentRecord(DescriptorRecord(name, "zan", static_cast<std::uint32_t>(id))));
}

class LoadReadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Classes are registered before any load, since the documents name Layer, ChipResource and
        // ZanFileResource records.
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        // The previous graphics and factories are saved before anything is replaced, so TearDown
        // can put back exactly what was there before this test.
        previousGraphics_ = Zan::GraphicsInstance();
        Zan::GraphicsInstance() = &graphics_;
        previousReader_ = Zan::FileReaderFactory();
        previousWriter_ = Zan::FileWriterFactory();
        // The application's readers (archive members while archives are published, else loose
        // files), counted.
        Zan::InstallApplicationFileIO();
        Zan::FileIOFactory inner = Zan::FileReaderFactory();
        Zan::SetFileIOFactories(
            [this, inner](const char* path) -> Zan::IFileIO* {
                Zan::IFileIO* file = inner(path);
                if (file == nullptr)
                    return nullptr;
                const std::string key = path;
                // The open is counted before wrapping, one count per successful factory call, even
                // if the file is never read.
                ++reads_.opened[key];
                // The wrapper owns file and adds into the byte entry for the same key.
                return new CountingReader(file, reads_.bytes[key]);
            },
            Zan::FileWriterFactory());
        // The folder is named per process id so that concurrent runs do not share a folder;
        // remove_all clears anything left behind by an earlier run.
        root_ = fs::temp_directory_path() / ("vireo-load-reads-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "game");
        previousDirectory_ = fs::current_path();
        // Every relative name in the tests (doc.zan, data/sub.chip) resolves inside root_/game
        // from here on.
        fs::current_path(root_ / "game");
    }

    void TearDown() override
    {
        // The working directory is restored before the tree is removed, so the process is not left
        // inside a directory that no longer exists.
        fs::current_path(previousDirectory_);
        fs::remove_all(root_);
        Zan::GraphicsInstance() = previousGraphics_;
        // Restores the factories saved before InstallApplicationFileIO, which also drops the
        // counting wrapper.
        Zan::SetFileIOFactories(previousReader_, previousWriter_);
    }

    static void Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before any load can open the file.
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Runs check over the files written so far, loose and then packed into an archive (the loose
    // copies removed, so that only the archive can answer).
    void LooseAndPacked(const std::function<void()>& check)
    {
        {
            SCOPED_TRACE("loose");
            // Counts are reset so that each pass is judged only by its own reads.
            reads_ = Reads{};
            check();
        }
        // The listing is taken before the archive is packed, so game.pak is not in it and survives
        // the removal below.
        std::vector<fs::path> loose;
        for (const auto& entry : fs::directory_iterator(root_ / "game"))
            loose.push_back(entry.path());
        // The archive lies beside the loose files, as a game's does, so full paths find its members.
        TestSupport::PackedFolder packed(root_ / "game", root_ / "game" / "game.pak");
        // ASSERT returns from LooseAndPacked, so a failed pack skips the packed pass rather than
        // running it against missing files.
        ASSERT_EQ(packed.Error(), "");
        for (const fs::path& path : loose)
            fs::remove_all(path);
        // The archive stays published only for this scope, so the packed pass below is the only
        // code that reads through it.
        const TestSupport::PackedFolder::Published published(packed);
        SCOPED_TRACE("packed");
        reads_ = Reads{};
        check();
    }

    Reads reads_;
    Zan::Testing::CpuTextureGraphics graphics_;
    Zan::IGraphics* previousGraphics_ = nullptr;
    // Both saved factories are handed back together in TearDown through SetFileIOFactories.
    Zan::FileIOFactory previousReader_;
    Zan::FileIOFactory previousWriter_;
    fs::path root_;
    fs::path previousDirectory_;
};

TEST_F(LoadReadsTest, ALayerLooksUpItsDroppedParentWithoutWalkingTheEarlierLayers)
{
    constexpr int kLayers = 4000;
    struct Case {
        const char* name;
        // The parent of layer i (i > 0); layer 0 is debug-only.
        std::function<int(int)> parentOf;
        std::size_t kept;
    };
    const Case cases[] = {
        {"each layer the child of the one before", [](int i) { return i - 1; }, 0},
        {"every layer a child of the first", [](int) { return 0; }, 0},
        {"children of the first, of none, of the first", [](int i) { return i % 2 == 0 ? 0 : -1; }, kLayers / 2},
    };
    // Layer 0 is debug-only and is dropped. In the first two cases every other layer descends from
    // it and is dropped too, so 0 are kept. In the third, even i have parent 0 and are dropped,
    // while odd i (1, 3, …, 3999) have no parent, so 4000 / 2 = 2000 are kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Member> layers = {NamedLayer("layer0", 0, -1, true)};
        for (int i = 1; i < kLayers; ++i)
            layers.push_back(NamedLayer("layer" + std::to_string(i), i, c.parentOf(i)));
        // doc.zan is overwritten for each case; the other tests reuse the same name in the same
        // way.
        Write("doc.zan", DocumentFile(DocumentRecord(layers)));
        ZanData document;
        ASSERT_TRUE(document.LoadFile("doc.zan", false));
        EXPECT_EQ(document.layers.size(), c.kept);
        // One look a layer that has a parent, at most.
        EXPECT_LE(document.EarlierLayersExamined(), static_cast<std::uint64_t>(kLayers));
    }
}

TEST_F(LoadReadsTest, LayersOfOneNameReadTheirExternalScriptOnce)
{
    // 32 layers share the name "same" and so the script doc.same.nut, named by document and layer.
    // The script is 256 KiB, so a second read would show as a multiple of its size in Bytes.
    constexpr int kSharing = 32;
    const std::string shared = ScriptOfSize("shared <- 1;", 256 * 1024);
    const std::string other = "other <- 2;";
    std::vector<Member> layers;
    for (int i = 0; i < kSharing; ++i)
        layers.push_back(NamedLayer("same", i));
    layers.push_back(NamedLayer("other", kSharing));
    // use_external_script on the document makes each layer take its script from doc.<layer
    // name>.nut.
    Write("doc.zan", DocumentFile(DocumentRecord(layers).Set(Bool("use_external_script", true))));
    Write("doc.same.nut", BytesOf(shared));
    Write("doc.other.nut", BytesOf(other));
    LooseAndPacked([&] {
        ZanData document;
        ASSERT_TRUE(document.LoadFile("doc.zan", false));
        ASSERT_EQ(document.layers.size(), static_cast<std::size_t>(kSharing + 1));
        EXPECT_EQ(reads_.Opened("doc.same.nut"), 1);
        // Equal to the file size, so the file was read once and in full, not once per layer.
        EXPECT_EQ(reads_.Bytes("doc.same.nut"), static_cast<std::int64_t>(shared.size()));
        EXPECT_EQ(reads_.Opened("doc.other.nut"), 1);
        for (int i = 0; i < kSharing; ++i) {
            std::string text;
            document.layers[static_cast<std::size_t>(i)]->script.GetText(text);
            EXPECT_EQ(text, shared) << i;
            // The layers hold one copy of the text between them.
            EXPECT_TRUE(document.layers[static_cast<std::size_t>(i)]->script.SharesContentWith(document.layers[0]->script)) << i;
        }
        std::string text;
        document.layers.back()->script.GetText(text);
        EXPECT_EQ(text, other);
        // A layer of another name gets its own text, so sharing is keyed by file and not applied
        // to every layer.
        EXPECT_FALSE(document.layers.back()->script.SharesContentWith(document.layers[0]->script));
    });
}

TEST_F(LoadReadsTest, ChipResourcesNamingOneFileReadItOnce)
{
    constexpr int kResources = 64;
    ChipFixture::File sheet;
    // Heights are id % 64, so each chip can be told apart. For example, chip 100 has height 36,
    // which is checked below.
    for (std::int32_t id = 1; id <= 2000; ++id) {
        ChipFixture::Chip chip;
        chip.chipID = id;
        chip.textureID = 7;
        chip.width = 16;
        chip.height = static_cast<std::int16_t>(id % 64);
        sheet.chips.push_back(chip);
    }
    sheet.textures = {ChipFixture::TextureDescriptor(7, "sheet.png")};
    const std::vector<std::uint8_t> chipFile = sheet.Bytes();
    Write("tiles.chip", chipFile);
    std::vector<Member> resources;
    for (int i = 0; i < kResources; ++i)
        resources.push_back(MakeMember("ChipResource", ChipResourceRecord("tiles.chip", i)));
    Write("doc.zan", DocumentFile(DocumentRecord({}, resources)));
    LooseAndPacked([&] {
        ZanData document;
        ASSERT_TRUE(document.LoadFile("doc.zan", false));
        // The read counts are checked only after both LoadFile and SetBasePath have returned.
        ASSERT_TRUE(document.SetBasePath("", false));
        EXPECT_EQ(reads_.Opened("tiles.chip"), 1);
        EXPECT_EQ(reads_.Bytes("tiles.chip"), static_cast<std::int64_t>(chipFile.size()));
        std::vector<Zan::ChipResource*> chips;
        for (const auto& resource : document.resources)
            chips.push_back(dynamic_cast<Zan::ChipResource*>(resource.get()));
        ASSERT_EQ(chips.size(), static_cast<std::size_t>(kResources));
        for (Zan::ChipResource* resource : chips) {
            // Each of the 64 resources must see the full table, although the file was read only
            // once.
            ASSERT_NE(resource->GetChipInfo(100), nullptr);
            EXPECT_EQ(resource->GetChipInfo(100)->height, 100 % 64);
            ASSERT_TRUE(resource->FindTexture(7));
        }
        // Each resource keeps a table of its own: a flag set through one is not seen through
        // another, but is seen through its clone.
        std::shared_ptr<Zan::Resource> clone = chips[1]->Clone();
        auto* cloned = dynamic_cast<Zan::ChipResource*>(clone.get());
        // Setting flag index 0 on chip 100 shows as flags == 1 through chips[1] and its clone, and
        // stays 0 through chips[0] and chips[2].
        ASSERT_TRUE(chips[1]->SetChipFlag(100, 0, true));
        EXPECT_EQ(chips[1]->GetChipInfo(100)->flags, 1u);
        EXPECT_EQ(cloned->GetChipInfo(100)->flags, 1u);
        EXPECT_EQ(chips[0]->GetChipInfo(100)->flags, 0u);
        EXPECT_EQ(chips[2]->GetChipInfo(100)->flags, 0u);
        // Distinct ChipInfo addresses show that chips[0] and chips[2] do not point into one shared
        // table.
        EXPECT_NE(chips[0]->GetChipInfo(100), chips[2]->GetChipInfo(100));
        ASSERT_TRUE(chips[2]->SetTextureEnabled(7, true));
        // Texture 7 is the sheet's only texture, so it sits at index 0; the flag set through
        // chips[2] must not reach chips[3].
        EXPECT_TRUE(chips[2]->chipData->textureEnabled[0]);
        EXPECT_FALSE(chips[3]->Table()->textureEnabled[0]);
    });
}

TEST_F(LoadReadsTest, NestedDocumentsNamedManyTimesAreReadOnce)
{
    constexpr int kNamings = 16;
    // The nested document's script is inner.global.nut, named by document name plus global.nut,
    // and it is 64 KiB so a repeat read would show.
    const std::string innerScript = ScriptOfSize("inner <- 1;", 64 * 1024);
    ChipFixture::File sheet;
    for (std::int32_t id = 1; id <= 500; ++id) {
        ChipFixture::Chip chip;
        chip.chipID = id;
        sheet.chips.push_back(chip);
    }
    const std::vector<std::uint8_t> chipFile = sheet.Bytes();
    Write("tiles.chip", chipFile);
    std::vector<Member> innerLayers;
    for (int i = 0; i < 200; ++i)
        innerLayers.push_back(NamedLayer("layer" + std::to_string(i), i));
    // The inner document names tiles.chip, as the outer one does below, so one open across both
    // documents shows that the file is shared between them.
    const std::vector<std::uint8_t> inner =
        DocumentFile(DocumentRecord(innerLayers, {MakeMember("ChipResource", ChipResourceRecord("tiles.chip", 1))})
                         .Set(Int("screenWidth", 64))
                         .Set(Int("screenHeight", 32))
                         .Set(Bool("use_external_script", true)));
    Write("inner.zan", inner);
    Write("inner.global.nut", BytesOf(innerScript));
    std::vector<Member> resources;
    for (int i = 0; i < kNamings; ++i)
        resources.push_back(NestedDocument("inner", i));
    // Named by the outer document itself, in addition to the inner document's naming of the same
    // file.
    resources.push_back(MakeMember("ChipResource", ChipResourceRecord("tiles.chip", kNamings)));
    Write("outer.zan", DocumentFile(DocumentRecord({}, resources)));
    LooseAndPacked([&] {
        ZanData outer;
        ASSERT_TRUE(outer.LoadFile("outer.zan", false));
        ASSERT_TRUE(outer.SetBasePath(nullptr, false));
        // The 16 namings must not count the shared files 16 times against the budget.
        EXPECT_FALSE(outer.LoadRefused());
        EXPECT_EQ(reads_.Opened("inner.zan"), 1);
        EXPECT_EQ(reads_.Bytes("inner.zan"), static_cast<std::int64_t>(inner.size()));
        EXPECT_EQ(reads_.Opened("inner.global.nut"), 1);
        EXPECT_EQ(reads_.Opened("tiles.chip"), 1);
        for (int i = 0; i < kNamings; ++i) {
            auto* nested = dynamic_cast<Zan::ZanFileResource*>(outer.resources.at(static_cast<std::size_t>(i)).get());
            ASSERT_NE(nested, nullptr);
            // Each naming gets its document and player although the file was opened once.
            ASSERT_TRUE(nested->info.document) << i;
            EXPECT_EQ(nested->info.document->layers.size(), 200u);
            std::string text;
            nested->info.document->script.GetText(text);
            EXPECT_EQ(text, innerScript);
            ASSERT_TRUE(nested->info.player) << i;
            // The player renders into the resource that names the document.
            EXPECT_EQ(nested->info.player->GetRenderTarget(), nested);
            // 64 and 32 come from the inner document's screenWidth and screenHeight.
            EXPECT_EQ(nested->image_width, 64);
            EXPECT_EQ(nested->texture.info.textureHeight, 32u);
        }
    });
}

TEST_F(LoadReadsTest, ALoadReadsNoMoreThanItsBudget)
{
    // Distinct files, each read once, that add up past the budget or stay within it.
    constexpr std::size_t kQuarter = Zan::LoadBudget::kMostFileBytes / 4;
    struct Case {
        const char* name;
        int files;
        bool nested;
        bool loads;
    };
    const Case cases[] = {
        {"three layer scripts of a quarter each", 3, false, true},
        {"five layer scripts of a quarter each", 5, false, false},
        {"three nested documents' scripts of a quarter each", 3, true, true},
        {"five nested documents' scripts of a quarter each", 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Member> layers;
        std::vector<Member> resources;
        for (int i = 0; i < c.files; ++i) {
            const std::string name = "part" + std::to_string(i);
            const std::vector<std::uint8_t> script = BytesOf(ScriptOfSize(name + " <- 1;", kQuarter));
            if (c.nested) {
                // A nested case places its quarter in name.global.nut, the script of nested
                // document name.zan, rather than in a layer script.
                Write(name + ".zan", DocumentFile(DocumentRecord().Set(Bool("use_external_script", true))
                                                      .Set(Int("screenWidth", 8))
                                                      .Set(Int("screenHeight", 8))));
                Write(name + ".global.nut", script);
                resources.push_back(NestedDocument(name, i));
            } else {
                layers.push_back(NamedLayer(name, i));
                Write("doc." + name + ".nut", script);
            }
        }
        Write("doc.zan", DocumentFile(DocumentRecord(layers, resources).Set(Bool("use_external_script", true))));
        testing::internal::CaptureStderr();
        ZanData document;
        // Short-circuits, so SetBasePath runs only after LoadFile succeeds, and LoadRefused is
        // consulted last.
        const bool loaded = document.LoadFile("doc.zan", false) && document.SetBasePath(nullptr, false) &&
                            !document.LoadRefused();
        Orrery::FlushScriptErrors();
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loads) << reported;
        // The refusal must be reported, and reported only when the load fails.
        EXPECT_EQ(reported.find("files over 64 MB") != std::string::npos, !c.loads) << reported;
        // The folder is emptied between cases, so files from the five-file cases cannot satisfy a
        // later case.
        for (const auto& entry : fs::directory_iterator(root_ / "game"))
            fs::remove(entry.path());
    }
}

// One file named in several spellings (letter case, "./", "a/../") is one file to a load: read
// once and counted once, as the archive and the disk find one file under all of them. A script
// past half the budget named twice still loads.
TEST_F(LoadReadsTest, AFileNamedInSeveralSpellingsIsReadAndCountedOnce)
{
    // If B is the budget, the script is B/2 + 1 MiB, and counting it for both layers would come to
    // B + 2 MiB, over B. The load therefore succeeds only if the file is counted once.
    const std::string script = ScriptOfSize("s <- 1;", Zan::LoadBudget::kMostFileBytes / 2 + 1024 * 1024);
    ChipFixture::File sheet;
    for (std::int32_t id = 1; id <= 100; ++id) {
        ChipFixture::Chip chip;
        chip.chipID = id;
        sheet.chips.push_back(chip);
    }
    const std::vector<std::uint8_t> chipFile = sheet.Bytes();
    const std::vector<std::uint8_t> sub =
        DocumentFile(DocumentRecord().Set(Int("screenWidth", 8)).Set(Int("screenHeight", 8)));
    // Relative to root_/game, which is the current directory during the test.
    fs::create_directories("data");
    Write("doc.s.nut", BytesOf(script));
    Write("data/tiles.chip", chipFile);
    Write("data/sub.zan", sub);
    // Three spellings of data/sub.zan and three of data/tiles.chip, each of which must come down
    // to one read.
    const std::vector<Member> resources = {
        NestedDocument("data/sub", 0),
        NestedDocument("DATA/SUB", 1),
        NestedDocument("data/x/../Sub", 2),
        MakeMember("ChipResource", ChipResourceRecord("data/tiles.chip", 3)),
        MakeMember("ChipResource", ChipResourceRecord("data/TILES.CHIP", 4)),
        MakeMember("ChipResource", ChipResourceRecord("./data/Tiles.chip", 5)),
    };
    // Layers "s" and "S" both name doc.s.nut, in two letter cases.
    Write("doc.zan", DocumentFile(DocumentRecord({NamedLayer("s", 0), NamedLayer("S", 1)}, resources)
                                      .Set(Bool("use_external_script", true))));
    LooseAndPacked([&] {
        testing::internal::CaptureStderr();
        ZanData document;
        const bool loaded = document.LoadFile("doc.zan", false) && document.SetBasePath(nullptr, false);
        Orrery::FlushScriptErrors();
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(loaded) << reported;
        EXPECT_FALSE(document.LoadRefused()) << reported;
        EXPECT_EQ(reported, "");
        EXPECT_EQ(reads_.Bytes("doc.s.nut"), static_cast<std::int64_t>(script.size()));
        EXPECT_EQ(reads_.Bytes("sub.zan"), static_cast<std::int64_t>(sub.size()));
        EXPECT_EQ(reads_.Bytes("tiles.chip"), static_cast<std::int64_t>(chipFile.size()));
        ASSERT_EQ(document.layers.size(), 2u);
        // Both spellings of the layer name end up with one shared copy of the text.
        EXPECT_TRUE(document.layers[1]->script.SharesContentWith(document.layers[0]->script));
    });
}

// A document that names itself in another letter case is refused as nested in itself at once,
// without being read a second time.
TEST_F(LoadReadsTest, ADocumentNamingItselfInAnotherCaseIsNestedInItself)
{
    // "SELF" differs from self.zan only in letter case.
    Write("self.zan", DocumentFile(DocumentRecord({}, {NestedDocument("SELF", 0)})));
    LooseAndPacked([&] {
        testing::internal::CaptureStderr();
        ZanData document;
        ASSERT_TRUE(document.LoadFile("self.zan", false));
        // The result is not checked; the test looks only at the report and the open count.
        document.SetBasePath(nullptr, false);
        Orrery::FlushScriptErrors();
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_NE(reported.find("a document nested in itself"), std::string::npos) << reported;
        // One open means the self-reference was caught without opening the file again.
        EXPECT_EQ(reads_.Opened("self.zan"), 1) << reported;
    });
}

// A chip resource finds its file under every spelling of the name ("./", "a/..", "//", "a/./",
// letter case, backslashes, the full path), alone and before a resource that spells it plainly:
// neither takes the other's answer, so whether a map shows never depends on the order of its
// resources.
TEST_F(LoadReadsTest, AChipFileIsFoundUnderEverySpellingOfItsName)
{
    ChipFixture::File sheet;
    for (std::int32_t id = 1; id <= 3; ++id) {
        ChipFixture::Chip chip;
        chip.chipID = id;
        // Widths are 10, 20 and 30, so chip 2 reading 20 shows that the resource found this exact
        // file.
        chip.width = static_cast<std::int16_t>(10 * id);
        sheet.chips.push_back(chip);
    }
    fs::create_directories("data");
    Write("data/sub.chip", sheet.Bytes());
    // Eight spellings, each alone and then before a plain spelling, give sixteen documents,
    // doc0.zan to doc15.zan.
    const std::string spellings[] = {
        "./data/sub.chip", "data/x/../sub.chip", "data//sub.chip", "data/./sub.chip", "DATA/SUB.CHIP",
        "data\\sub.chip", ".\\data\\sub.chip", (root_ / "game" / "data" / "sub.chip").string(),
    };
    // One document a case, written before the archive is packed.
    struct Case {
        std::string name;
        std::string document;
        std::size_t resources;
    };
    std::vector<Case> cases;
    for (const std::string& spelling : spellings) {
        for (const bool plainAfter : {false, true}) {
            std::vector<Member> resources = {MakeMember("ChipResource", ChipResourceRecord(spelling, 0))};
            if (plainAfter)
                resources.push_back(MakeMember("ChipResource", ChipResourceRecord("data/sub.chip", 1)));
            const std::string document = "doc" + std::to_string(cases.size()) + ".zan";
            // All documents are written now, before LooseAndPacked, so the packed pass finds each
            // of them in the archive.
            Write(document, DocumentFile(DocumentRecord({}, resources)));
            cases.push_back({spelling + (plainAfter ? " then data/sub.chip" : " alone"), document, resources.size()});
        }
    }
    LooseAndPacked([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            testing::internal::CaptureStderr();
            ZanData document;
            const bool loaded = document.LoadFile(c.document.c_str(), false) && document.SetBasePath(nullptr, false);
            Orrery::FlushScriptErrors();
            const std::string reported = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(loaded) << reported;
            EXPECT_EQ(reported, "");
            EXPECT_EQ(document.resources.size(), c.resources);
            for (const auto& resource : document.resources) {
                auto* chips = dynamic_cast<Zan::ChipResource*>(resource.get());
                ASSERT_NE(chips, nullptr);
                const Zan::ChipInfo* chip = chips->GetChipInfo(2);
                // The stored file name is printed on failure, so a failure shows which spelling
                // was used.
                EXPECT_NE(chip, nullptr) << chips->stChipFile;
                // The guard is needed because EXPECT_NE does not stop the test, and chip must not
                // be read through when it is null.
                if (chip != nullptr) {
                    EXPECT_EQ(chip->width, 20);
                }
            }
        }
    });
}

}  // namespace
