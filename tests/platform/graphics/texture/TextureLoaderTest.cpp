/*
 * Drives the texture loader against a scratch folder and a test device, checking what
 * LoadPackageTexture and LoadTextureFromFile return for archives, disk files, palettes, device
 * caps, compressed mips and broken input. The fixture keeps one TextureCache and one SizeAdjuster
 * for every load in a test, so repeated loads show the cache's sharing rule. A path whose texture
 * is still held returns the same resource, and one whose handles were all dropped is read from the
 * file again. Pixel checks lock mip level 0 and read 32-bit texels, and memory checks use the
 * counting allocator's live byte total.
 */
#include "platform/graphics/texture/TextureLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/factory/D3D9Resource.h"
#include "platform/graphics/image/Image.h"
#include "platform/graphics/texture/D3DXTexture.h"
#include "platform/graphics/texture/TextureCache.h"
#include "tests/host/d3d9/DeviceFixture.h"
#include "tests/platform/graphics/image/ImageFixtures.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/PackedFolder.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/gxbm/PackedImageWriter.h"
#include "tests/support/CaseName.h"

namespace GX4 {
namespace {

// Texels read back from A8R8G8B8 textures carry alpha in the top byte; SolidBmp(..., 0xFF, 0, 0)
// produces kBlue and SolidBmp(..., 0, 0, 0xFF) produces kRed.
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kRed = 0xFFFF0000u;

// A 24-bit BMP of one colour (blue, green, red bytes).
std::vector<std::uint8_t> SolidBmp(std::int32_t width, std::int32_t height, std::uint8_t b, std::uint8_t g,
                                   std::uint8_t r)
{
    // Each of the height rows holds width copies of the b, g, r triple, so a 3 x 5 call gives five
    // rows of nine bytes.
    ImageFixtures::BmpSpec recipe;
    recipe.bits = 24;
    recipe.width = width;
    recipe.height = height;
    std::vector<std::uint8_t> row;
    for (std::int32_t x = 0; x < width; ++x)
        row.insert(row.end(), {b, g, r});
    recipe.rows.assign(static_cast<std::size_t>(height), row);
    return ImageFixtures::WriteBmp(recipe);
}

// A 2 x 2 8-bit BMP whose every pixel is index 1.
std::vector<std::uint8_t> IndexedBmp()
{
    ImageFixtures::BmpSpec recipe;
    recipe.bits = 8;
    recipe.width = 2;
    recipe.height = 2;
    // All 256 table entries are zero, so any colour seen after loading comes from the Palette
    // passed to the loader, not from the file.
    recipe.colorTable.assign(256 * 4, 0);
    recipe.rows.assign(2, std::vector<std::uint8_t>{1, 1});
    return ImageFixtures::WriteBmp(recipe);
}

// Only entry 1 is set, which is the index every pixel of IndexedBmp uses.
Palette OnePalette(std::uint32_t entry1)
{
    Palette palette;
    palette.format = 32;
    palette.entries32[1] = entry1;
    return palette;
}

// Reads the 4 bytes at (x, y) of mip level 0, stepping rows by the locked pitch rather than by
// width * 4. A null texture or a failed lock returns 0, the same value as a transparent black
// texel.
std::uint32_t Texel(IDirect3DTexture9* texture, UINT x, UINT y)
{
    D3DLOCKED_RECT locked{};
    if (!texture || FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    texture->UnlockRect(0);
    return value;
}

D3DSURFACE_DESC LevelDesc(IDirect3DTexture9* texture)
{
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    return desc;
}

class TextureLoaderTest : public Host::Testing::DeviceFixture {
protected:
    // Turns name into a full path inside the scratch folder and loads it with no filtering; the
    // four optional outputs receive texture width, texture height, image width and image height,
    // in that order.
    TextureHandle Load(const std::string& name, const Palette* palette = nullptr, std::uint32_t* textureWidth = nullptr,
                       std::uint32_t* textureHeight = nullptr, std::uint32_t* imageWidth = nullptr,
                       std::uint32_t* imageHeight = nullptr)
    {
        return LoadPackageTexture(device_, cache_, adjuster_, folder_.Path(name).c_str(), palette, D3DX_FILTER_NONE,
                                  textureWidth, textureHeight, imageWidth, imageHeight);
    }

    Fixture::ScratchFolder folder_{VIREO_BINARY_DIR "/test-output/texture-loader"};
    TextureCache cache_;
    // Default-constructed here; TextureCapsTest replaces it with the adjuster chosen for its caps
    // before it loads anything.
    SizeAdjuster adjuster_;
};

// Documents name their pictures by the absolute path of the archive member. Every later load of
// the picture, under that name or any other spelling the archive takes for it, is the texture
// the first load made: the memory of one picture, not one per load.
TEST_F(TextureLoaderTest, APictureInAnArchiveIsDecodedOnceWhateverNameFindsIt)
{
    // At 512 x 512 x 4 bytes the decoded picture needs at least 1,048,576 bytes, so one extra
    // decoded copy would clearly break the memory bound checked below.
    constexpr std::int32_t kSide = 512;
    std::filesystem::create_directories(folder_.Path("game/data"));
    folder_.Write("game/data/pic.bmp", SolidBmp(kSide, kSide, 0xFF, 0, 0));
    TestSupport::PackedFolder packed(folder_.Path("game"), folder_.Path("game/game.pak"));
    ASSERT_EQ(packed.Error(), "");
    const TestSupport::PackedFolder::Published published(packed);
    // The member, not the loose file beside the archive, is what loads.
    folder_.Write("game/data/pic.bmp", SolidBmp(2, 2, 0, 0, 0xFF));

    auto load = [this](const std::string& path) {
        return LoadPackageTexture(device_, cache_, adjuster_, path.c_str(), nullptr, D3DX_FILTER_NONE, nullptr,
                                  nullptr, nullptr, nullptr);
    };
    const std::string absolute = folder_.Path("game/data/pic.bmp");
    const std::size_t before = TestSupport::LiveBytes();
    const TextureHandle first = load(absolute);
    ASSERT_NE(first.resource->Get(), nullptr);
    // A width of 512 shows the archive member was read, because the loose file now holds a 2 x 2
    // picture.
    ASSERT_EQ(LevelDesc(first.resource->Get()).Width, static_cast<UINT>(kSide));
    // LiveBytes counts allocations still alive, so this difference is everything the first load
    // keeps, cache entry included.
    const std::size_t onePicture = TestSupport::LiveBytes() - before;
    ASSERT_GE(onePicture, std::size_t{kSide} * kSide * 4);

    std::vector<TextureHandle> later;
    // Five more loads: the same absolute path twice, a path relative to the archive root, a
    // backslash spelling in mixed case, and the absolute path with upper-case directories; each
    // must give the first resource.
    for (const std::string& name : {absolute, absolute, std::string("data/pic.bmp"), std::string("DATA\\Pic.BMP"),
                                    folder_.Path("game/DATA/PIC.bmp")}) {
        later.push_back(load(name));
        EXPECT_EQ(later.back().resource, first.resource) << name;
    }
    const std::size_t held = TestSupport::LiveBytes() - before;
    // If onePicture were exactly 1,048,576 bytes the limit would be 1,179,648, so all six loads
    // together may hold at most an eighth more than one decode, while a second decoded copy would
    // double it.
    EXPECT_LT(held, onePicture + onePicture / 8) << held << " bytes held for " << later.size() + 1
                                                 << " loads of a picture of " << onePicture << " bytes";
}

TEST(TextureHandleTest, AnEmptyHandleHoldsTheSharedResourceWithoutTexture)
{
    // Default-constructed handles all point at one resource object with no texture, so resource
    // itself is not null and resource->Get() can be called directly, as the failure checks below
    // do.
    const TextureHandle first;
    const TextureHandle second;
    ASSERT_NE(first.resource, nullptr);
    EXPECT_EQ(first.resource, second.resource);
    EXPECT_EQ(first.resource->Get(), nullptr);
    EXPECT_EQ(first.graphics, nullptr);
}

TEST_F(TextureLoaderTest, ASecondLoadWhileAliveIsTheSameResourceAndAFreedOneIsReadAgain)
{
    // A 4 x 2 blue picture; rewriting it later as 8 x 8 red tells a cached answer apart from a
    // fresh read.
    folder_.Write("same.bmp", SolidBmp(4, 2, 0xFF, 0, 0));
    TextureHandle first = Load("same.bmp");
    ASSERT_NE(first.resource->Get(), nullptr);
    EXPECT_EQ(first.graphics, nullptr);

    // The file changes, but the live texture is what a load gives.
    folder_.Write("same.bmp", SolidBmp(8, 8, 0, 0, 0xFF));
    std::uint32_t imageWidth = 0;
    std::uint32_t textureWidth = 0;
    TextureHandle second = Load("same.bmp", nullptr, &textureWidth, nullptr, &imageWidth);
    EXPECT_EQ(second.resource, first.resource);
    // Both widths come out as 4 because the live cache entry answers, not the rewritten file.
    EXPECT_EQ(textureWidth, 4u);
    EXPECT_EQ(imageWidth, 4u);
    // A leading "./" names the same entry.
    const std::string dotted = "./" + folder_.Path("same.bmp");
    EXPECT_EQ(LoadPackageTexture(device_, cache_, adjuster_, dotted.c_str(), nullptr, D3DX_FILTER_NONE, nullptr,
                                 nullptr, nullptr, nullptr)
                  .resource,
              first.resource);

    // Dropping both handles releases the entry's texture, so the next load decodes the 8 x 8 red
    // file and reports its new size.
    first = TextureHandle{};
    second = TextureHandle{};
    TextureHandle reloaded = Load("same.bmp", nullptr, &textureWidth, nullptr, &imageWidth);
    ASSERT_NE(reloaded.resource->Get(), nullptr);
    EXPECT_EQ(textureWidth, 8u);
    EXPECT_EQ(imageWidth, 8u);
    EXPECT_EQ(Texel(reloaded.resource->Get(), 0, 0), kRed);
}

TEST_F(TextureLoaderTest, AnIndexedImageIsDecodedAgainWithEveryPalette)
{
    folder_.Write("indexed.bmp", IndexedBmp());
    const Palette blue = OnePalette(kBlue);
    const Palette red = OnePalette(kRed);
    // The palette is part of what identifies a decoded texture: the same file with two palettes
    // gives two resources, each with its own colour at pixel (1, 1).
    TextureHandle withBlue = Load("indexed.bmp", &blue);
    TextureHandle withRed = Load("indexed.bmp", &red);
    ASSERT_NE(withBlue.resource->Get(), nullptr);
    ASSERT_NE(withRed.resource->Get(), nullptr);
    EXPECT_NE(withBlue.resource, withRed.resource);
    EXPECT_EQ(Texel(withBlue.resource->Get(), 1, 1), kBlue);
    EXPECT_EQ(Texel(withRed.resource->Get(), 1, 1), kRed);
    // A 16-bit palette gives a 16-bit texture.
    Palette sixteen;
    sixteen.format = 16;
    // With a 16-bit palette the texel size changes, so Texel's 4-byte read does not apply and only
    // the level format is checked.
    EXPECT_EQ(LevelDesc(Load("indexed.bmp", &sixteen).resource->Get()).Format, D3DFMT_A1R5G5B5);
}

// One device caps value and the texture size the loader should choose for a 100 x 30 image under
// it.
struct CapsCase {
    DWORD textureCaps;
    std::uint32_t width;
    std::uint32_t height;
};

class TextureCapsTest : public TextureLoaderTest, public ::testing::WithParamInterface<CapsCase> {};

TEST_P(TextureCapsTest, TheTextureSizeFollowsTheCapsAndTheImageSizeStays)
{
    // ChooseSizeAdjuster turns the caps bits into the sizing rule the loader applies through
    // adjuster_.
    adjuster_ = D3D9Resource::ChooseSizeAdjuster(GetParam().textureCaps);

    folder_.Write("odd.bmp", SolidBmp(100, 30, 0xFF, 0, 0));
    std::uint32_t size[4] = {};
    TextureHandle handle = Load("odd.bmp", nullptr, &size[0], &size[1], &size[2], &size[3]);
    ASSERT_NE(handle.resource->Get(), nullptr);
    EXPECT_EQ(size[0], GetParam().width);
    EXPECT_EQ(size[1], GetParam().height);
    EXPECT_EQ(size[2], 100u);
    EXPECT_EQ(size[3], 30u);
    EXPECT_EQ(LevelDesc(handle.resource->Get()).Width, GetParam().width);
    EXPECT_EQ(handle.resource->imageWidth, 100u);
    // The enlarged area stays transparent black; the image sits at the top left.
    EXPECT_EQ(Texel(handle.resource->Get(), 99, 29), kBlue);
    // Only with caps 0 does the texture match the image, making the far corner a picture pixel;
    // under the other caps it lies in the padding, which reads 0.
    EXPECT_EQ(Texel(handle.resource->Get(), GetParam().width - 1, GetParam().height - 1),
              GetParam().textureCaps == 0 ? kBlue : 0u);
}

// Caps 0 keeps 100 x 30; POW2 rounds each side up to 128 x 32; adding SQUAREONLY makes both sides
// 128; SQUAREONLY alone squares to the longer side without rounding, 100 x 100.
INSTANTIATE_TEST_SUITE_P(Caps, TextureCapsTest,
                         ::testing::Values(CapsCase{0, 100, 30}, CapsCase{D3DPTEXTURECAPS_POW2, 128, 32},
                                           CapsCase{D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 128, 128},
                                           CapsCase{D3DPTEXTURECAPS_SQUAREONLY, 100, 100}),
                         [](const ::testing::TestParamInfo<CapsCase>& info) {
                             return ::Testing::CaseName("caps", info.param.textureCaps);
                         });

TEST_F(TextureLoaderTest, APackedBitmapOfFormat24BecomesAnA8R8G8B8Texture)
{
    // Two pixels of four bytes each; read as little-endian words the first is 0x80FF0000 and the
    // second 0xFF0000FF, so the bytes keep their order and the fourth one becomes alpha.
    const std::vector<std::uint8_t> pixels = {0x00, 0x00, 0xFF, 0x80, 0xFF, 0x00, 0x00, 0xFF};
    folder_.Write("packed.gxbm", Fixture::WritePackedImage(24, 2, 1, 2, pixels));
    TextureHandle handle = Load("packed.gxbm");
    ASSERT_NE(handle.resource->Get(), nullptr);
    EXPECT_EQ(LevelDesc(handle.resource->Get()).Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(Texel(handle.resource->Get(), 0, 0), 0x80FF0000u);
    EXPECT_EQ(Texel(handle.resource->Get(), 1, 0), kBlue);
}

TEST_F(TextureLoaderTest, ADxtFileUploadsEveryMipLevel)
{
    ImageFixtures::DdsSpec recipe;
    recipe.fourCC = "DXT1";
    recipe.width = 16;
    recipe.height = 8;
    recipe.mipCount = 3;
    recipe.mipCountFlag = true;
    // DXT1 stores 8 bytes per 4 x 4 block: 16 x 8 is 4 x 2 blocks, 8 x 4 is 2 x 1, and 4 x 2 still
    // takes one block, so the three levels need 11 blocks or 88 bytes.
    recipe.dataBytes = (4 * 2 + 2 * 1 + 1 * 1) * 8;
    folder_.Write("mips.dds", ImageFixtures::WriteDds(recipe));
    std::uint32_t size[4] = {};
    TextureHandle handle = Load("mips.dds", nullptr, &size[0], &size[1], &size[2], &size[3]);
    IDirect3DTexture9* texture = handle.resource->Get();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 3u);
    EXPECT_EQ(LevelDesc(texture).Format, D3DFMT_DXT1);
    EXPECT_EQ(size[0], 16u);
    EXPECT_EQ(size[3], 8u);
    // The second level holds the file's second run of blocks.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Level 0 takes 4 x 2 blocks of 8 bytes, so level 1 starts 64 bytes into the data, and 64 is
    // the byte expected at its start.
    EXPECT_EQ(static_cast<const std::uint8_t*>(locked.pBits)[0], 4 * 2 * 8);
    texture->UnlockRect(1);
    // A compressed file goes through the cache like any other, so a second load while the handle
    // lives returns the same resource.
    EXPECT_EQ(Load("mips.dds").resource, handle.resource);
}

TEST_F(TextureLoaderTest, BrokenFilesOfEveryFormGiveTheEmptyHandle)
{
    // Each file is broken differently: the cube DDS, a DDS with an RGBA fourCC, a 64 x 64 DDS with
    // 16 data bytes, a BMP cut to 200 bytes, a packed image claiming 4000 x 4000 with three pixel
    // bytes, one with none, a bare four-byte header and an empty file.
    std::vector<std::vector<std::uint8_t>> files;
    ImageFixtures::DdsSpec cube;
    cube.width = cube.height = 4;
    cube.caps2 = 0x200;
    cube.dataBytes = 8 * 6;
    files.push_back(ImageFixtures::WriteDds(cube));
    ImageFixtures::DdsSpec uncompressed;
    uncompressed.fourCC = "RGBA";
    uncompressed.width = uncompressed.height = 4;
    uncompressed.dataBytes = 64;
    files.push_back(ImageFixtures::WriteDds(uncompressed));
    ImageFixtures::DdsSpec truncated;
    truncated.width = truncated.height = 64;
    truncated.dataBytes = 16;
    files.push_back(ImageFixtures::WriteDds(truncated));
    std::vector<std::uint8_t> shortBmp = SolidBmp(64, 64, 1, 2, 3);
    shortBmp.resize(200);
    files.push_back(shortBmp);
    files.push_back(Fixture::WritePackedImage(32, 4000, 4000, 4000, {1, 2, 3}));
    files.push_back(Fixture::WritePackedImage(32, 2, 2, 2, {}));
    files.push_back({'G', 'X', 'B', 'M'});
    files.push_back({});
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = "broken" + std::to_string(i);
        folder_.Write(name, files[i]);
        TextureHandle handle = Load(name);
        EXPECT_EQ(handle.resource->Get(), nullptr) << "file " << i;
    }
    // A missing file and a null path also come back as the empty handle rather than failing the
    // call.
    EXPECT_EQ(Load("missing.bmp").resource->Get(), nullptr);
    EXPECT_EQ(LoadPackageTexture(device_, cache_, adjuster_, nullptr, nullptr, D3DX_FILTER_NONE, nullptr, nullptr,
                                 nullptr, nullptr)
                  .resource->Get(),
              nullptr);
}

TEST_F(TextureLoaderTest, ADiskFileKeepsItsOwnSizeAndIsNotCached)
{
    const std::string path = folder_.Write("disk.bmp", SolidBmp(3, 5, 0, 0, 0xFF));
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Unlike the package loader, this reports the file's own 3 x 5 size with no adjuster involved.
    TextureHandle first = LoadTextureFromFile(device_, path.c_str(), &width, &height);
    ASSERT_NE(first.resource->Get(), nullptr);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 5u);
    EXPECT_EQ(Texel(first.resource->Get(), 2, 4), kRed);
    // Disk loads are not shared: a second load makes a new resource even while the first is alive.
    EXPECT_NE(LoadTextureFromFile(device_, path.c_str(), nullptr, nullptr).resource, first.resource);
    EXPECT_EQ(LoadTextureFromFile(device_, folder_.Path("none.bmp").c_str(), &width, &height).resource->Get(),
              nullptr);
}

TEST_F(TextureLoaderTest, TheGameAndWorkerThreadsShareTheCache)
{
    for (int i = 0; i < 8; ++i)
        folder_.Write("shared" + std::to_string(i) + ".bmp", SolidBmp(4, 4, 0, 0xFF, 0xFF));
    // Each thread keeps what it loaded, so both must end with the same resource for a path.
    auto loadAll = [&](std::vector<TextureHandle>& kept) {
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 8; ++i) {
                TextureHandle handle = Load("shared" + std::to_string(i) + ".bmp");
                if (round == 19)
                    kept.push_back(handle);
            }
        }
    };
    std::vector<TextureHandle> game;
    std::vector<TextureHandle> worker;
    std::thread workerThread([&] { loadAll(worker); });
    loadAll(game);
    workerThread.join();
    ASSERT_EQ(game.size(), worker.size());
    for (std::size_t i = 0; i < game.size(); ++i) {
        EXPECT_NE(game[i].resource->Get(), nullptr);
        EXPECT_EQ(game[i].resource, worker[i].resource) << i;
    }
}

}  // namespace
// Stress (run it under the ThreadSanitizer build): the worker and the game thread load the same
// paths at once while handles come and go; a path whose texture lives gives that texture.
TEST_F(TextureLoaderTest, WorkerAndGameThreadLoadTheSamePathsAtOnce)
{
    constexpr int kPaths = 4;
    constexpr int kRounds = 40;
    std::vector<std::string> names;
    for (int i = 0; i < kPaths; ++i) {
        names.push_back("shared" + std::to_string(i) + ".bmp");
        // The four paths get blue levels 0, 40, 80 and 120, so each is a distinct picture.
        folder_.Write(names.back(), SolidBmp(4, 4, static_cast<std::uint8_t>(i * 40), 0, 0));
    }
    // One held handle per path keeps every entry alive through the first phase, so every
    // concurrent load must return exactly that resource.
    std::vector<TextureHandle> held;
    for (const std::string& name : names)
        held.push_back(Load(name));
    // Atomic because both threads increment it; it counts empty results and, while handles are
    // held, results that differ from the held resource.
    std::atomic<int> wrong{0};
    auto loadAll = [&](bool keepHeld) {
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kPaths; ++i) {
                const TextureHandle handle = Load(names[static_cast<std::size_t>(i)]);
                if (handle.resource->Get() == nullptr)
                    ++wrong;
                if (keepHeld && handle.resource != held[static_cast<std::size_t>(i)].resource)
                    ++wrong;
            }
        }
    };
    std::thread worker([&] { loadAll(true); });
    loadAll(true);
    worker.join();
    EXPECT_EQ(wrong, 0);

    // Without a held handle the entries come and go under both threads.
    held.clear();
    // With nothing held, an entry can be freed whenever the last handle to it goes out of scope,
    // so this phase checks only that no load comes back empty.
    std::thread secondWorker([&] { loadAll(false); });
    loadAll(false);
    secondWorker.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace GX4
