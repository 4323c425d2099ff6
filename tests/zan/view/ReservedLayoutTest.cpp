/*
 * Checks ReservedLayout's record against hand-built golden bytes, its binder lookup under two
 * class keys, and that Load accepts only version 1 and needs a stream. It also checks that Clone
 * leaves the name behind while Update and Render on the copy still succeed. PutU32 and PutString
 * build the golden bytes by hand, and the test-side writer is compared against the same output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/serial/BinderRegistry.h"
#include "zan/core/serial/Record.h"
#include "zan/view/ReservedLayout.h"
#include "zan/view/ZanView.h"

namespace Zan {
namespace {

// Writes the lowest byte first. For example, 3 becomes 03 00 00 00.
void PutU32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A 32-bit length followed by the raw characters with no terminator. "title_slot" gives 0A 00 00
// 00 and then 10 bytes.
void PutString(std::vector<std::uint8_t>& bytes, const std::string& text)
{
    PutU32(bytes, static_cast<std::uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Flag, a block of one string property, its value.
std::vector<std::uint8_t> GoldenRecord(const std::string& name)
{
    // For "title_slot" the record is 1 + 4 + (4+14) + 4 + (4+10) = 45 bytes.
    std::vector<std::uint8_t> bytes{1};
    PutU32(bytes, 1);
    PutString(bytes, "st_layout_name");
    PutU32(bytes, 3);
    PutString(bytes, name);
    return bytes;
}

TEST(ReservedLayoutTest, ClassIdsNameTheBinder)
{
    RegisterViewClasses();
    EXPECT_EQ(HashClassKey("ReservedLayout"), 0xECD7EF7Bu);
    EXPECT_EQ(ReservedLayout::ClassBinder().ClassId(), 0xECD7EF7Bu);
    EXPECT_EQ(FindBinderByClassId(0xECD7EF7Bu), &ReservedLayout::ClassBinder());
    // A second key string hashes to an id that finds the same binder.
    EXPECT_EQ(FindBinderByClassId(HashClassKey(".?AVCReservedLayout@@")), &ReservedLayout::ClassBinder());
}

TEST(ReservedLayoutTest, RecordMatchesTheGoldenBytesAndLoadsBack)
{
    ReservedLayout layout;
    layout.st_layout_name = "title_slot";
    MemoryFileIO out;
    ASSERT_TRUE(layout.Save(&out));
    EXPECT_EQ(out.Bytes(), GoldenRecord("title_slot"));
    EXPECT_EQ(out.Bytes(), ZanFixture::ReservedLayoutRecord("title_slot").Bytes());  // the test-side writer agrees

    MemoryFileIO in(GoldenRecord("title_slot"));
    ISerializable* loaded = nullptr;
    // Creates the object through the registry by class id rather than by type.
    ASSERT_TRUE(FindBinderByClassId(0xECD7EF7Bu)->CreateSerializable(&loaded));
    ASSERT_TRUE(loaded->Load(&in, 1));
    void* typed = nullptr;
    ASSERT_TRUE(loaded->QueryType(typeid(ReservedLayout), &typed));
    EXPECT_EQ(static_cast<ReservedLayout*>(typed)->st_layout_name, "title_slot");
    // QueryType answers for ReservedLayout itself but not for its LayerLayout base.
    EXPECT_FALSE(loaded->QueryType(typeid(LayerLayout), &typed));
    // Release frees the object the binder created.
    loaded->Release();
}

TEST(ReservedLayoutTest, OnlyVersionOneLoads)
{
    // Versions 0 and 2 are both refused, and the name stays empty.
    for (const int version : {0, 2}) {
        MemoryFileIO in(GoldenRecord("x"));
        ReservedLayout layout;
        EXPECT_FALSE(layout.Load(&in, version));
        EXPECT_TRUE(layout.st_layout_name.empty());
    }
    ReservedLayout layout;
    // A null stream is refused by both Load and Save.
    EXPECT_FALSE(layout.Load(nullptr, 1));
    EXPECT_FALSE(layout.Save(nullptr));
}

TEST(ReservedLayoutTest, CloneLeavesTheNameBehindAndNothingIsDrawn)
{
    ReservedLayout layout;
    layout.st_layout_name = "title_slot";
    const std::shared_ptr<LayerLayout> copy = layout.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(static_cast<ReservedLayout&>(*copy).st_layout_name.empty());
    EXPECT_EQ(copy->Update(), S_OK);
    EXPECT_EQ(copy->Render(10.0f, 20.0f), S_OK);
    EXPECT_EQ(copy->SetOwner(nullptr), E_FAIL);
    // The copy has no owner, so binding it to script fails.
    EXPECT_EQ(copy->BindToScript(), E_FAIL);  // no owner
}

}  // namespace
}  // namespace Zan
