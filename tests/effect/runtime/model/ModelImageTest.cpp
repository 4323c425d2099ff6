/*
 * Checks ModelImage::Create on files from the Fxm fixture writer and its recipes: which inputs it
 * accepts, that every truncation is refused, how unknown command tags are stepped over, and how
 * GetMeshData and a handle expose the last mesh as a surface to sample.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "effect/runtime/data/Random.h"
#include "effect/runtime/model/CommandList.h"
#include "effect/runtime/model/M3dgModelHandle.h"
#include "effect/runtime/model/ModelImage.h"
#include "tools/fxmfile/FxmRecipes.h"

namespace pfx::model {
namespace {

TEST(ModelImageTest, EveryRecipeIsTakenOrRefusedAsMarked)
{
    for (const Fixture::Fxm::Recipe& recipe : Fixture::Fxm::Recipes()) {
        // Create signals refusal by returning null.
        const bool taken = ModelImage::Create(recipe.make()) != nullptr;
        EXPECT_EQ(taken, recipe.valid) << recipe.name;
    }
}

TEST(ModelImageTest, EveryShortenedFileIsRefusedWithoutReadingPastIt)
{
    const std::vector<std::uint8_t> whole = Fixture::Fxm::MakeRecipe("animated");
    ASSERT_NE(ModelImage::Create(whole), nullptr);
    // Every prefix shorter than the whole file, in four-byte steps starting from empty, must be
    // refused.
    for (std::size_t size = 0; size < whole.size(); size += 4) {
        std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(ModelImage::Create(part), nullptr) << size;
    }
}

TEST(ModelImageTest, UnknownTagsAreSkippedAWordAtATime)
{
    auto image = ModelImage::Create(Fixture::Fxm::MakeRecipe("skipped-tags"));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Commands().size(), 3u);
    EXPECT_EQ(image->Commands()[0].tag, 2);
    EXPECT_EQ(image->Commands()[1].tag, 99);
    // The tag-2 command spans 32 bytes, while the unknown tag 99 is passed over one four-byte
    // word, so tag 7 starts 4 bytes after it.
    EXPECT_EQ(image->Commands()[1].offset, image->Commands()[0].offset + 32);
    EXPECT_EQ(image->Commands()[2].tag, 7);
    EXPECT_EQ(image->Commands()[2].offset, image->Commands()[1].offset + 4);
}

TEST(ModelImageTest, MeshDataComesFromTheLastMesh)
{
    Fixture::Fxm::File file = Fixture::Fxm::OneNodeFile();
    file.AddMesh(Fixture::Fxm::Grid(1, 1.0f)).AddMesh(Fixture::Fxm::Grid(2, 4.0f));
    auto image = ModelImage::Create(Fixture::Fxm::Write(file).bytes);
    ASSERT_NE(image, nullptr);
    MeshSurface surface;
    ASSERT_TRUE(GetMeshData(*image, surface));
    // Only the last mesh counts, the 2×2 grid of size 4: 24 indices, an area of 4×4 = 16 split
    // over eight triangles of 2, so prefix entry 7 holds 14 (seven of them), and normals sit 12
    // bytes into each 24-byte vertex.
    EXPECT_EQ(surface.indexCount, 24);
    EXPECT_FLOAT_EQ(surface.totalArea, 16.0f);
    EXPECT_FLOAT_EQ(surface.areaPrefix[7], 14.0f);
    EXPECT_EQ(surface.normals, surface.positions + 12);
    EXPECT_EQ(surface.positionStride, 24);
    float x;
    std::memcpy(&x, surface.positions + 24 * 4, sizeof x);  // vertex 4: (x0 + step, y0 + step)
    EXPECT_FLOAT_EQ(x, 2.0f);
}

TEST(ModelImageTest, ALastMeshOfTag6OffersNoSurface)
{
    Fixture::Fxm::File file = Fixture::Fxm::OneNodeFile();
    Fixture::Fxm::Mesh memory = Fixture::Fxm::Grid(1, 1.0f);
    memory.tag = 6;
    file.AddMesh(Fixture::Fxm::Grid(1, 1.0f)).AddMesh(memory);
    auto image = ModelImage::Create(Fixture::Fxm::Write(file).bytes);
    ASSERT_NE(image, nullptr);
    MeshSurface surface;
    // A tag-6 last mesh yields no surface even though an earlier tag-7 mesh exists, and the
    // surface's prefix pointer stays null.
    EXPECT_FALSE(GetMeshData(*image, surface));
    EXPECT_EQ(surface.areaPrefix, nullptr);
}

TEST(ModelImageTest, SurfaceEmissionSamplesTheLastMeshThroughTheHandle)
{
    Fixture::Fxm::File file = Fixture::Fxm::OneNodeFile();
    file.AddMesh(Fixture::Fxm::Grid(4, 2.0f));
    M3dgModelHandle handle(ModelImage::Create(Fixture::Fxm::Write(file).bytes));
    MeshSurface surface;
    // GetMeshData is called through the HandleBase interface rather than the derived handle.
    ASSERT_TRUE(static_cast<const HandleBase&>(handle).GetMeshData(surface));
    Random random;
    // A fixed seed keeps the 200 samples the same on every run; the 4×4 grid of size 2 spans 0 to
    // 2 in x and y at z 0.
    random.Seed(7);
    for (int i = 0; i < 200; ++i) {
        math::Vector position, normal;
        ASSERT_TRUE(random.PointOnMesh(surface, position, normal));
        EXPECT_GE(position.x, 0.0f);
        EXPECT_LE(position.x, 2.0f);
        EXPECT_GE(position.y, 0.0f);
        EXPECT_LE(position.y, 2.0f);
        EXPECT_FLOAT_EQ(position.z, 0.0f);
        EXPECT_FLOAT_EQ(normal.z, 1.0f);  // the grid's normals (0, 0, -1), negated
    }
}

}  // namespace
}  // namespace pfx::model
