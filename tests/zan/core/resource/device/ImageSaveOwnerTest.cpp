#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/script/ScriptMachine.h"
#include "tests/support/CaseName.h"
#include "tests/support/PlainUserFiles.h"
#include "tests/zan/support/BackendFixture.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/InlineImageText.h"

namespace {

namespace fs = std::filesystem;

// A script saves an image resource's texture over files and folders a plain user set up: a save
// does what the plain write into the file would have done (a read-only file stays, a writable
// file in a read-only folder is written, names up to the file system's limit are taken) and the
// file keeps the mode its owner gave it.

constexpr char kEarlier[] = "earlier bytes of the user's own";

using ::Testing::OwnerCase;

struct Format {
    int number;
    const char* extension;
};
// BMP of an A8R8G8B8 texture is the layout library's own bitmap; the others come from the
// texture writer.
const Format kFormats[] = {{0, ".bmp"}, {2, ".tga"}, {3, ".png"}, {4, ".dds"}};

using ::Testing::CreationMode;
using ::Testing::ModeOf;
using ::Testing::PlainUserFiles;

class ImageSaveOwnerTest : public Zan::Testing::BackendFixture, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(ImageSaveOwnerTest, ASaveDoesWhatThePlainWriteWouldHaveDone)
{
    const OwnerCase& c = GetParam();
    if (!::Testing::CanTakePlainUser())
        GTEST_SKIP() << "runs as root and cannot take a plain user's file-system identity";
    const ::Testing::OwnerFolder folder("zan-image-owner-" + std::to_string(getpid()));
    ASSERT_TRUE(folder.Given());

    // One 16 x 16 A8R8G8B8 texture.
    std::vector<std::uint8_t> level(16 * 16 * 4, 0x7F);
    const std::string text = "16,16,21," + Zan::EncodeBase64(level.data(), level.size());
    ::Testing::ScriptMachine machine;
    auto* object = new Zan::ImageResource;
    std::shared_ptr<Zan::Resource> handle = object->GetSelf();
    Zan::ReleaseReference(object);
    Sqrat::Object root = Sqrat::RootTable(machine.Vm());
    ASSERT_EQ(handle->BindToTableByName(root, "image"), S_OK);
    ASSERT_EQ(machine.Run("restored <- image.RestoreBase64(\"" + text + "\");"), "");
    ASSERT_EQ(machine.Root("restored"), "true");

    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.extension);
        std::string name = std::string(static_cast<std::size_t>(c.nameLength) - 4, 'n') + format.extension;
        const fs::path path = folder.In() / name;
        ASSERT_TRUE(folder.Prepare(c, name, kEarlier));

        std::string saved;
        {
            const PlainUserFiles user;
            ASSERT_EQ(machine.Run("saved <- image.SaveTexture(\"in/" + name + "\", " + std::to_string(format.number) + ");"),
                      "");
            saved = machine.Root("saved");
        }
        EXPECT_EQ(saved, c.saves ? "true" : "false");
        std::error_code error;
        const bool there = fs::exists(path, error);
        if (c.saves) {
            ASSERT_TRUE(there);
            EXPECT_TRUE(::Testing::ReadWholeFile(path) != kEarlier) << "the earlier bytes are still there";
            EXPECT_GT(fs::file_size(path, error), 32u);
            EXPECT_EQ(ModeOf(path), c.earlierFile ? c.fileMode : CreationMode());
        } else if (c.earlierFile) {
            EXPECT_TRUE(::Testing::ReadWholeFile(path) == kEarlier) << "the earlier bytes are gone";
            EXPECT_EQ(ModeOf(path), c.fileMode);
        } else {
            EXPECT_FALSE(there);
        }
        // Nothing else is left in the folder.
        EXPECT_LE(folder.CountAndRemove(name), 1u);
    }
    machine.Close();
}

INSTANTIATE_TEST_SUITE_P(Owners, ImageSaveOwnerTest, ::testing::ValuesIn(::Testing::kOwnerCases),
                         [](const ::testing::TestParamInfo<OwnerCase>& info) {
                             return ::Testing::CaseName(info.param.name);
                         });

}  // namespace
