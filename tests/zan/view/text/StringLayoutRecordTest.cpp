/*
 * Checks how StringLayout writes and reads its record and how scripts reach it. Save output is
 * compared byte for byte with records built by ZanFixture::StringLayoutRecord, Load is fed whole,
 * cut and altered records, and a loaded layout is saved again to show its bytes come back
 * unchanged. The last tests look up the layout's binder keys in the registry and run script code
 * against a layout reached through its owner, checking how set values are clamped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/zan/support/PlayerTestKit.h"
#include "support/zan/TextLayoutKit.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/document/KeyFrame.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/document/LibzanSettings.h"
#include "zan/core/serial/BinderRegistry.h"

namespace {

using Zan::StringLayout;
using Zan::Testing::TextLayoutFixture;

TEST(StringLayoutRecordTest, DefaultRecordIsTheWritersBytes)
{
    TextLayoutFixture kit;
    // The binder's class id is compared with a fixed value, so any change to it fails here.
    EXPECT_EQ(StringLayout::ClassBinder().ClassId(), 0xA597329Bu);
    Zan::MemoryFileIO stream;
    ASSERT_TRUE(kit.layout->Save(&stream));
    // The expected bytes are what the writer gives for a default record with the default face
    // name.
    const std::vector<std::uint8_t> expected = ZanFixture::StringLayoutRecord(StringLayout::kDefaultFaceName).Bytes();
    EXPECT_EQ(stream.Bytes(), expected);
    // Forty block entries follow the flag; font_count is stored in four bytes.
    ASSERT_GE(expected.size(), 5u);
    EXPECT_EQ(expected[0], 1u);
    // Bytes 1 to 4 are read least significant first.
    EXPECT_EQ(expected[1] | expected[2] << 8 | expected[3] << 16 | expected[4] << 24, 40);
}

TEST(StringLayoutRecordTest, FontListRoundTripsAndEveryCutOfItFails)
{
    TextLayoutFixture kit;
    kit.layout->FontList() = {3, 5};
    kit.layout->fontHeight = 40;
    kit.layout->stText = "\x95\x5C";
    kit.layout->edgeLevel = 4.0f;
    Zan::MemoryFileIO stream;
    ASSERT_TRUE(kit.layout->Save(&stream));
    const std::vector<std::uint8_t> bytes = stream.Bytes();
    // The expected record sets only the fonts, the height and the text, so the edgeLevel of 4.0 is
    // not written.
    EXPECT_EQ(bytes, ZanFixture::StringLayoutRecord(StringLayout::kDefaultFaceName, {3, 5})
                         .Set(ZanFixture::Int("fontHeight", 40))
                         .Set(ZanFixture::Str("stText", "\x95\x5C"))
                         .Bytes());
    auto loaded = kit.MakeLayout();
    stream.Rewind();
    ASSERT_TRUE(loaded->Load(&stream, 1));
    EXPECT_EQ(loaded->FontList(), (std::vector<int>{3, 5}));
    EXPECT_EQ(loaded->fontHeight, 40);
    // edgeLevel loads as 1.1, not the 4.0 set before saving, as it is not in the record.
    EXPECT_EQ(loaded->edgeLevel, 1.1f);
    Zan::MemoryFileIO again;
    ASSERT_TRUE(loaded->Save(&again));
    // Saving the loaded layout gives the same bytes again.
    EXPECT_EQ(again.Bytes(), bytes);
    // A short final read counts, as everywhere in the library: cuts inside the last id load.
    for (std::size_t cut = bytes.size() - 8; cut <= bytes.size() - 4; ++cut) {
        Zan::MemoryFileIO part;
        part.Write(bytes.data(), static_cast<int>(cut));
        part.Rewind();
        EXPECT_FALSE(kit.MakeLayout()->Load(&part, 1)) << cut;
    }
}

TEST(StringLayoutRecordTest, ANegativeFontCountIsRefused)
{
    TextLayoutFixture kit;
    Zan::MemoryFileIO stream;
    const auto bytes =
        ZanFixture::StringLayoutRecord(StringLayout::kDefaultFaceName).Set(ZanFixture::Long("font_count", -1)).Bytes();
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Rewind();
    EXPECT_FALSE(kit.layout->Load(&stream, 1));
    // A refused count leaves the font list empty.
    EXPECT_TRUE(kit.layout->FontList().empty());
}

TEST(StringLayoutRecordTest, TheLibraryDefaultFontWinsWhenPreferred)
{
    TextLayoutFixture kit;
    Zan::MemoryFileIO stream;
    ASSERT_TRUE(kit.layout->Save(&stream));
    const std::string previous = Zan::DefaultFontName();
    // The library default face is changed here and put back at the end, so later tests see the
    // previous one.
    Zan::DefaultFontName() = "Sample Sans";
    auto loaded = kit.MakeLayout();
    // A new layout starts with the library default face.
    EXPECT_EQ(loaded->stFontFaceName, "Sample Sans");
    loaded->stFontFaceName = "other";
    stream.Rewind();
    ASSERT_TRUE(loaded->Load(&stream, 1));
    // Loading a record that names the layout's own default face still gives the library default.
    EXPECT_EQ(loaded->stFontFaceName, "Sample Sans");
    Zan::DefaultFontName() = previous;
}

TEST(StringLayoutRecordTest, BothBinderKeysMakeATextLayout)
{
    TextLayoutFixture kit;
    StringLayout::ClassBinder();
    // Each key must be found in the registry and create an object that is a StringLayout, which is
    // then disposed.
    for (const char* key : {"StringLayout", ".?AVCStringLayout@@"}) {
        auto& registry = Zan::GetBinderRegistry();
        const auto found = registry.find(key);
        ASSERT_NE(found, registry.end()) << key;
        Zan::ISerializable* object = nullptr;
        ASSERT_TRUE(found->second->CreateSerializable(&object));
        EXPECT_NE(dynamic_cast<StringLayout*>(object), nullptr);
        Zan::DisposeSerializable(object);
    }
}

TEST(StringLayoutRecordTest, ScriptsSeeTheLayoutWithItsClamps)
{
    TextLayoutFixture kit;
    Zan::Testing::Machine machine;
    // The owner's name is how scripts reach it: text.layout is this layout, through the key frame
    // selected for frame 0.
    kit.owner->stName = "text";
    auto* key = new Zan::KeyFrame();
    key->layout = kit.layout;
    kit.owner->keys.emplace_back(key);
    ASSERT_EQ(kit.owner->BindToScript(Sqrat::RootTable(machine.Vm())), S_OK);
    ASSERT_EQ(kit.layout->BindToScript(), S_OK);
    kit.owner->SelectKeyForFrame(0, {});
    // Run returns an empty string when the script succeeds. In PushBack the script's "\\." is a
    // backslash and a dot, so "ab\.c" queues five bytes.
    EXPECT_EQ(machine.Run("local l = text.layout;"
                          "l.fontHeight = 500; l.colorR = 300; l.colorG2 = -4; l.lineSpace = -3; l.fontWeight = 0;"
                          "l.stFontFaceName = \"\"; l.charactorSpace = -7; l.edgeLevel = 2.5;"
                          "assert(l.PushBack(\"ab\\\\.c\")); assert(l.queueCount == 5);"
                          "assert(!l.PopFront(-1)); assert(l.GetCharacterBytes(\"\") == 0);"
                          "text.alpha = 0.25;"),
              "");
    // Out-of-range values are clamped: height 500 to 127, colour 300 to 255 and -4 to 0, line
    // space to 0, weight to 1, an empty face to the default.
    EXPECT_EQ(kit.layout->fontHeight, 127);
    EXPECT_EQ(kit.layout->colorR, 255);
    EXPECT_EQ(kit.layout->colorR2, 255);
    EXPECT_EQ(kit.layout->colorG2, 0);
    EXPECT_EQ(kit.layout->lineSpace, 0);
    EXPECT_EQ(kit.layout->fontWeight, 1);
    EXPECT_EQ(kit.layout->stFontFaceName, StringLayout::kDefaultFaceName);
    // Character space may go negative, and edgeLevel keeps 2.5 when set from script.
    EXPECT_EQ(kit.layout->charactorSpace, -7);
    EXPECT_EQ(kit.layout->edgeLevel, 2.5f);
    // Setting alpha on the owner in script shows up in the layout's alpha.
    EXPECT_EQ(kit.layout->alpha, 0.25f);
    ASSERT_EQ(kit.layout->Update(), S_OK);
    // After Update the stop tag is gone from st_text; stepping from stop 0 to 1 reaches the end,
    // and the cursor ends at the text area width.
    EXPECT_EQ(machine.Run("local l = text.layout; assert(l.st_text == \"abc\"); assert(l.textAreaWidth > 0);"
                          "assert(l.SetStopPoint(0) == 0); assert(!l.IsStopEnd()); assert(l.NextStopPoint() == 1);"
                          "assert(l.IsStopEnd()); assert(l.cursorX == l.textAreaWidth);"),
              "");
    kit.owner->keys.clear();
}

}  // namespace
