// Every loader reads the corpus files the same from the disk and from an archive that the
// archive tool packed, with the files far into the archive.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/files/PackageFileReader.h"
#include "core/files/data/CsvDocument.h"
#include "platform/graphics/image/DdsFile.h"
#include "platform/graphics/image/Image.h"
#include "platform/graphics/image/ImageLoader.h"
#include "platform/graphics/image/PackedImage.h"
#include "platform/sound/Sound.h"
#include "platform/sound/StreamingSoundPlayer.h"
#include "platform/sound/WaveReader.h"
#include "tests/corpus/Corpus.h"
#include "tests/platform/sound/SoundFixtures.h"
#include "tests/support/PackedFolder.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/libzan/StringArray2D.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The corpus files that have a loader, copied into a game folder of their own and packed.
class PackedCorpusTest : public ::testing::Test {
protected:
    // Copies the loader inputs from each corpus folder into a fresh game folder, records their
    // names, moves the working directory there and packs that folder, so one relative name opens
    // either the loose file or the archive member.
    void SetUp() override
    {
        // The process id keeps test processes that run side by side from sharing a folder;
        // remove_all clears anything left over under the same name.
        root_ = fs::temp_directory_path() / ("vireo-packed-corpus-" + std::to_string(getpid()));
        fs::remove_all(root_);
        for (const char* folder : {"images", "sounds", "tables", "packed"}) {
            fs::create_directories(root_ / "game" / folder);
            for (const auto& entry : fs::directory_iterator(Corpus::Folder() / folder)) {
                const std::string extension = entry.path().extension().string();
                // These are expected results that the tests compare against rather than files a
                // loader reads; the tests read the ones they need straight from the corpus.
                if (extension == ".raw" || extension == ".rgba" || extension == ".size" || extension == ".cells" ||
                    extension == ".pixels" || extension == ".refusal")
                    continue;
                fs::copy_file(entry.path(), root_ / "game" / folder / entry.path().filename());
                // Names are relative to the game folder, for example "images/x.bmp", and the same
                // string is passed for the loose read and the archive read.
                names_.push_back(std::string(folder) + "/" + entry.path().filename().string());
            }
        }
        // The earlier directory is saved for TearDown; loose reads resolve relative names against
        // the game folder from here on.
        previousDirectory_ = fs::current_path();
        fs::current_path(root_ / "game");
        packed_ = std::make_unique<TestSupport::PackedFolder>(root_ / "game", root_ / "game" / "game.pak");
        // A non-empty error means the packing failed, and the assertion ends the test before any
        // comparison runs.
        ASSERT_EQ(packed_->Error(), "");
    }

    void TearDown() override
    {
        // The packed folder is destroyed, and the working directory leaves root_, before root_ is
        // deleted.
        packed_.reset();
        fs::current_path(previousDirectory_);
        fs::remove_all(root_);
    }

    // Matches the extension exactly, including its dot, and keeps the order in which SetUp copied
    // the files.
    std::vector<std::string> Named(const std::string& extension) const
    {
        std::vector<std::string> found;
        for (const std::string& name : names_)
            if (fs::path(name).extension() == extension)
                found.push_back(name);
        return found;
    }

    // Points into packed_, so it is valid only between SetUp and TearDown.
    GX4::PackageFileSystem* Archive() { return &packed_->System(); }

    fs::path root_;
    fs::path previousDirectory_;
    std::vector<std::string> names_;
    std::unique_ptr<TestSupport::PackedFolder> packed_;
};

// Each picture is loaded with and without a palette out-parameter, once loose (null archive) and
// once from the archive, and every field of the two results must match; then the palette loaders
// are compared on their own.
TEST_F(PackedCorpusTest, PicturesAndPalettes)
{
    std::vector<std::string> pictures = Named(".bmp");
    for (const std::string& png : Named(".png"))
        pictures.push_back(png);
    // The lower bound makes a corpus that has lost its pictures fail instead of passing with
    // nothing checked.
    ASSERT_GE(pictures.size(), 20u);
    for (const std::string& name : pictures) {
        for (bool indexed : {false, true}) {
            GX4::Palette keep;
            GX4::Image loose, member;
            const bool fromDisk = GX4::LoadImage(loose, name.c_str(), indexed ? &keep : nullptr, nullptr);
            const bool fromArchive = GX4::LoadImage(member, name.c_str(), indexed ? &keep : nullptr, Archive());
            ASSERT_EQ(fromArchive, fromDisk) << name;
            EXPECT_EQ(member.format, loose.format) << name;
            EXPECT_EQ(member.width, loose.width) << name;
            EXPECT_EQ(member.height, loose.height) << name;
            EXPECT_TRUE(member.pixels == loose.pixels) << name;
        }
        // Value-initialised so that entries a loader does not write compare as zero on both sides.
        GX4::Palette loose{}, member{};
        ASSERT_EQ(GX4::LoadPalette(name.c_str(), Archive(), member), GX4::LoadPalette(name.c_str(), nullptr, loose))
            << name;
        EXPECT_TRUE(std::equal(std::begin(member.entries32), std::end(member.entries32), std::begin(loose.entries32)));
        EXPECT_TRUE(std::equal(std::begin(member.entries16), std::end(member.entries16), std::begin(loose.entries16)));
    }
}

TEST_F(PackedCorpusTest, DdsBlocks)
{
    const std::vector<std::string> files = Named(".dds");
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& name : files) {
        GX4::PackageFileReader looseReader, memberReader;
        ASSERT_TRUE(looseReader.OpenFromPackage(name.c_str(), nullptr));
        ASSERT_TRUE(memberReader.OpenFromPackage(name.c_str(), Archive()));
        Bytes looseBytes, memberBytes;
        GX4::DdsDescription loose, member;
        // The archive read is passed through the same reader path as the loose one, so the decoded
        // blocks and the level count must agree.
        ASSERT_EQ(GX4::ReadDds(memberReader, memberBytes, member), GX4::ReadDds(looseReader, looseBytes, loose)) << name;
        EXPECT_TRUE(memberBytes == looseBytes) << name;
        EXPECT_EQ(member.levels.size(), loose.levels.size()) << name;
    }
}

TEST_F(PackedCorpusTest, WaveFilesAndBuffers)
{
    const std::shared_ptr<GX4::ISound> sound = SoundTest::SilentSound();
    std::vector<std::string> files = Named(".wav");
    for (const std::string& ogg : Named(".ogg"))
        files.push_back(ogg);
    ASSERT_EQ(files.size(), 12u);
    for (const std::string& name : files) {
        GX4::WaveData loose, member;
        const bool fromDisk = GX4::ReadWave(name.c_str(), nullptr, loose);
        ASSERT_EQ(GX4::ReadWave(name.c_str(), Archive(), member), fromDisk) << name;
        if (fromDisk) {
            ASSERT_EQ(member.dataSize, loose.dataSize) << name;
            // Compared only after the sizes matched, over the loose size.
            EXPECT_EQ(std::memcmp(member.data.get(), loose.data.get(), loose.dataSize), 0) << name;
            EXPECT_EQ(std::memcmp(&member.format, &loose.format, sizeof loose.format), 0) << name;
        }
        // For buffers, only whether one was made is compared.
        const GX4::SoundBufferRef looseBuffer = sound->CreateSoundBuffer(name.c_str(), nullptr);
        const GX4::SoundBufferRef memberBuffer = sound->CreateSoundBuffer(name.c_str(), Archive());
        ASSERT_EQ(memberBuffer != nullptr, looseBuffer != nullptr) << name;
    }
}

TEST_F(PackedCorpusTest, OggStreams)
{
    const std::shared_ptr<GX4::ISound> sound = SoundTest::SilentSound();
    for (const std::string& name : Named(".ogg")) {
        const Bytes loose = SoundTest::DecodeWholeOgg(name, nullptr);
        ASSERT_FALSE(loose.empty()) << name;
        EXPECT_TRUE(SoundTest::DecodeWholeOgg(name, Archive()) == loose) << name;
        // While published is alive, the player, which takes no archive argument, must stream the
        // same samples as the loose decode.
        const TestSupport::PackedFolder::Published published(*packed_);
        GX4::StreamingSoundPlayer player;
        ASSERT_TRUE(player.Open(sound, name.c_str(), false)) << name;
        EXPECT_TRUE(SoundTest::DrainRing(player) == loose) << name;
    }
}

TEST_F(PackedCorpusTest, Tables)
{
    for (const std::string& name : Named(".csv")) {
        Zan::ScriptAPI::StringArray2D loose, member;
        GX4::CsvDocument looseDocument, memberDocument;
        ASSERT_TRUE(loose.Load(name)) << name;
        ASSERT_TRUE(looseDocument.Load(name.c_str())) << name;
        {
            const TestSupport::PackedFolder::Published published(*packed_);
            // The current factories are saved before the application file IO replaces them, and
            // restored inside the block before published ends; the loads use EXPECT, not ASSERT,
            // so the restoring line always runs and later loose loads see the earlier factories.
            const Zan::FileIOFactory previousReader = Zan::FileReaderFactory();
            const Zan::FileIOFactory previousWriter = Zan::FileWriterFactory();
            Zan::InstallApplicationFileIO();
            EXPECT_TRUE(member.Load(name)) << name;
            EXPECT_TRUE(memberDocument.Load(name.c_str())) << name;
            Zan::SetFileIOFactories(previousReader, previousWriter);
        }
        EXPECT_EQ(member.Rows(), loose.Rows()) << name;
        EXPECT_EQ(memberDocument.Rows(), looseDocument.Rows()) << name;
    }
}

// The packed forms another tool wrote read the same loose and packed: whole, they give what the
// tool packed; cut inside their stream or with bytes after it, they are refused with the reason.
TEST_F(PackedCorpusTest, PackedFormsAnotherToolWrote)
{
    // Gathers every result of one read so that the loose and archive reads compare field by field.
    struct Outcome {
        bool loaded = false;
        std::string refusal;
        Bytes content;  // the pixels or both palette tables
        std::vector<std::vector<std::string>> rows;
    };
    auto read = [this](const std::string& name, GX4::PackageFileSystem* archive) {
        Outcome outcome;
        const std::string extension = fs::path(name).extension().string();
        // The table reader takes no archive argument, so the global package file system is swapped
        // to the given archive (null for loose) around the load and put back afterwards.
        if (extension == ".gxcs") {
            GX4::CsvDocument document;
            const GX4::PackageFileSystem* previous = GX4::GetPackageFileSystem();
            GX4::SetPackageFileSystem(archive);
            outcome.loaded = document.Load(name.c_str(), &outcome.refusal);
            GX4::SetPackageFileSystem(const_cast<GX4::PackageFileSystem*>(previous));
            // Rows are taken even when the load fails, so a refused table can be checked for
            // leftover cells.
            outcome.rows = document.Rows();
            return outcome;
        }
        GX4::PackageFileReader reader;
        // A file that will not open gives an outcome with loaded false and an empty refusal.
        if (!reader.OpenFromPackage(name.c_str(), archive))
            return outcome;
        if (extension == ".gxbm") {
            // The image reader starts four bytes into the file; the palette reader starts at its
            // beginning.
            reader.Seek(4, 0);
            GX4::Image image;
            outcome.loaded = GX4::ReadPackedImage(reader, image, &outcome.refusal);
            outcome.content = image.pixels;
        } else {
            GX4::Palette palette;
            outcome.loaded = GX4::ReadPackedPalette(reader, palette, &outcome.refusal);
            // Both tables are flattened low byte first, the 16-bit one before the 32-bit one, for
            // example 0x1234 becomes 34 12; this runs whether or not the load succeeded.
            for (std::uint16_t entry : palette.entries16)
                for (int shift = 0; shift < 16; shift += 8)
                    outcome.content.push_back(static_cast<std::uint8_t>(entry >> shift));
            for (std::uint32_t entry : palette.entries32)
                for (int shift = 0; shift < 32; shift += 8)
                    outcome.content.push_back(static_cast<std::uint8_t>(entry >> shift));
        }
        return outcome;
    };
    std::vector<std::string> files = Named(".gxcs");
    for (const char* extension : {".gxbm", ".gxpa"})
        for (const std::string& name : Named(extension))
            files.push_back(name);
    ASSERT_EQ(files.size(), 9u);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const Outcome loose = read(name, nullptr);
        const Outcome member = read(name, Archive());
        EXPECT_EQ(member.loaded, loose.loaded);
        EXPECT_EQ(member.refusal, loose.refusal);
        EXPECT_TRUE(member.content == loose.content);
        EXPECT_EQ(member.rows, loose.rows);
        // The name without its extension, resolved in the corpus, for example "packed/x.gxbm"
        // becomes the corpus path of "packed/x"; the side files share that stem.
        const fs::path stem = Corpus::File(fs::path(name).replace_extension().string());
        const Bytes refusal = Corpus::Bytes(fs::path(stem.string() + ".refusal"));
        // A non-empty refusal file marks a file that must be refused; an empty result is taken as
        // a file expected to load.
        if (!refusal.empty()) {
            EXPECT_FALSE(loose.loaded);
            // rfind with position 0 checks that the message begins with the expected text, so a
            // message that adds detail after it still passes.
            EXPECT_EQ(loose.refusal.rfind(std::string(refusal.begin(), refusal.end()), 0), 0u) << loose.refusal;
            // A refused palette may still carry bytes, since its tables are flattened even when
            // the read fails.
            EXPECT_TRUE(loose.content.empty() || fs::path(name).extension() == ".gxpa");
            EXPECT_TRUE(loose.rows.empty());
        } else if (fs::path(name).extension() == ".gxcs") {
            EXPECT_TRUE(loose.loaded) << loose.refusal;
            EXPECT_EQ(loose.rows, Corpus::ReadCells(fs::path(stem.string() + ".cells")));
        } else {
            EXPECT_TRUE(loose.loaded) << loose.refusal;
            EXPECT_TRUE(loose.content == Corpus::Bytes(fs::path(stem.string() + ".pixels")));
        }
    }
}

}  // namespace
