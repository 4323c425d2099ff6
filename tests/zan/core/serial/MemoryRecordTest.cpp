// Records in a memory stream are read straight from its bytes; any other stream goes through its
// reads. Both ways must end the same for every sequence of records and every point the bytes
// may stop at.
#include "tests/zan/core/serial/TestClasses.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/io/MemoryFileIO.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace ZanFixture;

using ZanTest::ForwardingStream;

// Builds a record with the given properties in order, leaving everything else at the record's
// defaults.
Record Block(std::initializer_list<Property> properties)
{
    Record record;
    for (const Property& p : properties)
        record.properties.push_back(p);
    return record;
}

// A record with flag 0 that carries the given raw value bytes in place of named properties.
Record FlagZero(const Fixture::ByteWriter& values)
{
    Record record;
    record.flag = 0;
    record.valuesOverride = values.Bytes();
    return record;
}

// A named list of records written back to back as one byte stream.
struct Sequence {
    const char* name;
    std::vector<Record> records;
};

std::vector<Sequence> Sequences()
{
    // full and renamed store the float under roll.x and roll_x, so a sequence that alternates them
    // switches between two entry layouts.
    const Record full = Block({Int("b", 1), Int("c", 2), Float("roll.x", 0.5f), Str("title", "one")});
    const Record renamed = Block({Int("b", 3), Int("c", 4), Float("roll_x", 1.5f), Str("title", "two")});
    // Same count and length as full, other names: the plan must change with them.
    const Record lookalike = Block({Int("a", 5), Int("c", 6), Float("roll.y", 2.5f), Str("title", "six")});
    std::vector<Sequence> out;
    out.push_back({"one block repeated", {full, full, full}});
    out.push_back({"blocks alternate", {full, renamed, full, lookalike, full}});
    {
        Fixture::ByteWriter values;
        values.I32(9);
        // A flag-0 record carrying one raw int, placed between two blocks.
        out.push_back({"flag 0 after a block", {Block({Int("c", 5)}), FlagZero(values), full}});
    }
    out.push_back({"skipped string and retyped property",
                   {Block({Str("name", "abcdef"), Bool("b", true), Int("c", 11), Str("title", "kept")}), full}});
    // A stored empty title leaves the earlier value in place, so after the third record the title
    // still comes from full.
    out.push_back({"empty strings keep the value", {Block({Str("title", "")}), full, Block({Str("title", "")})}});
    // The same entry twice within one block.
    out.push_back({"repeated entry", {Block({Int("b", 1), Int("b", 2)}), Block({Int("b", 1), Int("b", 2)})}});
    {
        Record empty;
        Fixture::ByteWriter values;
        values.I32(31).I32(32).F32(3.5f).String("all");
        empty.valuesOverride = values.Bytes();
        // A count-0 record followed by raw values for the int, int, float and string fields.
        out.push_back({"block of count 0", {empty, full, empty}});
    }
    // A title whose bytes hold a NUL in the middle.
    out.push_back({"text with a NUL inside", {Block({Str("title", std::string("ab\0cd", 5))}), full}});
    return out;
}

using Outcome = std::tuple<std::vector<bool>, std::vector<std::tuple<std::int32_t, std::int32_t, float, std::string>>, std::size_t>;

// Puts the class's plan in a known state through the stream path.
void ResetPlan()
{
    // One block holding only b is enough here; the result of the load is ignored.
    ForwardingStream stream(Block({Int("b", 0)}).Bytes());
    ZanTest::Renamed o;
    o.Load(&stream, 1);
}

template <class Stream>
Outcome ReadAll(Stream& stream, std::size_t records)
{
    ResetPlan();
    Outcome outcome;
    ZanTest::Renamed o;
    // Reads one more time than there are records, so reading at the end of the bytes is compared
    // too. Each load's result and the fields after it are kept, along with the final position.
    for (std::size_t i = 0; i <= records; ++i) {
        std::get<0>(outcome).push_back(o.Load(&stream, 1));
        std::get<1>(outcome).emplace_back(o.b, o.c, o.rollX, o.title);
    }
    std::get<2>(outcome) = stream.Position();
    return outcome;
}

TEST(MemoryRecordTest, MemoryAndStreamReadsEndTheSameWhereverTheBytesStop)
{
    for (const Sequence& sequence : Sequences()) {
        SCOPED_TRACE(sequence.name);
        Fixture::ByteWriter writer;
        for (const Record& record : sequence.records)
            record.WriteTo(writer);
        const std::vector<std::uint8_t> bytes = writer.Bytes();
        // Tries every cut from no bytes to all of them, so each record is also cut inside its
        // header, names and values.
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            SCOPED_TRACE("bytes kept: " + std::to_string(cut));
            const std::vector<std::uint8_t> kept(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            Zan::MemoryFileIO memory(kept);
            ForwardingStream forwarded(kept);
            const Outcome fromMemory = ReadAll(memory, sequence.records.size());
            const Outcome fromStream = ReadAll(forwarded, sequence.records.size());
            // ASSERT stops at the first cut that differs, keeping the trace pointed at that case.
            ASSERT_EQ(fromMemory, fromStream);
        }
    }
}

TEST(MemoryRecordTest, AllSixTypesReadTheSameBothWays)
{
    Record record = Block({Int("count", -5), Float("scale", 0.125f), Bool("shown", false), Str("label", "x"),
                           ULong("mask", 0xFFFFFFFFu), Long("offset", -7)});
    Fixture::ByteWriter writer;
    record.WriteTo(writer);
    // Written twice, so the second load from each stream reuses what the first one set up.
    record.WriteTo(writer);
    Zan::MemoryFileIO memory(writer.Bytes());
    ForwardingStream forwarded(writer.Bytes());
    for (int i = 0; i < 2; ++i) {
        ZanTest::AllTypes a, b;
        ASSERT_TRUE(a.Load(&memory, 1));
        ASSERT_TRUE(b.Load(&forwarded, 1));
        EXPECT_EQ(std::tie(a.count, a.scale, a.shown, a.label, a.mask, a.offset),
                  std::tie(b.count, b.scale, b.shown, b.label, b.mask, b.offset));
        EXPECT_EQ(a.count, -5);
        EXPECT_EQ(a.mask, 0xFFFFFFFFu);
    }
    // After the two records, both streams end at the same position.
    EXPECT_EQ(memory.Position(), forwarded.Position());
}

// What loads must save to bytes that load the same, both ways of reading, and save the same
// again. A stored zero length keeps the default (files rely on that); a text that loads as empty
// must therefore not be saved with length 0.
TEST(MemoryRecordTest, ATextSavesToBytesThatLoadTheSame)
{
    const struct {
        std::string stored;
        std::string loads;
    } cases[] = {{"", "untitled"}, {std::string("\0abc", 4), ""}, {std::string("\0", 1), ""}, {"a", "a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("stored length " + std::to_string(c.stored.size()));
        Fixture::ByteWriter writer;
        Block({Str("title", c.stored)}).WriteTo(writer);
        Zan::MemoryFileIO file(writer.Bytes());
        ZanTest::Renamed loaded;
        ASSERT_TRUE(loaded.Load(&file, 1));
        EXPECT_EQ(loaded.title, c.loads);
        Zan::MemoryFileIO saved;
        ASSERT_TRUE(loaded.Save(&saved));
        Zan::MemoryFileIO memory(saved.Bytes());
        ForwardingStream forwarded(saved.Bytes());
        ZanTest::Renamed fromMemory, fromStream;
        ASSERT_TRUE(fromMemory.Load(&memory, 1));
        ASSERT_TRUE(fromStream.Load(&forwarded, 1));
        EXPECT_EQ(fromMemory.title, c.loads);
        EXPECT_EQ(fromStream.title, c.loads);
        Zan::MemoryFileIO savedAgain;
        ASSERT_TRUE(fromMemory.Save(&savedAgain));
        // A second save must produce the same bytes as the first.
        EXPECT_EQ(savedAgain.Bytes(), saved.Bytes());
    }
}

}  // namespace
