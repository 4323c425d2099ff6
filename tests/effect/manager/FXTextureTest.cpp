/*
 * Checks how the effect manager turns a folder and a bare texture name into a texture: which file
 * extension wins, what a missing or unusable path gives, and how the manager's name hash shares
 * and forgets textures. Each test writes small generated PNG, BMP or DDS files into a scratch
 * folder and asks the FX built in SetUp for a texture. It then reads the loaded width back through
 * Width, so a distinct width per file shows which file was read, and 0 shows that nothing was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "effect/manager/FX.h"
#include "effect/manager/Texture.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/HashInterface.h"
#include "effect/runtime/render/RenderContext.h"
#include "tests/platform/graphics/GraphicsFixture.h"
#include "tests/platform/graphics/image/ImageFixtures.h"
#include "tools/bytewriter/ScratchFolder.h"

namespace Orrery {
namespace {

// Only the size differs between calls, and the loaded width it yields is how a test tells which
// file was read.
std::vector<std::uint8_t> Png(std::uint32_t size)
{
    ImageFixtures::PngSpec png;
    png.width = size;
    png.height = size;
    png.colorType = 2;  // RGB
    png.rows.assign(size, std::vector<std::uint8_t>(size * 3, 0x80));
    return ImageFixtures::WritePng(png);
}

// The size is signed to match the bitmap spec's fields; the casts give the row count and the
// 3-bytes-per-pixel row length as size_t.
std::vector<std::uint8_t> Bmp(std::int32_t size)
{
    ImageFixtures::BmpSpec bmp;
    bmp.width = size;
    bmp.height = size;
    bmp.rows.assign(static_cast<std::size_t>(size), std::vector<std::uint8_t>(static_cast<std::size_t>(size) * 3, 0x40));
    return ImageFixtures::WriteBmp(bmp);
}

std::vector<std::uint8_t> Dds(std::uint32_t size)
{
    ImageFixtures::DdsSpec dds;
    dds.width = size;
    dds.height = size;
    // Eight bytes per 4x4 block, with each edge rounded up to whole blocks: size 4 gives 8 bytes,
    // size 5 gives 8*2*2 = 32.
    dds.dataBytes = 8 * ((size + 3) / 4) * ((size + 3) / 4);
    return ImageFixtures::WriteDds(dds);
}

// Widens each byte to one UTF-16 unit, which keeps the meaning only for ASCII text.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class FXTextureTest : public GX4::Testing::GraphicsFixture {
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        fx_ = std::static_pointer_cast<FX>(FX::Create());
        ASSERT_TRUE(fx_->Initialize(graphics_, false));
    }
    void TearDown() override
    {
        // The manager, which was handed graphics_ in SetUp, is released before the fixture tears
        // the graphics down.
        fx_.reset();
        GraphicsFixture::TearDown();
    }

    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        // Parent folders are made first so names with subfolders, such as "a/both.dds" or the
        // long-path folders, can be written; an empty path from Write fails the test, naming the
        // file.
        std::filesystem::create_directories(std::filesystem::path(scratch_.Path(name)).parent_path());
        ASSERT_FALSE(scratch_.Write(name, bytes).empty()) << name;
    }
    // The trailing "/" lets folder and name join into one path.
    std::u16string Folder(const std::string& sub) { return Wide(scratch_.Path(sub) + "/"); }
    std::shared_ptr<Texture> Create(const std::string& folder, const std::string& name)
    {
        // The tests expect a non-null handle even when no file matches; such a handle reports
        // width 0.
        return std::static_pointer_cast<Texture>(fx_->CreateTexture(Folder(folder), Wide(name)));
    }
    // Gives 0 both for a handle with no device texture and for a failed level query, so 0 stands
    // for "nothing loaded".
    static UINT Width(const Texture& texture)
    {
        D3DSURFACE_DESC desc{};
        if (!texture.Get() || FAILED(texture.Get()->GetLevelDesc(0, &desc))) {
            return 0;
        }
        return desc.Width;
    }

    Fixture::ScratchFolder scratch_{std::string(VIREO_BINARY_DIR) + "/test-scratch/fx-texture"};
    std::shared_ptr<FX> fx_;
};

// The width of each file tells which one was taken: .dds before .png before .bmp.
TEST_F(FXTextureTest, ExtensionsAreTriedInOrder)
{
    // Expected widths: "both" has a DDS of 4 and a PNG of 1, so 4 means the DDS won; "pngbmp" has
    // a PNG of 1 and a BMP of 2, so 1 means the PNG won.
    Write("a/both.dds", Dds(4));
    Write("a/both.png", Png(1));
    Write("a/pngonly.png", Png(1));
    Write("a/pngbmp.png", Png(1));
    Write("a/pngbmp.bmp", Bmp(2));
    Write("a/bmponly.bmp", Bmp(2));
    const struct {
        const char* name;
        UINT width;
    } cases[] = {{"both", 4}, {"pngonly", 1}, {"pngbmp", 1}, {"bmponly", 2}, {"none", 0}};
    for (const auto& c : cases) {
        const std::shared_ptr<Texture> texture = Create("a", c.name);
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(Width(*texture), c.width) << c.name;
        // Even "none", which loads nothing, is expected to be registered in the name hash while
        // its handle lives.
        EXPECT_TRUE(pfx::Environment::Get().textureNames->Contains(Wide(c.name))) << c.name;
    }
}

TEST_F(FXTextureTest, AMissingTextureBindsNothing)
{
    const std::shared_ptr<Texture> texture = Create("a", "missing");
    ASSERT_NE(texture, nullptr);
    // Clearing the shared context first means a null slot after Bind comes from this Bind.
    pfx::RenderContext::Get().Reset();
    texture->Bind(0, fx_->GetDrawInfo());
    EXPECT_EQ(pfx::RenderContext::Get().textureSlots[0], nullptr);
}

TEST_F(FXTextureTest, TheNameAloneIsTheKey)
{
    Write("a/same.png", Png(1));
    Write("b/same.png", Png(2));
    const std::shared_ptr<Texture> first = Create("a", "same");
    const std::shared_ptr<Texture> second = Create("b", "same");
    // The second call, from another folder, is expected to return the handle already registered
    // under "same" and never read b/same.png, so the width stays the 1 from folder a.
    EXPECT_EQ(first, second);
    EXPECT_EQ(Width(*second), 1u);
}

TEST_F(FXTextureTest, AReleasedTextureLeavesTheHashAndLoadsAgain)
{
    Write("a/spark.png", Png(1));
    pfx::HashInterface& names = *pfx::Environment::Get().textureNames;
    std::shared_ptr<Texture> texture = Create("a", "spark");
    // The hash is compared against the address of the HandleBase subobject, which under multiple
    // inheritance need not equal the Texture address.
    EXPECT_EQ(names.Find(u"spark", 0),
              reinterpret_cast<std::uintptr_t>(static_cast<pfx::texture::HandleBase*>(texture.get())));
    // Dropping the test's only reference is expected to unregister the name; the rewritten file
    // then has width 2, so a width of 2 after the new Create proves the file was read again.
    texture.reset();
    EXPECT_FALSE(names.Contains(u"spark"));
    Write("a/spark.png", Png(2));
    texture = Create("a", "spark");
    EXPECT_EQ(Width(*texture), 2u);
    EXPECT_TRUE(names.Contains(u"spark"));
}

// Paths of more than 259 bytes count as missing rather than being cut.
TEST_F(FXTextureTest, APathLongerThan259BytesIsMissing)
{
    // Path(sub) + "/" + four letters + ".png": the folder part is Path("x") less its "x".
    const std::size_t fixed = scratch_.Path("x").size() - 1 + std::string("/fits.png").size();
    // Keeps the filler at least 10 letters long; for example, if Path("x") is 41 bytes, fixed is
    // 40 + 9 = 49 and fits gets 210 letters.
    ASSERT_LT(fixed, 250u);
    // Path(fits) + "/fits.png" is fixed + (259 - fixed) = 259 bytes; the tooLong path is one byte
    // more.
    const std::string fits(259 - fixed, 'l');
    const std::string tooLong(260 - fixed, 'l');
    Write(fits + "/fits.png", Png(1));
    Write(tooLong + "/long.png", Png(1));
    EXPECT_EQ(Width(*Create(fits, "fits")), 1u);
    EXPECT_EQ(Width(*Create(tooLong, "long")), 0u);
}

TEST_F(FXTextureTest, ANameThatHasNoCodePage932FormIsMissing)
{
    Write("a/x.png", Png(1));
    // A lone high surrogate ahead of the name leaves the folder with no code page 932 form, so the
    // file a/x.png must not be found.
    const std::u16string unpaired = Folder("a") + u"\xD800" + u"x";
    EXPECT_EQ(Width(*std::static_pointer_cast<Texture>(fx_->CreateTexture(unpaired, u"x"))), 0u);
}

}  // namespace
}  // namespace Orrery
