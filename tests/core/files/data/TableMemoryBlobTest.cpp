/*
 * Exercises the in-memory blob calls: CompressTable into a caller's buffer, CompressTableToVector,
 * and DecompressTable and DecompressTableFromVector back into a table. A blob's first four bytes
 * hold the raw body length, not the compressed length a table file states. The tests check that
 * both writers give the same bytes. They check that non-tables and blobs too big for the buffer
 * give 0 and write nothing. They check that bad blobs leave the target as it was, with a reason
 * where one is asked for.
 */
#include "core/files/data/TableMemoryBlob.h"

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/data/ScriptBlob.h"

#include "ScriptTestVm.h"

#include "ExampleTable.h"
#include "HostileBodies.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(TableMemoryBlob, ExampleTableRoundTripsThroughBufferAndVector)
{
    ScriptTestVm vm;
    const HSQOBJECT table = vm.Eval(kExampleTable);

    std::vector<std::uint8_t> buffer(4096);
    // The return is the blob's length, or 0 when nothing was written.
    const std::uint32_t length = GX4::CompressTable(vm.Vm(), table, buffer.data(), 4096);
    ASSERT_GT(length, 4u);
    const HSQOBJECT fromBuffer = vm.Eval("{}");
    GX4::DecompressTable(vm.Vm(), fromBuffer, buffer.data(), length);
    EXPECT_EQ(vm.Dump(fromBuffer), kExampleDump);

    std::vector<std::uint8_t> blob;
    EXPECT_EQ(GX4::CompressTableToVector(vm.Vm(), blob, table), length);
    // The vector holds exactly the bytes the buffer form wrote.
    EXPECT_EQ(blob, std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + length));
    const HSQOBJECT fromVector = vm.Eval("{ keep = 1 }");
    GX4::DecompressTableFromVector(vm.Vm(), blob, fromVector);
    // The target starts with keep = 1. The expected text is the example dump with "keep"=1
    // inserted before its "name" slot, so loading adds to the table rather than replacing it.
    EXPECT_EQ(vm.Dump(fromVector), std::string(kExampleDump).insert(std::string(kExampleDump).find("\"name\""), "\"keep\"=1,"));
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
}

TEST(TableMemoryBlob, HeaderHoldsTheRawLength)
{
    ScriptTestVm vm;
    std::vector<std::uint8_t> blob;
    GX4::CompressTableToVector(vm.Vm(), blob, vm.Eval("{ a = 1 }"));
    ASSERT_GT(blob.size(), 4u);
    // "a" entry: tag, length, byte, tag, i32 = 17 bytes, then the end tag.
    EXPECT_EQ(GX4::LoadU32(blob.data()), 21u);
}

TEST(TableMemoryBlob, NonTablesGiveNothing)
{
    ScriptTestVm vm;
    // Filled with 0xEE, so any write by a refused call would show.
    std::vector<std::uint8_t> buffer(256, 0xEE);
    EXPECT_EQ(GX4::CompressTable(vm.Vm(), vm.Eval("[1, 2]"), buffer.data(), 256), 0u);
    EXPECT_EQ(GX4::CompressTable(vm.Vm(), vm.Eval("5"), buffer.data(), 256), 0u);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(256, 0xEE));
    std::vector<std::uint8_t> blob{1, 2, 3};
    EXPECT_EQ(GX4::CompressTableToVector(vm.Vm(), blob, vm.Eval("\"text\"")), 0u);
    // The vector is emptied, not left holding its old three bytes.
    EXPECT_TRUE(blob.empty());
}

// The raw length alone would read back as an empty table: a blob that does not fit is not written.
TEST(TableMemoryBlob, StreamThatDoesNotFitGivesNothing)
{
    ScriptTestVm vm;
    const HSQOBJECT table = vm.Eval("{ a = \"some text that will not fit\" }");
    std::vector<std::uint8_t> buffer(12);
    EXPECT_EQ(GX4::CompressTable(vm.Vm(), table, buffer.data(), 12), 0u);
    // Three bytes cannot even hold the four-byte length.
    EXPECT_EQ(GX4::CompressTable(vm.Vm(), table, buffer.data(), 3), 0u);
    // A large table into a send buffer: refused, where it once went out as {}.
    std::vector<std::uint8_t> sendBuffer(16384 - 8);
    EXPECT_EQ(GX4::CompressTable(vm.Vm(), vm.Eval("{ a = array(20000, 7) }"), sendBuffer.data(),
                                 static_cast<std::uint32_t>(sendBuffer.size())),
              0u);
    // The same buffer takes a smaller array, so the refusal above comes from size alone.
    EXPECT_GT(GX4::CompressTable(vm.Vm(), vm.Eval("{ a = array(3000, 7) }"), sendBuffer.data(),
                                 static_cast<std::uint32_t>(sendBuffer.size())),
              4u);
}

TEST(TableMemoryBlob, IncompressibleTablesStillFitTheVector)
{
    ScriptTestVm vm;
    std::mt19937 random(5);
    std::string noise(600000, '\0');
    for (char& c : noise)
        c = static_cast<char>(1 + random() % 255);
    const HSQOBJECT table = vm.Eval("{}");
    sq_pushobject(vm.Vm(), table);
    sq_pushstring(vm.Vm(), "noise", -1);
    sq_pushstring(vm.Vm(), noise.data(), static_cast<SQInteger>(noise.size()));
    sq_rawset(vm.Vm(), -3);
    sq_pop(vm.Vm(), 1);

    std::vector<std::uint8_t> blob;
    ASSERT_GT(GX4::CompressTableToVector(vm.Vm(), blob, table), 600000u);
    const HSQOBJECT back = vm.Eval("{}");
    GX4::DecompressTableFromVector(vm.Vm(), blob, back);
    EXPECT_EQ(vm.Dump(back), vm.Dump(table));
}

// A named blob that should load nothing.
struct BadBlob {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

TEST(TableMemoryBlob, BadBlobsLoadNothing)
{
    ScriptTestVm vm;
    std::vector<std::uint8_t> good;
    GX4::CompressTableToVector(vm.Vm(), good, vm.Eval("{ a = 1 }"));
    std::vector<std::uint8_t> hugeRaw = good;
    GX4::StoreU32(hugeRaw.data(), 0xFFFFFFFF);
    std::vector<std::uint8_t> corrupt = good;
    // Byte 5 is the second byte of the stream after the raw length.
    corrupt[5] ^= 0xFF;
    const BadBlob cases[] = {
        {"length 4", {good.begin(), good.begin() + 4}},
        {"length 0", {}},
        {"raw length beyond any deflate ratio", hugeRaw},
        {"corrupt stream", corrupt},
        {"raw length 0", {0, 0, 0, 0, 0x78, 0x9C}},
    };
    // Only the target is checked here; the return value is not.
    for (const BadBlob& bad : cases) {
        const HSQOBJECT target = vm.Eval("{ b = 2 }");
        GX4::DecompressTableFromVector(vm.Vm(), bad.bytes, target);
        EXPECT_EQ(vm.Dump(target), "{\"b\"=2}") << bad.name;
    }
    // Only a table is filled.
    const HSQOBJECT array = vm.Eval("[0]");
    // A target that is an array is left as it was, even with a good blob.
    GX4::DecompressTableFromVector(vm.Vm(), good, array);
    EXPECT_EQ(vm.Dump(array), "[0]");
}

// A blob the writers made, stating 0 bytes in place of its body's length: what follows is not
// what it states, so it is refused as damaged, not read as an empty table. The writers' own
// blobs of an empty table, and a raw length of 0 alone, still load nothing and answer true.
TEST(TableMemoryBlob, ABlobStatingNoBytesButCarryingMoreIsDamaged)
{
    ScriptTestVm vm;
    std::vector<std::uint8_t> written;
    ASSERT_GT(GX4::CompressTableToVector(vm.Vm(), written, vm.Eval(kFourKeyTable)), 4u);
    std::vector<std::uint8_t> buffer(256);
    buffer.resize(GX4::CompressTable(vm.Vm(), vm.Eval("{ a = 1 }"), buffer.data(), 256));
    ASSERT_GT(buffer.size(), 4u);
    std::vector<std::uint8_t> emptyStream(16);
    // The compressor's own stream for zero input bytes, cut to the length it returns.
    emptyStream.resize(GX4::Compress("", 0, emptyStream.data(), 16));
    // Replaces the blob's raw length with four zero bytes or, when there is no length, puts them
    // in front. A 20-byte blob stays 20 bytes, and a bare 8-byte stream becomes 12.
    const auto statingNothing = [](std::vector<std::uint8_t> stream, bool withLength) {
        if (withLength)
            stream.erase(stream.begin(), stream.begin() + 4);
        stream.insert(stream.begin(), 4, 0);
        return stream;
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"a vector's blob", statingNothing(written, true)},
        {"a buffer's blob", statingNothing(buffer, true)},
        {"the stream of no bytes", statingNothing(emptyStream, false)},
        {"one byte more", {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const HSQOBJECT target = vm.Eval("{ keep = 0 }");
        std::string refusal;
        EXPECT_FALSE(GX4::DecompressTableFromVector(vm.Vm(), c.bytes, target, &refusal)) << c.name;
        // The reason counts every byte after the four-byte header; for {0,0,0,0,0} it says 1 more.
        EXPECT_EQ(refusal, "damaged: it states 0 bytes but carries " + std::to_string(c.bytes.size() - 4) + " more")
            << c.name;
        EXPECT_EQ(vm.Dump(target), "{\"keep\"=0}") << c.name;
        refusal.clear();
        // The buffer form refuses the same blobs; only that some reason is given is checked.
        EXPECT_FALSE(GX4::DecompressTable(vm.Vm(), target, c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()),
                                          &refusal))
            << c.name;
        EXPECT_FALSE(refusal.empty()) << c.name;
    }

    std::vector<std::uint8_t> empty;
    ASSERT_GT(GX4::CompressTableToVector(vm.Vm(), empty, vm.Eval("{}")), 4u);
    // The writers' blob of {}, a bare zero length and an empty vector all answer true and leave
    // keep alone.
    for (const auto& blob : {empty, std::vector<std::uint8_t>{0, 0, 0, 0}, std::vector<std::uint8_t>{}}) {
        const HSQOBJECT target = vm.Eval("{ keep = 0 }");
        std::string refusal;
        EXPECT_TRUE(GX4::DecompressTableFromVector(vm.Vm(), blob, target, &refusal)) << blob.size() << " " << refusal;
        EXPECT_EQ(vm.Dump(target), "{\"keep\"=0}");
    }
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
}

// A peer's body of array headers that each fit the bytes left: reading allocates no more
// elements than the inflated bytes could fill, and the body, which no writer makes, is refused.
TEST(TableMemoryBlob, ArrayCountsOfAPeersBodyStayWithinItsBytes)
{
    ScriptTestVm vm;
    const GX4::BlobWriter body = RepeatedArrayHeaders(2000, 2000, true);
    const std::vector<std::uint8_t> blob = MemoryBlobOf(body);
    ASSERT_FALSE(blob.empty());
    const HSQOBJECT target = vm.Eval("{}");
    EXPECT_FALSE(GX4::DecompressTableFromVector(vm.Vm(), blob, target));
    // The target holds no more elements than the body's bytes divided by kMinArrayEntryBytes.
    EXPECT_LE(ArrayElements(vm.Vm(), target), body.Size() / GX4::kMinArrayEntryBytes);
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
}

// A blob that is not whole, or whose stream does not inflate to its stated length, loads
// nothing: false, the target as it was, and the reason.
TEST(TableMemoryBlob, BlobsThatAreNotWholeAreRefusedWithTheirReason)
{
    ScriptTestVm vm;
    const GX4::BlobWriter body = FourKeyBody();
    const std::vector<std::uint8_t> whole = MemoryBlobOf(body);
    // Copies the whole blob with a different raw length and leaves its stream unchanged.
    const auto stating = [&whole](std::uint32_t rawLength) {
        std::vector<std::uint8_t> blob = whole;
        GX4::StoreU32(blob.data(), rawLength);
        return blob;
    };
    const auto raw = static_cast<std::uint32_t>(body.Size());
    std::vector<CutBlob> cases = CutFourKeyBlobs();
    cases.push_back({"cut inside the raw length", {whole.begin(), whole.begin() + 3}, "cut short: it ends inside its raw length"});
    // One byte more than the body: the stream ends after raw of its stated raw + 1 bytes.
    cases.push_back({"stated one byte long", stating(raw + 1),
                     "cut short: its stream breaks off after " + std::to_string(raw) + " of its stated " +
                         std::to_string(raw + 1) + " bytes"});
    cases.push_back({"stated one byte short", stating(raw - 1),
                     "damaged: its stream does not inflate to its stated " + std::to_string(raw - 1) + " bytes"});
    // 64 MiB plus one gives 67108865 bytes, against the limit of 67108864 named in the reason.
    cases.push_back({"stated past the largest table", stating(64u * 1024 * 1024 + 1),
                     "too large: its stated 67108865 bytes pass the 67108864 a table holds"});
    // The stream is all the blob carries after its raw length.
    std::vector<std::uint8_t> trailing = whole;
    trailing.insert(trailing.end(), {'s', 'e', 'v', 'e', 'n', '!', '!'});
    cases.push_back({"seven bytes after the stream", trailing, "damaged: 7 bytes follow the end of its stream"});
    for (const auto& c : cases) {
        const HSQOBJECT target = vm.Eval("{ keep = 0 }");
        std::string refusal;
        EXPECT_FALSE(GX4::DecompressTableFromVector(vm.Vm(), c.bytes, target, &refusal)) << c.name;
        // rfind at position 0 checks that the refusal starts with the reason, so the cut cases may
        // add detail after it.
        EXPECT_EQ(refusal.rfind(c.reason, 0), 0u) << c.name << ": " << refusal;
        EXPECT_EQ(vm.Dump(target), "{\"keep\"=0}") << c.name;
    }
    const HSQOBJECT target = vm.Eval("{}");
    // The whole blob loads and matches the four-key table.
    EXPECT_TRUE(GX4::DecompressTableFromVector(vm.Vm(), whole, target));
    EXPECT_EQ(vm.Dump(target), vm.DumpExpression(kFourKeyTable));
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
}

}  // namespace
