/*
 * Checks the property-record byte layout from both sides: ZanFixture's Record builds the bytes a
 * record should have, and each test either compares them with what AllTypes writes or loads them
 * and checks the fields. Schema tests drive the class binder directly, calling ReadProperties for
 * the block and then Properties().ReadAll for the values, so the binder holds the plan between the
 * two calls. A sentinel word written after the data and read back at the end shows that a reader
 * consumed exactly its record. Field defaults from TestClasses.h, such as count 7 and label
 * "none", mark fields that a load left untouched.
 */
#include "tests/zan/core/serial/TestClasses.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/io/MemoryFileIO.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace ZanFixture;

// Written after each record's bytes; reading it back intact proves the reader stopped at the
// record's end.
constexpr std::uint32_t kSentinel = 0xCAFEBABE;

// Sets the six properties in the order AllTypes declares them, so the built bytes can match the
// writer's.
Record AllTypesRecord(const ZanTest::AllTypes& o)
{
    Record record;
    record.Set(Int("count", o.count))
        .Set(Float("scale", o.scale))
        .Set(Bool("shown", o.shown))
        .Set(Str("label", o.label))
        .Set(ULong("mask", o.mask))
        .Set(Long("offset", o.offset));
    return record;
}

// Every value differs from the AllTypes defaults, so a field the reader skipped would fail the
// comparisons.
ZanTest::AllTypes Sample()
{
    ZanTest::AllTypes o;
    o.count = -123456;
    o.scale = 0.25f;
    o.shown = false;
    o.label = "\x83\x65\x83\x58\x83\x67";
    o.mask = 0xFFFFFFFEu;
    o.offset = 0x7FFFFFFF;
    return o;
}

// Saving the sample object must give the very bytes the fixture builds for the same values.
TEST(PropertyBlockTest, RecordEqualsTheWritersBytes)
{
    ZanTest::AllTypes o = Sample();
    Zan::MemoryFileIO stream;
    ASSERT_TRUE(o.Save(&stream));
    EXPECT_EQ(stream.Bytes(), AllTypesRecord(o).Bytes());
}

// Schema bytes carry each property's offset in the object, so the expected record gets offsets
// measured on a live AllTypes.
TEST(PropertyBlockTest, SchemaBlockEqualsTheWritersBytes)
{
    ZanTest::AllTypes o;
    const auto* base = reinterpret_cast<const char*>(&o);
    Record record = AllTypesRecord(o);
    record.schema = true;
    // Distance in bytes from the object's start to the member's address.
    auto offset = [&](const void* member) { return static_cast<std::uint32_t>(reinterpret_cast<const char*>(member) - base); };
    const std::pair<const char*, const void*> members[] = {{"count", &o.count}, {"scale", &o.scale},
                                                           {"shown", &o.shown}, {"label", &o.label},
                                                           {"mask", &o.mask},   {"offset", &o.offset}};
    // Matches by name, so the order of the members array above does not matter.
    for (auto& property : record.properties)
        for (const auto& [name, member] : members)
            if (property.name == name)
                property.memberOffset = offset(member);
    Fixture::ByteWriter expected;
    record.WriteBlock(expected);

    Zan::MemoryFileIO stream;
    // The true argument asks for the schema form, the one that record.schema = true builds.
    ZanTest::AllTypes::ClassBinder().WriteProperties(&stream, true);
    EXPECT_EQ(stream.Bytes(), expected.Bytes());
}

TEST(PropertyBlockTest, SchemaBlocksReadBack)
{
    const ZanTest::AllTypes sample = Sample();
    Record record = AllTypesRecord(sample);
    record.schema = true;
    Fixture::ByteWriter bytes;
    record.WriteBlock(bytes);
    // The values follow the block in the stream, where ReadAll expects them after ReadProperties.
    record.WriteValues(bytes);
    bytes.U32(kSentinel);

    Zan::MemoryFileIO stream(bytes.Bytes());
    ZanTest::AllTypes o;
    auto& binder = ZanTest::AllTypes::ClassBinder();
    // ReadProperties consumes only the block, and ReadAll then reads the values with the plan it
    // left in the binder, so the two calls must run in this order on one stream.
    binder.ReadProperties(&stream, true);
    EXPECT_TRUE(binder.Properties().ReadAll(&o, &stream));
    EXPECT_EQ(o.count, sample.count);
    EXPECT_EQ(o.scale, sample.scale);
    EXPECT_EQ(o.shown, sample.shown);
    EXPECT_EQ(o.label, sample.label);
    EXPECT_EQ(o.mask, sample.mask);
    EXPECT_EQ(o.offset, sample.offset);
    std::uint32_t tail = 0;
    ASSERT_TRUE(stream.Read(&tail, 4));
    EXPECT_EQ(tail, kSentinel);
}

// The stored count entry has a type id the class does not use, so it is skipped by its stored size
// of 4 and count keeps its default 7; the second entry, retagged as kLong, matches offset and sets
// it to 9.
TEST(PropertyBlockTest, SchemaTypeMismatchSkipsByStoredSize)
{
    Record record;
    record.schema = true;
    Property count = Int("count", 5);
    count.typeId = 0x1234;  // another type of the same code
    count.size = 4;
    record.Set(count).Set(Int("offset", 9));
    // Turns the Int entry into a Long one, the type AllTypes binds offset with.
    record.properties[1].code = kLong;
    Fixture::ByteWriter bytes;
    record.WriteBlock(bytes);
    record.WriteValues(bytes);
    Zan::MemoryFileIO stream(bytes.Bytes());
    ZanTest::AllTypes o;
    auto& binder = ZanTest::AllTypes::ClassBinder();
    binder.ReadProperties(&stream, true);
    binder.Properties().ReadAll(&o, &stream);
    EXPECT_EQ(o.count, 7);
    EXPECT_EQ(o.offset, 9);
}

// Records are loaded into one Renamed each, and b, c, rollX and title are what the last loaded
// object must hold.
struct ReaderCase {
    const char* name;
    std::vector<Record> records;
    std::int32_t b;
    std::int32_t c;
    float rollX;
    std::string title;
};

Record Block(std::initializer_list<Property> properties, bool sorted = false)
{
    Record record;
    record.sorted = sorted;
    for (const Property& p : properties)
        record.properties.push_back(p);
    return record;
}

std::vector<ReaderCase> ReaderCases()
{
    std::vector<ReaderCase> cases;
    // The unknown a is skipped, b takes 20, and c keeps its default -2.
    cases.push_back({"stored {a,b} read as {b,c}", {Block({Int("a", 10), Int("b", 20)})}, 20, -2, 0.0f, "untitled"});
    // A stored name "roll_x" is expected to fill the property declared as "roll.x".
    cases.push_back({"roll_x read into roll.x", {Block({Float("roll_x", 2.5f), Int("c", 4)})}, -1, 4, 2.5f, "untitled"});
    {
        // A Bool stored under the int property b: its value is skipped and b stays -1.
        Property retyped = Bool("b", true);
        cases.push_back({"retyped property skipped by its stored size", {Block({retyped, Int("c", 8)})}, -1, 8, 0.0f, "untitled"});
    }
    // "name" is not a Renamed property; its string is passed over by its length, so c and title
    // after it are still read.
    cases.push_back({"string the class lacks skipped by its length",
                     {Block({Str("name", "abcdef"), Int("c", 11), Str("title", "kept")})}, -1, 11, 0.0f, "kept"});
    cases.push_back({"repeated entry read twice, later wins", {Block({Int("b", 1), Int("b", 2)})}, 2, -2, 0.0f, "untitled"});
    {
        // An empty block reads every property in table order: b, c, roll.x, title.
        Record empty;
        Fixture::ByteWriter values;
        values.I32(31).I32(32).F32(3.5f).String("all");
        empty.valuesOverride = values.Bytes();
        cases.push_back({"block of count 0", {empty}, 31, 32, 3.5f, "all"});
    }
    {
        Record first = Block({Int("c", 5)});
        Record second;
        // The second record carries no entries, only the value 9 for the c step that the first
        // record planned.
        second.flag = 0;
        Fixture::ByteWriter values;
        values.I32(9);
        second.valuesOverride = values.Bytes();
        cases.push_back({"flag 0 reuses the last plan", {first, second}, -1, 9, 0.0f, "untitled"});
    }
    // An empty stored string leaves title at "untitled".
    cases.push_back({"empty stored string keeps the default", {Block({Str("title", "")})}, -1, -2, 0.0f, "untitled"});
    return cases;
}

TEST(PropertyBlockTest, ReaderCases)
{
    // All records of a case share one stream ahead of the sentinel, so each Load must start where
    // the previous one ended.
    for (const ReaderCase& c : ReaderCases()) {
        SCOPED_TRACE(c.name);
        Fixture::ByteWriter bytes;
        for (const Record& record : c.records)
            record.WriteTo(bytes);
        bytes.U32(kSentinel);
        Zan::MemoryFileIO stream(bytes.Bytes());
        ZanTest::Renamed last;
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            ZanTest::Renamed o;
            ASSERT_TRUE(o.Load(&stream, 1));
            last = o;
        }
        EXPECT_EQ(last.b, c.b);
        EXPECT_EQ(last.c, c.c);
        EXPECT_EQ(last.rollX, c.rollX);
        EXPECT_EQ(last.title, c.title);
        std::uint32_t tail = 0;
        ASSERT_TRUE(stream.Read(&tail, 4));
        EXPECT_EQ(tail, kSentinel);
    }
}

// A stored value byte of 2 reads as true, and the object ends up holding the byte 1, not the 2
// from the data.
TEST(PropertyBlockTest, StoredBoolIsAnyNonZeroByte)
{
    Record record = Block({Bool("shown", false)});
    // Replaces the encoded false with a single byte of 2.
    record.valuesOverride = std::vector<std::uint8_t>{2};
    Zan::MemoryFileIO stream(record.Bytes());
    ZanTest::AllTypes o;
    o.shown = false;
    ASSERT_TRUE(o.Load(&stream, 1));
    EXPECT_TRUE(o.shown);
    const std::uint8_t stored = *reinterpret_cast<const std::uint8_t*>(&o.shown);
    EXPECT_EQ(stored, 1);
}

// Each case states a count or length far past the bytes given; the load result is ignored, and the
// test checks only that label and count keep their defaults.
TEST(PropertyBlockTest, StoredCountsAndLengthsSizeNothingBeyondTheData)
{
    struct HostileCase {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<HostileCase> cases;
    {
        Fixture::ByteWriter b;
        // One leading byte, then a count of 0xFFFFFFFF entries followed by bytes for just one name
        // and type code.
        b.U8(1).U32(0xFFFFFFFFu).String("count").U32(kInt);
        cases.push_back({"property count past the data", b.Bytes()});
    }
    {
        Fixture::ByteWriter b;
        // A name length of 0xFFFFFFF0 followed by only three bytes of text.
        b.U8(1).U32(1).U32(0xFFFFFFF0u).Text("lab");
        cases.push_back({"name length past the data", b.Bytes()});
    }
    {
        Fixture::ByteWriter b;
        // A well-formed label entry whose string value claims 0xFFFFFFF0 bytes but holds two.
        b.U8(1).U32(1).String("label").U32(kString).U32(0xFFFFFFF0u).Text("ab");
        cases.push_back({"string value length past the data", b.Bytes()});
    }
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Zan::MemoryFileIO stream(c.bytes);
        ZanTest::AllTypes o;
        o.Load(&stream, 1);
        EXPECT_EQ(o.label, "none");
        EXPECT_EQ(o.count, 7);
    }
}

TEST(PropertyBlockTest, TextConversions)
{
    ZanTest::AllTypes o;
    auto& properties = ZanTest::AllTypes::ClassBinder().Properties();
    std::string text;
    ASSERT_TRUE(properties.Find("count")->FromString(&o, "count", "42"));
    EXPECT_EQ(o.count, 42);
    // A rejected text leaves count at the 42 set before.
    EXPECT_FALSE(properties.Find("count")->FromString(&o, "count", "x1"));
    EXPECT_EQ(o.count, 42);
    ASSERT_TRUE(properties.Find("mask")->ToString(&o, "mask", text));
    // Mask still holds its default 0xA0A0A0A0, which prints as the unsigned decimal 2694881440.
    EXPECT_EQ(text, "2694881440");
    std::int32_t value = 0;
    // GetValue refuses a null out pointer.
    EXPECT_FALSE(properties.Find("count")->GetValue(&o, "count", nullptr));
    ASSERT_TRUE(properties.Find("count")->GetValue(&o, "count", &value));
    EXPECT_EQ(value, 42);
}

}  // namespace
