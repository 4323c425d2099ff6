/*
 * Tests reading serializable objects by class name, covering single objects, optional members and
 * member lists built with the fixture's WriteList, WriteOptional and MakeMember. Counted needs a
 * u32 of class data after its record, so members built without that tail fail to load, and its
 * static disposed counter shows that the readers dispose each rejected object once. Each test
 * first calls ClassBinder, so the static binders exist before any read names their classes.
 */
#include "tests/zan/core/serial/TestClasses.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/io/MemoryFileIO.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace ZanFixture;

// withTail appends the u32 77 that Counted::Load reads as class data; without it the load fails at
// the end of the bytes.
Member CountedMember(std::int32_t value, bool withTail = true)
{
    Record record;
    record.Set(Int("value", value));
    if (withTail) {
        Fixture::ByteWriter tail;
        tail.U32(77);
        record.Append(tail);
    }
    return MakeMember("TestCounted", record);
}

TEST(RecordTest, ObjectThatFailsToLoadIsDisposedOnce)
{
    ZanTest::Counted::ClassBinder();
    // The counter is static and shared by every test, so it is reset to zero here.
    ZanTest::Counted::disposed = 0;
    Fixture::ByteWriter bytes;
    WriteList(bytes, {CountedMember(3, false)});
    Zan::MemoryFileIO stream(bytes.Bytes());
    std::uint32_t count = 0;
    // WriteList begins with the element count; reading it leaves the stream at the one element.
    ASSERT_TRUE(Zan::ReadU32(&stream, count));
    EXPECT_EQ(Zan::ReadSerializable(&stream, 1), nullptr);
    EXPECT_EQ(ZanTest::Counted::disposed, 1);
}

TEST(RecordTest, OptionalMemberOfAnotherKindIsDisposed)
{
    ZanTest::Counted::ClassBinder();
    ZanTest::AllTypes::ClassBinder();
    ZanTest::Counted::disposed = 0;
    Fixture::ByteWriter bytes;
    WriteOptional(bytes, CountedMember(5));
    bytes.U32(0xCAFEBABE);
    Zan::MemoryFileIO stream(bytes.Bytes());
    // A non-null placeholder, never dereferenced, shows that the read overwrites member with null.
    ZanTest::AllTypes* member = reinterpret_cast<ZanTest::AllTypes*>(1);
    // The stored member is a Counted, not an AllTypes: the read still succeeds, disposes the
    // object and sets member to null, and the sentinel after it shows that all its bytes were
    // consumed.
    ASSERT_TRUE(Zan::ReadOptionalMember(&stream, 1, &member));
    EXPECT_EQ(member, nullptr);
    EXPECT_EQ(ZanTest::Counted::disposed, 1);
    std::uint32_t tail = 0;
    ASSERT_TRUE(Zan::ReadU32(&stream, tail));
    EXPECT_EQ(tail, 0xCAFEBABE);
}

TEST(RecordTest, OptionalMemberRoundTrips)
{
    ZanTest::Counted::ClassBinder();
    auto* original = new ZanTest::Counted;
    original->value = 12;
    original->tail = 0;
    Zan::MemoryFileIO stream;
    // Counted's Save writes no tail: append one as its class data.
    ASSERT_TRUE(Zan::WriteOptionalMember(&stream, original));
    ASSERT_TRUE(Zan::WriteU32(&stream, 99));
    ASSERT_TRUE(Zan::WriteOptionalMember(&stream, nullptr));
    original->Release();

    Fixture::ByteWriter expected;
    WriteOptional(expected, CountedMember(12, false));
    // A null optional member is written as the single byte 0.
    expected.U32(99).U8(0);
    EXPECT_EQ(stream.Bytes(), expected.Bytes());

    stream.Rewind();
    ZanTest::Counted* loaded = nullptr;
    ASSERT_TRUE(Zan::ReadOptionalMember(&stream, 1, &loaded));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->value, 12);
    // The 99 written after the member is what Load reads as its tail.
    EXPECT_EQ(loaded->tail, 99u);
    loaded->Release();
    ZanTest::Counted* none = nullptr;
    ASSERT_TRUE(Zan::ReadOptionalMember(&stream, 1, &none));
    EXPECT_EQ(none, nullptr);
}

TEST(RecordTest, MemberListCases)
{
    ZanTest::Counted::ClassBinder();
    struct ListCase {
        const char* name;
        std::vector<Member> members;
        std::optional<std::uint32_t> count;
        bool ok;
        std::size_t taken;
    };
    // count, when set, overrides the stated element count; taken is how many elements reach the
    // callback before the read stops.
    const ListCase cases[] = {
        {"two elements", {CountedMember(1), CountedMember(2)}, std::nullopt, true, 2},
        {"count one past the elements", {CountedMember(1)}, 2u, false, 1},
        {"count past what the bytes hold, refused before reading", {CountedMember(1)}, 0x7FFFFFFFu, false, 0},
        {"negative count refused", {}, 0xFFFFFFFFu, false, 0},
        {"element that fails", {CountedMember(1), CountedMember(2, false)}, std::nullopt, false, 1},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture::ByteWriter bytes;
        WriteList(bytes, c.members, c.count);
        Zan::MemoryFileIO stream(bytes.Bytes());
        // Each element handed out is released when the vector goes out of scope.
        std::vector<std::unique_ptr<Zan::ISerializable, void (*)(Zan::ISerializable*)>> taken;
        const bool ok = Zan::ReadMemberList(&stream, 1, [&](Zan::ISerializable* element) {
            taken.emplace_back(element, [](Zan::ISerializable* e) { e->Release(); });
        }, "member");
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(taken.size(), c.taken);
    }
}

TEST(RecordTest, FactoriesRefuseBadArguments)
{
    Zan::IPropertyBinder& binder = ZanTest::AllTypes::ClassBinder();
    void* untouched = reinterpret_cast<void*>(0x10);
    // A zero or negative count is refused, and the out pointer keeps its value.
    EXPECT_FALSE(binder.CreateArray(&untouched, 0));
    EXPECT_FALSE(binder.CreateArray(&untouched, -4));
    EXPECT_EQ(untouched, reinterpret_cast<void*>(0x10));
    EXPECT_FALSE(binder.CreateArray(nullptr, 2));
    EXPECT_FALSE(binder.Create(nullptr));
    EXPECT_FALSE(binder.CreateSerializable(nullptr));
    void* array = nullptr;
    ASSERT_TRUE(binder.CreateArray(&array, 3));
    auto* objects = static_cast<ZanTest::AllTypes*>(array);
    // Array elements are default-constructed, so count holds 7.
    EXPECT_EQ(objects[2].count, 7);
    delete[] objects;
    EXPECT_EQ(binder.GetType(), typeid(ZanTest::AllTypes));
}

}  // namespace
