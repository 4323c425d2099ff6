// A document with a tile map, a chip sheet, a text layer and a nested document loads the same
// from the disk and from an archive packed by the archive tool, with every member far into the
// archive.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/PackedFolder.h"
#include "support/zan/RecordingGraphics.h"
#include "tools/chipfile/ChipFileWriter.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/document/ZanFileResource.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/view/ZanView.h"
#include "zan/view/chip/ChipResource.h"
#include "zan/view/chip/Map2DLayout.h"
#include "zan/core/document/Layer.h"
#include "zan/view/text/StringLayout.h"

namespace {

namespace fs = std::filesystem;
using namespace ZanFixture;

// Writes the bytes as binary. The unnamed stream closes at the end of the statement, so the file
// is complete before anything reads it.
void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Wraps a layout in a key frame inside a layer, which is the nesting a document keeps its layouts
// in.
Member LayerShowing(const Member& layout)
{
    return MakeMember("Layer", LayerRecord({MakeMember("KeyFrame", KeyFrameRecord(layout))}));
}

// What a loaded document holds, in a form two loads can be compared by.
struct Loaded {
    bool loaded = false;
    std::vector<std::uint8_t> saved;
    std::size_t tiles = 0;
    std::size_t chips = 0;
    std::size_t chipTextures = 0;
    bool nestedLoaded = false;
};

class PackedDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        previousGraphics_ = Zan::GraphicsInstance();
        Zan::GraphicsInstance() = &graphics_;
        // The application's readers: archive members while archives are published, else
        // loose files.
        previousReader_ = Zan::FileReaderFactory();
        previousWriter_ = Zan::FileWriterFactory();
        // Swaps in the application's file readers. The old factories are saved just above and put
        // back in TearDown.
        Zan::InstallApplicationFileIO();
        // The process id keeps this folder apart from other test processes running at the same
        // time.
        root_ = fs::temp_directory_path() / ("vireo-packed-document-" + std::to_string(getpid()));
        fs::create_directories(root_ / "game");
        previousDirectory_ = fs::current_path();
        // The files below are written and read by relative names, so the game folder becomes the
        // working directory.
        fs::current_path(root_ / "game");

        ChipFixture::File chips;
        for (std::int32_t id = 1; id <= 3; ++id) {
            ChipFixture::Chip chip;
            chip.chipID = id;
            // Three 16 x 16 chips at lefts 16, 32 and 48, all over one texture descriptor of id 7.
            chip.left = static_cast<std::int16_t>(16 * id);
            chip.width = 16;
            chip.height = 16;
            chips.chips.push_back(chip);
        }
        chips.textures = {ChipFixture::TextureDescriptor(7, "sheet.png")};
        Write("tiles.chip", chips.Bytes());

        Write("nested.zan", DocumentFile(DocumentRecord().Set(Str("stName", "inner"))));

        // Three tiles, one per chip. The third row carries 2 where the other rows carry 1.
        const std::vector<std::array<float, 10>> tiles = {
            {1, 0, 0, 1, 1, 0, 0, 0, 16, 16}, {2, 16, 0, 1, 1, 0, 0, 0, 16, 16}, {3, 32, 16, 2, 2, 0, 0, 0, 16, 16}};
        const std::vector<Member> layers = {
            LayerShowing(MakeMember("Map2DLayout", Map2DLayoutRecord(tiles))),
            LayerShowing(MakeMember("StringLayout", StringLayoutRecord(Zan::StringLayout::kDefaultFaceName))),
            LayerShowing(MakeMember("ZanLayout", NestedLayoutRecord())),
        };
        const std::vector<Member> resources = {
            MakeMember("ChipResource", ChipResourceRecord("tiles.chip", 1)),
            MakeMember("ZanFileResource", NestedDocumentRecord(DescriptorRecord("nested", "zan", 2))),
        };
        Write("main.zan", DocumentFile(DocumentRecord(layers, resources).Set(Str("stName", "outer"))));
    }

    void TearDown() override
    {
        // The working directory is restored before the folder that contained it is removed.
        fs::current_path(previousDirectory_);
        fs::remove_all(root_);
        Zan::GraphicsInstance() = previousGraphics_;
        Zan::SetFileIOFactories(previousReader_, previousWriter_);
    }

    static Loaded Load()
    {
        Loaded result;
        auto document = std::make_shared<Zan::ZanData>();
        // On a failed load, every other field keeps its zero value.
        result.loaded = document->LoadFile("main.zan", false);
        if (!result.loaded)
            return result;
        // Resources load once the document has its base folder (the game folder here).
        document->SetBasePath("", false);
        Zan::MemoryFileIO stream;
        // Saving after the resources have loaded captures the whole document for the byte
        // comparison between the two loads.
        document->Save(&stream);
        result.saved = stream.Bytes();
        for (const auto& layer : document->layers)
            for (const auto& key : layer->keys)
                if (auto* map = dynamic_cast<Zan::Map2DLayout*>(key->layout.get()))
                    result.tiles += map->chipLayouts.size();
        for (const auto& resource : document->resources) {
            if (auto* chips = dynamic_cast<Zan::ChipResource*>(resource.get())) {
                // The sheet's chip file is loaded here explicitly, and its chips are counted only
                // if it yields chip data.
                if (chips->LoadChipFile("") && chips->chipData) {
                    result.chips = chips->chipData->chips.size();
                    result.chipTextures = chips->chipData->textures.size();
                }
            }
            if (auto* nested = dynamic_cast<Zan::ZanFileResource*>(resource.get()))
                result.nestedLoaded = nested->info.document != nullptr;
        }
        return result;
    }

    Zan::Testing::RecordingGraphics graphics_;
    Zan::IGraphics* previousGraphics_ = nullptr;
    Zan::FileIOFactory previousReader_;
    Zan::FileIOFactory previousWriter_;
    fs::path root_;
    fs::path previousDirectory_;
};

TEST_F(PackedDocumentTest, LoadsTheSameFromTheDiskAndFromAnArchive)
{
    const Loaded fromDisk = Load();
    ASSERT_TRUE(fromDisk.loaded);
    EXPECT_EQ(fromDisk.tiles, 3u);
    EXPECT_EQ(fromDisk.chips, 3u);
    EXPECT_EQ(fromDisk.chipTextures, 1u);
    EXPECT_TRUE(fromDisk.nestedLoaded);

    // Packs the game folder into game.pak inside that same folder. An empty error string means the
    // archive was written.
    TestSupport::PackedFolder packed(root_ / "game", root_ / "game" / "game.pak");
    ASSERT_EQ(packed.Error(), "");
    // With archives published no reader falls back to the loose files: they go, to be sure.
    for (const char* name : {"main.zan", "nested.zan", "tiles.chip"})
        fs::remove(root_ / "game" / name);
    // This object is held for the rest of the test, so the second Load runs with the archive
    // published.
    const TestSupport::PackedFolder::Published published(packed);
    const Loaded fromArchive = Load();
    ASSERT_TRUE(fromArchive.loaded);
    EXPECT_EQ(fromArchive.tiles, fromDisk.tiles);
    EXPECT_EQ(fromArchive.chips, fromDisk.chips);
    EXPECT_EQ(fromArchive.chipTextures, fromDisk.chipTextures);
    EXPECT_EQ(fromArchive.nestedLoaded, fromDisk.nestedLoaded);
    // Equal saved bytes mean the archive load built the same document, not merely the same counts.
    EXPECT_EQ(fromArchive.saved, fromDisk.saved);
}

}  // namespace
