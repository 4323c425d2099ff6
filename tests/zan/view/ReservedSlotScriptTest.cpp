// The reserved layout and the engine render layout as scripts reach them through their layer:
// the layout contract's answers for each state of the owner, and what "layout" then is.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/zan/support/PlayerTestKit.h"
#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/Layer.h"
#include "zan/view/OrreryRenderLayout.h"
#include "zan/view/ReservedLayout.h"

namespace {

using Zan::Layer;
using Zan::LayerLayout;
using Zan::Testing::Machine;

// name becomes the test name suffix, and make builds a fresh layout for each test.
struct Kind {
    const char* name;
    std::function<std::shared_ptr<LayerLayout>()> make;
};

class ReservedSlotScriptTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        // The layout sits in a key frame of layer "slot" and has that layer as its owner before
        // any test binds.
        layer_ = Layer::CreateShared();
        layer_->stName = "slot";
        layout_ = GetParam().make();
        auto* key = new Zan::KeyFrame();
        key->layout = layout_;
        layer_->keys.emplace_back(key);
        layout_->SetOwner(layer_);
    }
    void TearDown() override
    {
        // layer_ may already be null after a test that released and dropped the layer itself.
        if (layer_)
            layer_->ReleaseSelf();
    }

    std::shared_ptr<Layer> layer_;
    std::shared_ptr<LayerLayout> layout_;
};

TEST_P(ReservedSlotScriptTest, TheContractAnswersForEachStateOfTheOwner)
{
    Machine machine;
    // Binding the layout fails while its owner has not been bound to a machine.
    EXPECT_EQ(layout_->BindToScript(), E_FAIL) << "owner not bound";
    ASSERT_EQ(layer_->BindToScript(Sqrat::RootTable(machine.Vm())), S_OK);
    EXPECT_EQ(layout_->BindToScript(), S_OK);
    // After both binds, slot.layout is an instance and is the same value as slot.script.layout.
    EXPECT_EQ(machine.Run("assert(typeof slot.layout == \"instance\");"
                          "assert(slot.script.layout == slot.layout);"),
              "");
    // Binding again hands out a fresh instance.
    EXPECT_EQ(machine.Run("old <- slot.layout;"), "");
    // Rebinding replaces slot.layout with a new instance and updates both places.
    EXPECT_EQ(layout_->BindToScript(), S_OK);
    EXPECT_EQ(machine.Run("assert(slot.layout != old && slot.script.layout == slot.layout);"), "");
    // After the layer releases itself and the fixture drops it, binding the layout fails.
    layer_->ReleaseSelf();
    layer_.reset();
    EXPECT_EQ(layout_->BindToScript(), E_FAIL) << "owner gone";
}

TEST_P(ReservedSlotScriptTest, AClosedMachineIsAnInvalidArgument)
{
    auto machine = std::make_unique<Machine>();
    ASSERT_EQ(layer_->BindToScript(Sqrat::RootTable(machine->Vm())), S_OK);
    // Closing the machine after the layer was bound gives E_INVALIDARG, not the E_FAIL of a
    // missing or unbound owner.
    machine.reset();
    EXPECT_EQ(layout_->BindToScript(), E_INVALIDARG);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReservedSlotScriptTest,
                         ::testing::Values(Kind{"reserved", [] { return std::make_shared<Zan::ReservedLayout>(); }},
                                           Kind{"render", [] { return std::make_shared<Vireo::OrreryRenderLayout>(); }}),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST(ReservedSlotScriptTest, ScriptsNameTheRenderFunctionAndSeeNoMembersOfAReservedSlot)
{
    Machine machine;
    auto render = std::make_shared<Vireo::OrreryRenderLayout>();
    auto reserved = std::make_shared<Zan::ReservedLayout>();
    reserved->st_layout_name = "title_slot";
    std::shared_ptr<Layer> layers[2];
    const char* names[2] = {"engine", "held"};
    std::shared_ptr<LayerLayout> layouts[2] = {render, reserved};
    // Each layer gets a key frame with its layout and that layout as owner, is bound to the root
    // table under its own name, and then has its layout bound.
    for (int i = 0; i < 2; ++i) {
        layers[i] = Layer::CreateShared();
        layers[i]->stName = names[i];
        auto* key = new Zan::KeyFrame();
        key->layout = layouts[i];
        layers[i]->keys.emplace_back(key);
        layouts[i]->SetOwner(layers[i]);
        ASSERT_EQ(layers[i]->BindToScript(Sqrat::RootTable(machine.Vm())), S_OK);
        ASSERT_EQ(layouts[i]->BindToScript(), S_OK);
    }
    // The render layout's st_func_name can be read and written through both slot.layout and
    // slot.script.layout, and each write reaches the C++ object.
    EXPECT_EQ(machine.Run("assert(engine.layout.st_func_name == \"\"); engine.layout.st_func_name = \"DrawIt\";"), "");
    EXPECT_EQ(render->st_func_name, "DrawIt");
    EXPECT_EQ(machine.Run("engine.script.layout.st_func_name = \"Other\";"), "");
    EXPECT_EQ(render->st_func_name, "Other");
    // The reserved layout's instance exposes neither its own name nor st_func_name, so both the
    // read and the write raise errors.
    EXPECT_NE(machine.Run("held.layout.st_layout_name;"), "");
    EXPECT_NE(machine.Run("held.layout.st_func_name = \"DrawIt\";"), "");
    // Each layer releases itself. The layouts stay alive in their own shared pointers.
    for (auto& layer : layers)
        layer->ReleaseSelf();
}

}  // namespace
