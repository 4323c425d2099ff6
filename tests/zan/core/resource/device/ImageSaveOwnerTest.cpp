#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "support/script/ScriptMachine.h"
#include "tests/support/CaseName.h"
#include "tests/zan/support/BackendFixture.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/InlineImageText.h"

namespace {

namespace fs = std::filesystem;

// A script saves an image resource's texture over files and folders a plain user set up: a save
// does what the plain write into the file would have done (a read-only file stays, a writable
// file in a read-only folder is written, names up to the file system's limit are taken) and the
// file keeps the mode its owner gave it.

constexpr uid_t kPlainUser = 65534;
constexpr char kEarlier[] = "earlier bytes of the user's own";

struct OwnerCase {
    const char* name;
    int nameLength;      // of the file's name, extension included
    bool earlierFile;    // a file of the name is there before the save
    mode_t fileMode;     // its mode
    mode_t folderMode;   // of the folder it lies in
    bool saves;
};

const OwnerCase kCases[] = {
    {"read-only file", 12, true, 0444, 0755, false},
    {"owner read-only file", 12, true, 0400, 0755, false},
    {"writable file keeps 0640", 12, true, 0640, 0755, true},
    {"writable file keeps 0600", 12, true, 0600, 0755, true},
    {"writable file keeps 0664", 12, true, 0664, 0755, true},
    {"new file", 12, false, 0, 0755, true},
    {"name of 249 bytes", 249, false, 0, 0755, true},
    {"name of 255 bytes", 255, false, 0, 0755, true},
    {"earlier file named in 255 bytes", 255, true, 0640, 0755, true},
    {"name of 256 bytes", 256, false, 0, 0755, false},
    {"writable file in a read-only folder", 12, true, 0644, 0555, true},
    {"read-only file in a read-only folder", 12, true, 0444, 0555, false},
    {"new file in a read-only folder", 12, false, 0, 0555, false},
};

struct Format {
    int number;
    const char* extension;
};
// BMP of an A8R8G8B8 texture is the layout library's own bitmap; the others come from the
// texture writer.
const Format kFormats[] = {{0, ".bmp"}, {2, ".tga"}, {3, ".png"}, {4, ".dds"}};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

mode_t CreationMode()
{
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

// The file-system identity of this thread is a plain user's while it lives, so that permissions
// hold as they do for a player (root passes every check).
class PlainUserFiles {
public:
    PlainUserFiles()
    {
        if (geteuid() != 0)
            return;
        setfsgid(kPlainUser);
        setfsuid(kPlainUser);
        dropped_ = true;
    }
    ~PlainUserFiles()
    {
        if (!dropped_)
            return;
        setfsuid(0);
        setfsgid(0);
    }
    PlainUserFiles(const PlainUserFiles&) = delete;
    PlainUserFiles& operator=(const PlainUserFiles&) = delete;

private:
    bool dropped_ = false;
};

class ImageSaveOwnerTest : public Zan::Testing::BackendFixture, public ::testing::WithParamInterface<OwnerCase> {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("zan-image-owner-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "in");
        fs::current_path(folder_);
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        fs::permissions(folder_ / "in", fs::perms::owner_all);
        fs::remove_all(folder_);
        BackendFixture::TearDown();
    }

    // The files of the case belong to the plain user when the test runs as root.
    void GiveToUser(const fs::path& path)
    {
        if (geteuid() == 0) {
            ASSERT_EQ(lchown(path.c_str(), kPlainUser, kPlainUser), 0) << path;
        }
    }

    fs::path previous_;
    fs::path folder_;
};

TEST_P(ImageSaveOwnerTest, ASaveDoesWhatThePlainWriteWouldHaveDone)
{
    const OwnerCase& c = GetParam();
    if (geteuid() == 0) {
        // setfsuid answers the identity before the call, so the second call tells whether the first took.
        const int before = setfsuid(kPlainUser);
        if (setfsuid(static_cast<uid_t>(before)) != static_cast<int>(kPlainUser))
            GTEST_SKIP() << "runs as root and cannot take a plain user's file-system identity";
    }
    GiveToUser(folder_);
    GiveToUser(folder_ / "in");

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
        const fs::path path = folder_ / "in" / name;
        fs::permissions(folder_ / "in", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
        if (c.earlierFile) {
            std::ofstream(path, std::ios::binary) << kEarlier;
            GiveToUser(path);
            ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        }
        ASSERT_EQ(chmod((folder_ / "in").c_str(), c.folderMode), 0);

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
            EXPECT_TRUE(ReadAll(path) != kEarlier) << "the earlier bytes are still there";
            EXPECT_GT(fs::file_size(path, error), 32u);
            EXPECT_EQ(ModeOf(path), c.earlierFile ? c.fileMode : CreationMode());
        } else if (c.earlierFile) {
            EXPECT_TRUE(ReadAll(path) == kEarlier) << "the earlier bytes are gone";
            EXPECT_EQ(ModeOf(path), c.fileMode);
        } else {
            EXPECT_FALSE(there);
        }
        // Nothing else is left in the folder.
        fs::permissions(folder_ / "in", fs::perms::owner_all);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder_ / "in"))
            left.push_back(entry.path().filename().string());
        EXPECT_LE(left.size(), 1u);
        fs::remove(path, error);
    }
    machine.Close();
}

INSTANTIATE_TEST_SUITE_P(Owners, ImageSaveOwnerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OwnerCase>& info) {
                             return ::Testing::CaseName(info.param.name);
                         });

}  // namespace
