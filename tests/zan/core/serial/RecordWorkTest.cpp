// The work to read a record follows the record's own bytes: a record that keeps the class's last
// plan (property flag 0) walks only the steps that take bytes of it, and a block states no more
// entries than the bytes after its count could hold.
#include "tests/zan/core/serial/TestClasses.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/serial/ReadFault.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZanFixture;

constexpr std::size_t kEmptyEntries = 4096;
constexpr std::size_t kLaterRecords = 64;
constexpr std::uint32_t kSentinel = 0xCAFEBABE;

std::unique_ptr<Zan::IFileIO> StreamOver(bool memory, const std::vector<std::uint8_t>& bytes)
{
    if (memory)
        return std::make_unique<Zan::MemoryFileIO>(bytes);
    return std::make_unique<ZanTest::ForwardingStream>(bytes);
}

TEST(RecordWorkTest, RecordsKeepingAPlanWalkOnlyTheStepsThatTakeTheirBytes)
{
    struct Case {
        const char* name;
        std::vector<Property> taking;  // the entries after the empty ones, with their values
        std::size_t steps;              // steps of a later record: one per entry that takes bytes
        std::int32_t c;
        std::string title;
    };
    const Case cases[] = {
        {"empty entries, then c and title", {Int("c", 5), Str("title", "kept")}, 2, 5, "kept"},
        // The plan of such a block reads nothing: not every property, as a block of no entries does.
        {"empty entries alone", {}, 0, -2, "untitled"},
        {"skips that take bytes stay", {Bool("gone", true), Str("name", "abc"), Int("c", 8)}, 3, 8, "untitled"},
    };
    for (const Case& c : cases) {
        Record first;
        first.sorted = false;
        first.properties.assign(kEmptyEntries, NoBytes(""));
        first.properties.insert(first.properties.end(), c.taking.begin(), c.taking.end());
        Record later = first;
        later.flag = 0;
        Fixture::ByteWriter laterBytes;
        later.WriteTo(laterBytes);
        Fixture::ByteWriter bytes;
        first.WriteTo(bytes);
        for (std::size_t i = 0; i < kLaterRecords; ++i)
            bytes.Bytes().insert(bytes.Bytes().end(), laterBytes.Bytes().begin(), laterBytes.Bytes().end());
        bytes.U32(kSentinel);
        for (const bool memory : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (memory ? ", memory stream" : ", other stream"));
            const std::unique_ptr<Zan::IFileIO> stream = StreamOver(memory, bytes.Bytes());
            auto& properties = ZanTest::Renamed::ClassBinder().Properties();
            ZanTest::Renamed o;
            ASSERT_TRUE(o.Load(stream.get(), 1));
            for (std::size_t i = 0; i < kLaterRecords; ++i) {
                ZanTest::Renamed again;
                const std::uint64_t before = properties.StepsWalked();
                ASSERT_TRUE(again.Load(stream.get(), 1));
                const std::uint64_t walked = properties.StepsWalked() - before;
                ASSERT_EQ(walked, c.steps) << "record " << i << " of " << laterBytes.Size() << " bytes";
                EXPECT_EQ(again.c, c.c);
                EXPECT_EQ(again.title, c.title);
                EXPECT_EQ(again.b, -1);
            }
            std::uint32_t tail = 0;
            ASSERT_TRUE(stream->Read(&tail, 4));
            EXPECT_EQ(tail, kSentinel);
        }
    }
}

// Every entry takes at least its name's length and its type code (8 bytes): a count that claims
// more entries than the bytes after it could hold refuses the record and says why.
TEST(RecordWorkTest, ABlockCountPastTheBytesAfterItIsRefusedWithItsReason)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string reported;  // "" when the record loads
    };
    const auto block = [](std::uint32_t count, std::initializer_list<Property> entries) {
        Record record;
        record.properties = entries;
        record.blockCount = count;
        return record.Bytes();
    };
    const Case cases[] = {
        {"count -1, one entry", block(0xFFFFFFFFu, {Int("count", 3)}),
         "property count 4294967295 claims more than the 17 bytes after it hold"},
        {"count 2^31, one entry", block(0x80000000u, {Int("count", 3)}),
         "property count 2147483648 claims more than the 17 bytes after it hold"},
        {"count 5, two entries and their values", block(5, {Int("count", 3), Float("scale", 2.0f)}),
         "property count 5 claims more than the 34 bytes after it hold"},
        {"count 1, the data ending at the count", block(1, {}), "property count 1 claims more than the 0 bytes after it hold"},
        {"count 1, one empty entry of 8 bytes", block(1, {NoBytes("")}), ""},
        {"count 4, two entries and their values", block(4, {Int("count", 3), Float("scale", 2.0f)}), ""},
    };
    for (const Case& c : cases) {
        for (const bool memory : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (memory ? ", memory stream" : ", other stream"));
            const std::unique_ptr<Zan::IFileIO> stream = StreamOver(memory, c.bytes);
            Zan::TakeReadFault();
            ZanTest::AllTypes o;
            EXPECT_EQ(o.Load(stream.get(), 1), c.reported.empty());
            EXPECT_EQ(Zan::TakeReadFault(), c.reported);
        }
    }
}

}  // namespace
