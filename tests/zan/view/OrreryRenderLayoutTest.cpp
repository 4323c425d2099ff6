/*
 * Tests OrreryRenderLayout with RecordingSystem installed as the Orrery::System instance.
 * RecordingSystem notes each DrawScriptFunction name instead of drawing. The tests cover lookup of
 * the binder under two class keys, and that Render calls the named function once per call but
 * never for an empty name or a missing system. They also check that Save and Load both fail and
 * that Clone leaves the name behind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/system/System.h"
#include "tests/core/script/FakeSystem.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/serial/BinderRegistry.h"
#include "zan/view/OrreryRenderLayout.h"
#include "zan/view/ZanView.h"

namespace Vireo {
namespace {

class RecordingSystem : public FakeSystem {
public:
    void DrawScriptFunction(const char* name) override { calls.emplace_back(name); }
    std::vector<std::string> calls;
};

class OrreryRenderLayoutTest : public ::testing::Test {
protected:
    // The instance is set for each test and cleared in TearDown, so no test sees another test's
    // system.
    void SetUp() override { Orrery::System::SetInstance(system_); }
    void TearDown() override { Orrery::System::SetInstance(nullptr); }

    std::shared_ptr<RecordingSystem> system_ = std::make_shared<RecordingSystem>();
};

TEST_F(OrreryRenderLayoutTest, BothKeysNameOneBinder)
{
    Zan::RegisterViewClasses();
    // After RegisterViewClasses, the fixed id and the hash of the second key both find the same
    // binder.
    EXPECT_EQ(Zan::HashClassKey("OrreryRenderLayout"), 0xB736A0C0u);
    EXPECT_EQ(Zan::FindBinderByClassId(0xB736A0C0u), &OrreryRenderLayout::ClassBinder());
    EXPECT_EQ(Zan::FindBinderByClassId(Zan::HashClassKey("Orrery::Render1")), &OrreryRenderLayout::ClassBinder());
}

TEST_F(OrreryRenderLayoutTest, AnEmptyNameMakesNoEngineCall)
{
    OrreryRenderLayout layout;
    EXPECT_EQ(layout.Render(0.0f, 0.0f), S_OK);
    EXPECT_TRUE(system_->calls.empty());
}

TEST_F(OrreryRenderLayoutTest, EachDrawRunsTheNamedFunctionOnce)
{
    OrreryRenderLayout layout;
    layout.st_func_name = "DrawBattle";
    EXPECT_EQ(layout.Render(5.0f, 7.0f), S_OK);
    EXPECT_EQ(layout.Render(0.0f, 0.0f), S_OK);
    EXPECT_EQ(system_->calls, (std::vector<std::string>{"DrawBattle", "DrawBattle"}));
    // With no system installed, Render still returns S_OK and has nothing to call.
    Orrery::System::SetInstance(nullptr);
    EXPECT_EQ(layout.Render(0.0f, 0.0f), S_OK);  // no system: nothing to call
}

TEST_F(OrreryRenderLayoutTest, TheRecordNeitherSavesNorLoadsAndTheNameIsNotCloned)
{
    OrreryRenderLayout layout;
    layout.st_func_name = "DrawBattle";
    Zan::MemoryFileIO stream;
    EXPECT_FALSE(layout.Save(&stream));
    EXPECT_TRUE(stream.Bytes().empty());
    // Load fails as well, here on the empty stream Save left.
    EXPECT_FALSE(layout.Load(&stream, 1));
    const std::shared_ptr<Zan::LayerLayout> copy = layout.Clone();
    EXPECT_TRUE(static_cast<OrreryRenderLayout&>(*copy).st_func_name.empty());
    EXPECT_EQ(copy->Update(), S_OK);
    // A null owner is refused.
    EXPECT_EQ(copy->SetOwner(nullptr), E_FAIL);
}

}  // namespace
}  // namespace Vireo
