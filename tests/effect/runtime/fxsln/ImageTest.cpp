/*
 * Checks Image, the reader of a written fxb effect file. Each test builds a file with the Fxb
 * fixture writer, which also reports where it placed each record and area, and wraps the bytes in
 * an Image. It then asserts Relocate before reading records, child tables, fields, strings, names
 * and parameters. Records() lists records in pre-order with the root first, and Children gives
 * indices into that list.
 */
#include <gtest/gtest.h>

#include "effect/runtime/fxsln/Image.h"
#include "tools/fxbfile/FxbRecipes.h"

namespace pfx::fxsln {
namespace {

namespace Fxb = Fixture::Fxb;

// Turns the indices Children yields for a record, which index Records(), into each child's byte
// offset in the file, keeping their order, so they compare directly with the writer's
// recordOffsets.
std::vector<std::uint32_t> ChildOffsets(const Image& image, const Image::Record& record)
{
    std::vector<std::uint32_t> offsets;
    for (const std::uint32_t index : image.Children(record)) {
        offsets.push_back(image.Records()[index].offset);
    }
    return offsets;
}

// A root with three children whose second has two: the root's children are records 1, 2 and 5
// of the pre-order sequence, the second child's 3 and 4.
TEST(EffectImageTest, ChildTablesFollowThePreOrder)
{
    Fxb::File file;
    Fxb::Node second(Fxb::kNull);
    second.Add(Fxb::QuadEmitter(1.0f)).Add(Fxb::Node(Fxb::kGravity));
    file.root.Add(Fxb::QuadEmitter(2.0f)).Add(std::move(second)).Add(Fxb::Node(Fxb::kDrag));
    // The writer numbers recordOffsets in pre-order: 0 is the root, 1 the 2.0 quad, 2 second, 3
    // its 1.0 quad, 4 its gravity node and 5 the drag node.
    const Fxb::Written written = Fxb::Write(file);
    Image image(written.bytes);
    ASSERT_TRUE(image.Relocate());
    ASSERT_EQ(image.Records().size(), 6u);
    const auto& offsets = written.recordOffsets;
    EXPECT_EQ(ChildOffsets(image, image.Root()), (std::vector<std::uint32_t>{offsets[1], offsets[2], offsets[5]}));
    EXPECT_EQ(ChildOffsets(image, image.Records()[2]), (std::vector<std::uint32_t>{offsets[3], offsets[4]}));
    EXPECT_TRUE(image.Children(image.Records()[1]).empty());
    // Pre-order puts second's children before the root's last child, so record 4 is the gravity
    // node, not drag.
    EXPECT_EQ(image.Records()[4].kind, kGravity);
    // The record tree spans from kRootRecordOffset up to where the writer began the string area.
    EXPECT_EQ(image.TreeBytes(), written.stringArea - kRootRecordOffset);
}

TEST(EffectImageTest, OffsetsResolveAgainstTheirAreas)
{
    Fxb::File file = Fxb::OneQuad();
    file.root.children[0].Data(292, {7, 8, 9, 10});
    const Fxb::Written written = Fxb::Write(file);
    Image image(written.bytes);
    ASSERT_TRUE(image.Relocate());
    const Image::Record& quad = image.Records()[1];
    // -1 reads as null; a data offset resolves to its area; a string field to its text.
    EXPECT_EQ(image.DataField(quad, 332, 1), 0u);
    // DataField returns a byte position in the image, so 0 can mean null; the four bytes come back
    // as 7 at that position and 10 three bytes on.
    const std::uint32_t at = image.DataField(quad, 292, 4);
    ASSERT_NE(at, 0u);
    EXPECT_EQ(image.U8(at), 7);
    EXPECT_EQ(image.U8(at + 3), 10);
    EXPECT_EQ(image.StringField(quad, 24), u"quad");
    EXPECT_EQ(image.DataAt(0, 1), written.dataArea);
    EXPECT_EQ(image.String(0), u"");
    EXPECT_EQ(image.Name(Image::kTextures, 0), u"spark");
    EXPECT_EQ(image.NameCount(Image::kTextures), 1);
    EXPECT_EQ(image.EndFrame(), 30);
    EXPECT_EQ(image.Field(quad, kDrawKindField), 0);
    EXPECT_EQ(image.FloatField(quad, kDrawOrderField), 1.0f);
}

TEST(EffectImageTest, ParametersResolveByType)
{
    Fxb::File file = Fxb::OneQuad();
    file.parameters = {
        {u"text", 2, 0, u"hello", {}},
        {u"blob", 3, 0, {}, {1, 2, 3, 4}},
        {u"flag", 5, 0x100, {}, {}},
        {std::nullopt, 9, -5, {}, {}},
    };
    file.root.children[0].parameters = {{u"off", 5, 0, {}, {}}};
    Image image(Fxb::Write(file).bytes);
    ASSERT_TRUE(image.Relocate());
    const std::vector<Parameter> parameters = image.ImageParameters();
    ASSERT_EQ(parameters.size(), 4u);
    EXPECT_EQ(parameters[0].name, u"text");
    EXPECT_EQ(image.String(parameters[0].value), u"hello");
    EXPECT_EQ(image.U8(image.DataAt(parameters[1].value, 4) + 2), 3);
    // The type-5 parameter written as 0x100 reads back as 1, while the type-9 one keeps its -5 as
    // written.
    EXPECT_EQ(parameters[2].value, 1);
    EXPECT_FALSE(parameters[3].hasName);
    EXPECT_EQ(parameters[3].value, -5);
    const std::vector<Parameter> own = image.RecordParameters(image.Records()[1]);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].value, 0);
}

TEST(EffectImageTest, ASecondPassChangesNothing)
{
    const Fxb::Written written = Fxb::Write(Fxb::OneQuad());
    Image image(written.bytes);
    ASSERT_TRUE(image.Relocate());
    EXPECT_TRUE(image.RelocatedFlag());
    // Snapshot after the first pass; the second pass must succeed and leave both the bytes and the
    // record count as they were.
    const std::vector<std::uint8_t> once = image.Bytes();
    const std::size_t records = image.Records().size();
    ASSERT_TRUE(image.Relocate());
    EXPECT_EQ(image.Bytes(), once);
    EXPECT_EQ(image.Records().size(), records);
    // Only the flag differs from the file.
    std::vector<std::uint8_t> expected = written.bytes;
    // Setting bit 0 of byte 9 of the written bytes reproduces the relocated image, so Relocate
    // changes nothing else in the bytes.
    expected[9] |= 1;
    EXPECT_EQ(once, expected);
    // A file that comes with the flag set still holds offsets.
    Fxb::File flagged = Fxb::OneQuad();
    flagged.relocatedFlag = true;
    Image preset(Fxb::Write(flagged).bytes);
    // With the flag already set in the input, Relocate still succeeds and names still resolve.
    ASSERT_TRUE(preset.Relocate());
    EXPECT_EQ(preset.Name(Image::kTextures, 0), u"spark");
}

TEST(EffectImageTest, SeventyChildrenAreWalkedWhole)
{
    Fxb::File file;
    for (int i = 0; i < 70; ++i) {
        file.root.Add(Fxb::QuadEmitter(static_cast<float>(i)));
    }
    Image image(Fxb::Write(file).bytes);
    ASSERT_TRUE(image.Relocate());
    EXPECT_EQ(image.Children(image.Root()).size(), 70u);
    EXPECT_EQ(image.Field(image.Root(), 16), 70);
    // Record 70 is the last child, built with i = 69 as its draw order.
    EXPECT_EQ(image.FloatField(image.Records()[70], kDrawOrderField), 69.0f);
}

TEST(EffectImageTest, EveryRecipeIsJudgedAsItsMakerMeant)
{
    for (const Fxb::Recipe& recipe : Fxb::Recipes()) {
        Image image(recipe.make());
        // The one hostile recipe the container takes: no instance can be built of it.
        const bool relocates = recipe.valid || recipe.name == "particle-flood";
        EXPECT_EQ(image.Relocate(), relocates) << recipe.name;
        // A refused image keeps no partial record list and stays unrelocated.
        if (!relocates) {
            EXPECT_TRUE(image.Records().empty()) << recipe.name;
            EXPECT_FALSE(image.IsRelocated()) << recipe.name;
        }
    }
}

TEST(EffectImageTest, DeepNestingIsRefused)
{
    Fxb::File file;
    Fxb::Node* node = &file.root;
    for (int depth = 0; depth < 100; ++depth) {
        node->Add(Fxb::Node(Fxb::kNull));
        node = &node->children.back();
    }
    Image image(Fxb::Write(file).bytes);
    EXPECT_FALSE(image.Relocate());
}

}  // namespace
}  // namespace pfx::fxsln
