/*
 * Tests how ZanController edits a ZanData document: the ids and positions it gives added layers,
 * removal of a layer together with its descendants, swaps that move whole subtrees and refuse
 * related pairs, resource ids and removal by id, and the null answers for indexes outside the
 * lists. The Tree helper builds each document by appending layers to document.layers directly and
 * linking parents through LayerAccessor::SetParent, so the controller only acts on the calls under
 * test. Order() turns the resulting layer order into a comma list that each test compares against
 * one expected string.
 */
#include "zan/core/document/ZanController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/zan/support/PlayerTestKit.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/LayerAccessor.h"

namespace {

using Zan::Layer;
using Zan::ZanController;
using Zan::ZanData;

// Sets no document on the layer, so the first test can check that AddLayer fills it in.
std::shared_ptr<Layer> NewLayer(const std::string& name, int id)
{
    std::shared_ptr<Layer> layer = Layer::CreateShared();
    layer->stName = name;
    layer->layerID = id;
    return layer;
}

// A document with layers appended in the order given; parents by name.
struct Tree {
    ZanData document;
    // Declared after document, so the document is built before the controller is given its
    // address.
    ZanController controller{&document};

    // Appends without the controller, so the given id is kept as is; a parent must be added
    // earlier, since Find only searches existing layers, and an unknown name passes nullptr to
    // SetParent.
    std::shared_ptr<Layer> Add(const std::string& name, int id, const std::string& parent = "")
    {
        std::shared_ptr<Layer> layer = NewLayer(name, id);
        layer->document = &document;
        document.layers.push_back(layer);
        if (!parent.empty()) {
            Zan::LayerAccessor(layer.get()).SetParent(Find(parent));
        }
        return layer;
    }
    // Returns the first layer with that name, or nullptr when there is none.
    std::shared_ptr<Layer> Find(const std::string& name)
    {
        for (const auto& layer : document.layers)
            if (layer->stName == name)
                return layer;
        return nullptr;
    }
    // Layers A then B give "A,B"; an empty document gives "".
    std::string Order() const
    {
        std::string names;
        for (const auto& layer : document.layers)
            names += (names.empty() ? "" : ",") + layer->stName;
        return names;
    }
};

TEST(ZanControllerTest, NewLayerIdsFollowTheLargestIdOrStartAtOne)
{
    struct Case {
        std::vector<int> ids;
        int expected;
    };
    // {1,5,3} has largest id 5, so the new layer gets 6; no layers, two layers at -1, or one at 0
    // all give 1, so the result is never below one.
    for (const Case& c : std::vector<Case>{{{1, 5, 3}, 6}, {{}, 1}, {{-1, -1}, 1}, {{0}, 1}}) {
        Tree tree;
        for (int id : c.ids)
            tree.Add("L" + std::to_string(id), id);
        std::shared_ptr<Layer> added = NewLayer("new", -1);
        tree.controller.AddLayer(added, false);
        EXPECT_EQ(added->layerID, c.expected);
        EXPECT_EQ(added->document, &tree.document);
    }
}

TEST(ZanControllerTest, FrontInsertsFirstAndAppendAnswersTheIndex)
{
    Tree tree;
    tree.Add("A", 1);
    tree.Add("B", 2);
    tree.Add("C", 3);
    // AddLayer answers the index it placed the layer at: 3 after three existing layers, and 0 when
    // front is true.
    EXPECT_EQ(tree.controller.AddLayer(NewLayer("back", -1), false), 3);
    EXPECT_EQ(tree.controller.AddLayer(NewLayer("front", -1), true), 0);
    EXPECT_EQ(tree.Order(), "front,A,B,C,back");
    EXPECT_EQ(tree.controller.AddLayer(nullptr, true), -1);
}

TEST(ZanControllerTest, RemovingTheTemplateLayerClearsItAndTakesDescendants)
{
    Tree tree;
    tree.Add("A", 1);
    tree.Add("child", 2, "A");
    tree.Add("grandchild", 3, "child");
    tree.Add("B", 4);
    // The template id names A, the layer removed below.
    tree.document.templateLayerID = 1;
    std::weak_ptr<Layer> grandchild = tree.Find("grandchild");
    // Removing A at index 0 also takes child and grandchild, so only B is left. The expired
    // weak_ptr shows that nothing else still holds the grandchild.
    EXPECT_TRUE(tree.controller.RemoveLayer(0));
    EXPECT_EQ(tree.document.templateLayerID, -1);
    EXPECT_EQ(tree.Order(), "B");
    EXPECT_TRUE(grandchild.expired());
    // Only index 0 is left after the removal, so 1 is out of range.
    EXPECT_FALSE(tree.controller.RemoveLayer(1));
    EXPECT_FALSE(tree.controller.RemoveLayer(-1));
}

TEST(ZanControllerTest, SwapsRefuseAncestorsAndMoveWholeSubtrees)
{
    struct Case {
        int a, b;
        bool result;
        const char* order;
    };
    // Tree order: A, A1, A2, A2x, B, B1
    const std::vector<Case> cases = {
        {0, 3, false, "A,A1,A2,A2x,B,B1"},  // grandchild of A
        {3, 0, false, "A,A1,A2,A2x,B,B1"},
        {0, 4, true, "B,B1,A,A1,A2,A2x"},   // two top-level subtrees
        {1, 2, true, "A,A2,A2x,A1,B,B1"},   // siblings within their parent
        {2, 2, false, "A,A1,A2,A2x,B,B1"},
        {0, 6, false, "A,A1,A2,A2x,B,B1"},
    };
    for (const Case& c : cases) {
        Tree tree;
        tree.Add("A", 1);
        tree.Add("A1", 2, "A");
        tree.Add("A2", 3, "A");
        tree.Add("A2x", 4, "A2");
        tree.Add("B", 5);
        tree.Add("B1", 6, "B");
        // Streaming the pair into the failure message names the case that failed.
        EXPECT_EQ(tree.controller.SwapLayer(c.a, c.b), c.result) << c.a << "," << c.b;
        EXPECT_EQ(tree.Order(), c.order) << c.a << "," << c.b;
    }
}

TEST(ZanControllerTest, AChildSwappedWithAnUnrelatedTopLayerKeepsTheOrder)
{
    Tree tree;
    tree.Add("A", 1);
    tree.Add("A1", 2, "A");
    tree.Add("B", 3);
    // A1 is at index 1 and B at index 2; the swap reports success but the order stays the same.
    EXPECT_TRUE(tree.controller.SwapLayer(1, 2));
    EXPECT_EQ(tree.Order(), "A,A1,B");
}

TEST(ZanControllerTest, ResourcesGetIdsAndAreRemovedByIdFirstMatchOnly)
{
    ZanData document;
    ZanController controller(&document);
    auto make = [] { return Zan::Testing::Held(new Zan::Testing::TestImage()); };
    std::shared_ptr<Zan::Resource> first = make();
    std::shared_ptr<Zan::Resource> second = make();
    // AddResource answers the list index (0, 1) and sets resourceID, which here is one more than
    // that index (1, 2).
    EXPECT_EQ(controller.AddResource(first), 0);
    EXPECT_EQ(controller.AddResource(second), 1);
    EXPECT_EQ(first->resourceID, 1);
    EXPECT_EQ(second->resourceID, 2);
    // With two resources sharing id 1, RemoveResourceById(1) takes only the first match, and
    // second stays.
    second->resourceID = 1;  // an id used twice
    std::shared_ptr<Layer> layer = NewLayer("user", 1);
    document.layers.push_back(layer);
    // The layer refers to first; removing it clears layer->resource but leaves resourceID at 1.
    layer->SetResource(first);
    EXPECT_FALSE(controller.RemoveResourceById(7));
    EXPECT_TRUE(controller.RemoveResourceById(1));
    ASSERT_EQ(controller.GetResourceCount(), 1);
    EXPECT_EQ(controller.GetResource(0), second);
    EXPECT_EQ(layer->resource, nullptr);
    EXPECT_EQ(layer->resourceID, 1);
    EXPECT_EQ(controller.AddResource(nullptr), -1);
    EXPECT_EQ(controller.GetResource(-1), nullptr);
}

TEST(ZanControllerTest, LayerHandlesOutsideTheListAreNull)
{
    Tree tree;
    tree.Add("A", 1);
    EXPECT_EQ(tree.controller.GetLayer(-1), nullptr);
    EXPECT_EQ(tree.controller.GetLayer(1), nullptr);
    // The handle is owned by the caller, so it is held in a unique_ptr and deleted at the end.
    std::unique_ptr<Zan::LayerAccessor> handle(tree.controller.GetLayer(0));
    ASSERT_NE(handle, nullptr);
    // The layer has no key frames, so 0 is out of range as well as -1.
    EXPECT_EQ(handle->GetKeyFrame(-1), nullptr);
    EXPECT_EQ(handle->GetKeyFrame(0), nullptr);
    EXPECT_EQ(handle->AddKeyFrame(nullptr), -1);
}

}  // namespace
