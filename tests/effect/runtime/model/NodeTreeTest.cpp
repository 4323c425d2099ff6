/*
 * Checks NodeTree, built over a parsed ModelImage: name and kind lookup in pre-order, local
 * matrices from animation curves and node defaults, matrix-valued curves, and world matrices
 * composed down the tree. Tree gives a four-node file and Build writes, parses and wraps it. Tests
 * animate or update the tree before reading Local or World, whose row 3 holds the translation.
 */
#include <gtest/gtest.h>

#include "effect/runtime/model/ModelImage.h"
#include "effect/runtime/model/NodeTree.h"
#include "tools/fxmfile/FxmRecipes.h"

namespace pfx::model {
namespace {

using Fixture::Fxm::Animation;
using Fixture::Fxm::Curve;
using Fixture::Fxm::File;
using Fixture::Fxm::Node;

// A root with two children "a" and "b"; "b" has a child "c".
File Tree()
{
    File file = Fixture::Fxm::OneNodeFile();
    // Children are given by first index and count: the root's are nodes 1 and 2 (a and b) and b's
    // is node 3 (c), so the pre-order is root, a, b, c.
    file.nodes[0].firstChild = 1;
    file.nodes[0].childCount = 2;
    Node a, b, c;
    a.name = "a";
    b.name = "b";
    b.firstChild = 3;
    b.childCount = 1;
    // Only b has kind 3, so FindFirstOfKind(3) finds node 2; the root is set to kind 0 below.
    b.kind = 3;
    c.name = "c";
    file.nodes.insert(file.nodes.end(), {a, b, c});
    file.nodes[0].kind = 0;
    return file;
}

// A single key at time 0, so the curve gives the same value at every time sampled here.
Curve Constant(float value) { return Fixture::Fxm::LinearCurve({{0.0f, value}}); }

struct Animated {
    std::unique_ptr<ModelImage> image;
    std::unique_ptr<NodeTree> tree;
};

Animated Build(const File& file)
{
    Animated result;
    result.image = ModelImage::Create(Fixture::Fxm::Write(file).bytes);
    // EXPECT rather than ASSERT because the function returns a value; callers check the tree
    // before use.
    EXPECT_NE(result.image, nullptr);
    if (result.image) {
        result.tree = std::make_unique<NodeTree>(*result.image);
    }
    return result;
}

void ExpectRow(const math::Matrix& m, int row, float x, float y, float z, float w)
{
    EXPECT_NEAR(m.At(row, 0), x, 1e-6f);
    EXPECT_NEAR(m.At(row, 1), y, 1e-6f);
    EXPECT_NEAR(m.At(row, 2), z, 1e-6f);
    EXPECT_NEAR(m.At(row, 3), w, 1e-6f);
}

TEST(NodeTreeTest, FindsInPreOrder)
{
    Animated model = Build(Tree());
    ASSERT_TRUE(model.tree);
    EXPECT_EQ(model.tree->FindByName("c"), 3);
    EXPECT_EQ(model.tree->FindByName("root"), 0);
    // Missing names and kinds give -1.
    EXPECT_EQ(model.tree->FindByName("none"), -1);
    EXPECT_EQ(model.tree->FindFirstOfKind(3), 2);
    EXPECT_EQ(model.tree->FindFirstOfKind(8), -1);
}

TEST(NodeTreeTest, CurvesAndDefaultsBuildRotationTranslationScale)
{
    struct Case {
        const char* what;
        std::array<float, 9> values;  // translation, rotation, scale
        std::array<float, 4> row3;
    };
    const Case cases[] = {
        {"rotation (90, 0, 0) then translation (0, 1, 0)", {0, 1, 0, 90, 0, 0, 1, 1, 1}, {0, 1, 0, 1}},
        {"translation (1, 2, 3) scaled by 2", {1, 2, 3, 0, 0, 0, 2, 2, 2}, {2, 4, 6, 1}},
    };
    for (const Case& c : cases) {
        // Curves for translation and rotation, defaults for the scale.
        File file = Tree();
        Animation animation;
        animation.target = "a";
        // Curve i goes to slot i: slots 0 to 2 are translation and 3 to 5 rotation in degrees,
        // while the scale comes from node a's defaults.
        for (int i = 0; i < 6; ++i) {
            file.curves.push_back(Constant(c.values[static_cast<std::size_t>(i)]));
            animation.curves[static_cast<std::size_t>(i)] = i;
        }
        file.nodes[1].scale = {c.values[6], c.values[7], c.values[8]};
        file.animations.push_back(animation);
        Animated model = Build(file);
        ASSERT_TRUE(model.tree);
        model.tree->Animate(model.image->Animations()[0], 0.5f);
        // Case 1 gives row 3 = (0, 1, 0, 1), the translation left unturned by the rotation; case 2
        // gives (2, 4, 6, 1), the translation multiplied by the scale of 2.
        ExpectRow(model.tree->Local(1), 3, c.row3[0], c.row3[1], c.row3[2], c.row3[3]);
    }
    // The rotation about X turns the y axis onto z.
    File file = Tree();
    Animation animation;
    animation.target = "a";
    file.curves.push_back(Constant(90.0f));
    // Only slot 3, rotation about X, gets a curve; every other slot keeps its default.
    animation.curves[3] = 0;
    file.animations.push_back(animation);
    Animated model = Build(file);
    model.tree->Animate(model.image->Animations()[0], 0.0f);
    ExpectRow(model.tree->Local(1), 1, 0, 0, 1, 0);
}

TEST(NodeTreeTest, UnknownTargetChangesNothing)
{
    File file = Tree();
    // Element 12 is the x translation, read back as row 3, column 0 of Local.
    file.nodes[1].local[12] = 7.0f;
    file.curves.push_back(Constant(5.0f));
    Animation animation;
    animation.target = "nobody";
    animation.curves[0] = 0;
    file.animations.push_back(animation);
    Animated model = Build(file);
    model.tree->Animate(model.image->Animations()[0], 0.0f);
    // No node is named "nobody", so every local matrix keeps its file value: 7 for a and 0
    // elsewhere.
    for (std::int32_t node = 0; node < model.tree->NodeCount(); ++node) {
        ExpectRow(model.tree->Local(node), 3, node == 1 ? 7.0f : 0.0f, 0, 0, 1);
    }
}

TEST(NodeTreeTest, MatrixCurvesAreColumnMajor)
{
    File file = Tree();
    Fixture::Fxm::Key key;
    key.kind = 1;
    key.value = {1, 0, 0, 4, 0, 1, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1};  // translation in the last column
    file.curves.push_back(Curve{{key}});
    Animation animation;
    animation.target = "c";
    // Slot 9 takes a matrix curve whose 16 values are read column by column, so elements 3, 7 and
    // 11 (4, 5, 6) land in row 3.
    animation.curves[9] = 0;
    animation.curves[0] = 0;  // ignored: the matrix curve replaces the scalars
    file.animations.push_back(animation);
    Animated model = Build(file);
    model.tree->Animate(model.image->Animations()[0], 0.0f);
    ExpectRow(model.tree->Local(3), 3, 4, 5, 6, 1);
}

TEST(NodeTreeTest, WorldIsLocalTimesParentWorld)
{
    File file = Tree();
    file.nodes[0].local[12] = 1.0f;  // root moves x by 1
    file.nodes[2].local[0] = 2.0f;  // b scales x by 2
    file.nodes[3].local[12] = 3.0f;  // c moves x by 3 under b
    Animated model = Build(file);
    // Worlds are computed from the root down, with identity as the root's parent.
    model.tree->UpdateWorld(0, math::Matrix());
    // c: (3 in b) -> scaled by b to 6 -> moved by the root to 7.
    ExpectRow(model.tree->World(3), 3, 7, 0, 0, 1);
    // Node a has an identity local, so its world holds only the root's move of 1.
    ExpectRow(model.tree->World(1), 3, 1, 0, 0, 1);
}

}  // namespace
}  // namespace pfx::model
