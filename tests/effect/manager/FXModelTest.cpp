/*
 * Tests loading effect models from files: each test writes a recipe-made .fxm file into a scratch
 * folder, asks a fresh FX manager for the model by folder and name, and checks the loaded image,
 * its device buffers and the runtime's model name table. The fixture brings up graphics, then
 * creates and initializes the manager before each test, and releases it before the graphics are
 * torn down.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "effect/manager/FX.h"
#include "effect/manager/FXModelHandle.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/HashInterface.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "platform/graphics/RestoreCallback.h"
#include "tests/platform/graphics/GraphicsFixture.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/fxmfile/FxmRecipes.h"

namespace Orrery {
namespace {

// Widens each char to one char16_t, so only ASCII names come out right: "ground" becomes
// u"ground".
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class FXModelTest : public GX4::Testing::GraphicsFixture {
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        fx_ = std::static_pointer_cast<FX>(FX::Create());
        ASSERT_TRUE(fx_->Initialize(graphics_, false));
    }
    void TearDown() override
    {
        // Released first, so that the manager lets go before the graphics it was initialized with
        // are torn down.
        fx_.reset();
        GraphicsFixture::TearDown();
    }

    void WriteRecipe(const std::string& recipe, const std::string& name)
    {
        std::filesystem::create_directories(scratch_.Path("model"));
        // An empty returned path counts as a failed write.
        ASSERT_FALSE(scratch_.Write("model/" + name + ".fxm", Fixture::Fxm::MakeRecipe(recipe)).empty());
    }
    std::shared_ptr<FXModelHandle> Create(const std::string& name)
    {
        // The folder is passed with a trailing slash and the name on its own.
        return std::static_pointer_cast<FXModelHandle>(fx_->CreateModel(Wide(scratch_.Path("model") + "/"), Wide(name)));
    }
    static bool HasBuffers(FXModelHandle& model)
    {
        for (const pfx::model::MeshCommand& mesh : model.Image().Meshes()) {
            // Only meshes tagged 7 must carry both an index and a vertex buffer; an image with no
            // meshes passes.
            if (mesh.tag == 7 && (!mesh.indexBuffer || !mesh.vertexBuffer)) {
                return false;
            }
        }
        return true;
    }

    Fixture::ScratchFolder scratch_{std::string(VIREO_BINARY_DIR) + "/test-scratch/fx-model"};
    std::shared_ptr<FX> fx_;
};

TEST_F(FXModelTest, AValidFileLoadsWithBuffersUnderItsName)
{
    WriteRecipe("grid", "ground");
    const std::shared_ptr<FXModelHandle> model = Create("ground");
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->Image().DeviceBuffersFlag());
    EXPECT_TRUE(HasBuffers(*model));
    pfx::HashInterface& names = *pfx::Environment::Get().modelNames;
    // The table stores the model's HandleBase pointer as an integer, so the handle is cast to that
    // base before comparing.
    EXPECT_EQ(names.Find(u"ground", 0), reinterpret_cast<std::uintptr_t>(static_cast<pfx::model::HandleBase*>(model.get())));
    // A second request for the same name returns the handle already loaded.
    EXPECT_EQ(Create("ground"), model);
}

TEST_F(FXModelTest, MissingOrHostileFilesGiveNoModel)
{
    for (const Fixture::Fxm::Recipe& recipe : Fixture::Fxm::Recipes()) {
        if (!recipe.valid) {
            WriteRecipe(recipe.name, recipe.name);
        }
    }
    EXPECT_EQ(Create("missing"), nullptr);
    for (const Fixture::Fxm::Recipe& recipe : Fixture::Fxm::Recipes()) {
        if (!recipe.valid) {
            EXPECT_EQ(Create(recipe.name), nullptr) << recipe.name;
            // A refused file must leave no entry under its name.
            EXPECT_FALSE(pfx::Environment::Get().modelNames->Contains(Wide(recipe.name))) << recipe.name;
        }
    }
}

TEST_F(FXModelTest, AReleasedModelLeavesTheNames)
{
    WriteRecipe("quad", "quad");
    std::shared_ptr<FXModelHandle> model = Create("quad");
    ASSERT_NE(model, nullptr);
    model.reset();
    EXPECT_FALSE(pfx::Environment::Get().modelNames->Contains(u"quad"));
}

TEST_F(FXModelTest, ADeviceResetReleasesAndRebuildsTheBuffers)
{
    WriteRecipe("grid", "ground");
    const std::shared_ptr<FXModelHandle> model = Create("ground");
    ASSERT_NE(model, nullptr);
    // Registered after the manager, so called after its lost hook.
    bool releasedInLoss = false;
    auto hook = graphics_->CreateRestoreCallback(
        [&] { releasedInLoss = !model->Image().DeviceBuffersFlag() && model->Image().Meshes()[0].indexBuffer == nullptr; },
        nullptr);
    // With the device forced lost, applying the present parameters runs the lost hooks, then the
    // reset, then the rebuild checked below.
    Host::D3D9TestHooks::ForceDeviceLoss(Device(), 0);
    ASSERT_TRUE(graphics_->ApplyPresentParameters());
    EXPECT_TRUE(releasedInLoss);
    EXPECT_TRUE(model->Image().DeviceBuffersFlag());
    EXPECT_TRUE(HasBuffers(*model));
}

}  // namespace
}  // namespace Orrery
