#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/script/ScriptMachine.h"
#include "tests/support/CaseName.h"
#include "tests/support/NonTextPaths.h"
#include "tests/support/PictureReaders.h"
#include "tests/zan/support/BackendFixture.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/InlineImageText.h"

namespace {

// A script gives an image resource a texture through its inline image text and saves it in
// every file format; readers other than the program's own read each file back.
constexpr int kSide = 16;  // one JPEG unit of one colour
const char* const kFiles[] = {"p.bmp", "p.jpg", "p.tga", "p.png", "p.dds", "p.ppm", "p.dib", "p.hdr", "p.pfm"};
// Format numbers of no known file format, as a script writes them.
const char* const kUnknownFormats[] = {"9", "-1", "0x100000003", "0x100000000", "-0x100000000 + 3"};

struct SavedTextureCase {
    const char* name;
    int format;
    std::vector<std::uint8_t> texel;  // one texel as the texture holds it
    std::array<int, 4> rgba;          // what it shows, 0..255
    std::vector<std::uint32_t> ddsMasks;  // red, green, blue, alpha in the DDS header
};

const SavedTextureCase kCases[] = {
    {"A8R8G8B8", 21, {0x90, 0x60, 0x30, 0x80}, {0x30, 0x60, 0x90, 0x80}, {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}},
    // 4 bits a channel: A 8, R C, G 6, B 3 widen to 0x88, 0xCC, 0x66, 0x33.
    {"A4R4G4B4", 26, {0x63, 0x8C}, {0xCC, 0x66, 0x33, 0x88}, {0xF00u, 0xF0u, 0xFu, 0xF000u}},
};

class ImageSaveScriptTest : public Zan::Testing::BackendFixture,
                            public ::testing::WithParamInterface<SavedTextureCase> {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() / ("zan-image-save-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
        BackendFixture::TearDown();
    }

    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

std::shared_ptr<Zan::ImageResource> MakeImage()
{
    auto* object = new Zan::ImageResource;
    std::shared_ptr<Zan::Resource> handle = object->GetSelf();
    Zan::ReleaseReference(object);
    return std::static_pointer_cast<Zan::ImageResource>(handle);
}

TEST_P(ImageSaveScriptTest, EveryFileFormatSavesAndReadsBack)
{
    const SavedTextureCase& texture = GetParam();
    std::vector<std::uint8_t> level;
    for (int i = 0; i < kSide * kSide; ++i)
        level.insert(level.end(), texture.texel.begin(), texture.texel.end());
    const std::string text = std::to_string(kSide) + "," + std::to_string(kSide) + "," + std::to_string(texture.format) +
                             "," + Zan::EncodeBase64(level.data(), level.size());

    ::Testing::ScriptMachine machine;
    auto image = MakeImage();
    Sqrat::Object root = Sqrat::RootTable(machine.Vm());
    ASSERT_EQ(image->BindToTableByName(root, "image"), S_OK);
    std::string script = "restored <- image.RestoreBase64(\"" + text + "\"); saved <- \"\";";
    for (int format = 0; format < 9; ++format)
        script += "saved += image.SaveTexture(\"" + std::string(kFiles[format]) + "\", " + std::to_string(format) +
                  ") ? \"1\" : \"0\";";
    // File formats the writer does not know are refused, and nothing is written; a number
    // beyond 32 bits is one of them, whatever its low bits say.
    script += "refused <- \"\";";
    for (std::size_t i = 0; i < std::size(kUnknownFormats); ++i)
        script += "refused += image.SaveTexture(\"u" + std::to_string(i) + ".png\", " + kUnknownFormats[i] +
                  ") ? \"1\" : \"0\";";
    ASSERT_EQ(machine.Run(script), "");
    EXPECT_EQ(machine.Root("restored"), "true");
    EXPECT_EQ(machine.Root("saved"), "111111111");
    EXPECT_EQ(machine.Root("refused"), std::string(std::size(kUnknownFormats), '0'));
    for (std::size_t i = 0; i < std::size(kUnknownFormats); ++i)
        EXPECT_FALSE(std::filesystem::exists("u" + std::to_string(i) + ".png")) << kUnknownFormats[i];

    const std::vector<std::pair<int, int>> centre = {{kSide / 2, kSide / 2}};
    for (int format = 0; format < 9; ++format) {
        SCOPED_TRACE(kFiles[format]);
        if (format == 7 || format == 8) {
            ::Testing::FloatPicture picture;
            ASSERT_TRUE(format == 7 ? ::Testing::ReadRadiance(kFiles[format], picture)
                                    : ::Testing::ReadFloatMap(kFiles[format], picture));
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(picture.At(kSide / 2, kSide / 2, c), texture.rgba[c] / 255.0f, 0.01f);
            continue;
        }
        if (format == 4) {
            // The header keeps the texture's own format, and the texels follow unchanged.
            std::ifstream in(kFiles[format], std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            ASSERT_EQ(bytes.size(), 128 + level.size());
            for (std::size_t i = 0; i < texture.ddsMasks.size(); ++i) {
                const std::uint8_t* mask = bytes.data() + 92 + 4 * i;
                EXPECT_EQ(mask[0] | mask[1] << 8 | mask[2] << 16 | static_cast<std::uint32_t>(mask[3]) << 24,
                          texture.ddsMasks[i]);
            }
            EXPECT_TRUE(std::equal(level.begin(), level.end(), bytes.begin() + 128));
            if (texture.format != 21)
                continue;  // the imaging library reads 32-bit DDS pixels only
        }
        const ::Testing::SampledPicture picture = ::Testing::ReadWithImagingLibrary(kFiles[format], centre);
        ASSERT_EQ(picture.error, "");
        const int tolerance = format == 1 ? 6 : 0;
        for (int c = 0; c < 4; ++c) {
            const int expected = c == 3 && !picture.alpha ? 255 : texture.rgba[c];
            EXPECT_NEAR(picture.samples[0][c], expected, tolerance) << "channel " << c;
        }
    }
    machine.Close();
}

INSTANTIATE_TEST_SUITE_P(Textures, ImageSaveScriptTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SavedTextureCase>& info) {
                             return ::Testing::CaseName(info.param.name);
                         });

class SaveTextureNonTextPathTest : public Zan::Testing::BackendFixture,
                                   public ::testing::WithParamInterface<::Testing::NonTextPath> {};

// SaveTexture given a value that is no text where the file name belongs writes no file under its
// string form and answers false; LoadTexture's folder is read the same way.
TEST_P(SaveTextureNonTextPathTest, WritesNoFileAndAnswersFalse)
{
    const ::Testing::ScratchCurrentFolder folder("zan-image-path");
    const std::string value = GetParam().script;
    ::Testing::ScriptMachine machine;
    auto image = MakeImage();
    Sqrat::Object root = Sqrat::RootTable(machine.Vm());
    ASSERT_EQ(image->BindToTableByName(root, "image"), S_OK);
    const std::string level = Zan::EncodeBase64(std::vector<std::uint8_t>(4 * 4 * 4, 0x80).data(), 4 * 4 * 4);
    ASSERT_EQ(machine.Run("restored <- image.RestoreBase64(\"4,4,21," + level + "\");"
                          "saved <- image.SaveTexture(" + value + ", 3);"
                          "loaded <- image.LoadTexture(" + value + ");"),
              "");
    EXPECT_EQ(machine.Root("restored"), "true");
    EXPECT_EQ(machine.Root("saved"), "false");
    EXPECT_EQ(machine.Root("loaded"), "false");
    EXPECT_EQ(folder.Entries(), "");
    machine.Close();
}

INSTANTIATE_TEST_SUITE_P(Values, SaveTextureNonTextPathTest, ::testing::ValuesIn(::Testing::kNonTextPaths),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
